#!/usr/bin/env python3
"""Synthesises the 68 joke recordings from jokes.txt into resources/recordings/.

Each file is: a 1024-byte ID3v2.3.0 tag (TCON, a 25-byte GEOB, zero padding), then MPEG-1
Layer III frames at a constant 48 kbit/s, 44.1 kHz, mono, no CRC and no Xing/Info frame, then an
ID3v1 tag with empty text fields and genre 12.

Needs espeak-ng, sox and lame. Run from anywhere:  python3 tools/content/gen_recordings.py
Output is deterministic, so re-running leaves unchanged files byte-identical.
"""

import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT_DIR = os.path.join(ROOT, "resources", "recordings")

# espeak-ng's Russian voice: words per minute, pitch (0-99), pause between words in 10 ms units.
VOICE = ["-v", "ru", "-s", "150", "-p", "42", "-g", "2"]
TITLE_PAUSE_S = 0.7
MAX_PAUSE_S = 0.8
TAG_SIZE = 1024
BITRATE = 48000
RATE = 44100


def read_jokes(path):
    jokes = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            name, title, text = (part.strip() for part in line.split(" | ", 2))
            jokes.append((name, title, text))
    return jokes


def run(args, **kw):
    subprocess.run(args, check=True, **kw)


def synthesise(title, text, work):
    title_wav = os.path.join(work, "title.wav")
    text_wav = os.path.join(work, "text.wav")
    speech_wav = os.path.join(work, "speech.wav")
    run(["espeak-ng", *VOICE, "-w", title_wav, title])
    run(["espeak-ng", *VOICE, "-w", text_wav, text])
    silence_wav = os.path.join(work, "silence.wav")
    run(["sox", "-D", "-n", "-r", "22050", "-c", "1", "-b", "16", silence_wav, "trim", "0", str(TITLE_PAUSE_S)])
    # Title, a pause, the joke; then 44.1 kHz, every pause capped at MAX_PAUSE_S (the voice
    # pauses long at "!» — «"), peak normalised with headroom so the encoder cannot clip,
    # and a short lead-in and tail. sox dithers with random noise: -D keeps the pause digital
    # silence and -R makes the dither repeat, so every run gives the same bytes.
    run(["sox", "-R", title_wav, silence_wav, text_wav, speech_wav,
         "gain", "-6", "rate", "-v", str(RATE),
         "silence", "-l", "1", "0.05", "-45d", "-1", str(MAX_PAUSE_S), "-45d",
         "gain", "-n", "-3", "pad", "0.15", "0.1"])
    mp3 = os.path.join(work, "speech.mp3")
    # -t: no Xing/Info frame; the tags are written by us, not by lame.
    run(["lame", "--quiet", "--cbr", "-b", str(BITRATE // 1000), "-m", "m", "--resample", "44.1",
         "-t", "--noreplaygain", "-q", "2", speech_wav, mp3])
    with open(mp3, "rb") as f:
        return f.read()


def frame_length(header):
    """Length of an MPEG-1 Layer III 48 kbit/s 44.1 kHz mono frame without CRC, or None."""
    b0, b1, b2, b3 = header
    if b0 != 0xFF or b1 != 0xFB:          # sync, MPEG-1, Layer III, no CRC
        return None
    if (b2 & 0xF0) >> 4 != 3:             # bitrate index 3 = 48 kbit/s
        return None
    if (b2 & 0x0C) != 0:                  # sampling rate index 0 = 44.1 kHz
        return None
    if (b3 & 0xC0) != 0xC0:               # single channel
        return None
    padding = (b2 >> 1) & 1
    return 144 * BITRATE // RATE + padding


def audio_frames(mp3):
    """The encoder's MPEG frames, with anything else it wrote stripped; checks they tile exactly."""
    start = 0
    if mp3[:3] == b"ID3":
        size = 0
        for b in mp3[6:10]:
            size = (size << 7) | b
        start = 10 + size
    end = len(mp3)
    if end - start >= 128 and mp3[end - 128:end - 125] == b"TAG":
        end -= 128
    pos = start
    count = 0
    while pos < end:
        length = frame_length(mp3[pos:pos + 4])
        if length is None or pos + length > end:
            raise SystemExit(f"unexpected bytes at {pos} in encoder output")
        if count == 0:
            side_end = pos + 4 + 17
            if mp3[side_end:side_end + 4] in (b"Xing", b"Info"):
                raise SystemExit("encoder wrote a Xing/Info frame")
        pos += length
        count += 1
    return mp3[start:end], count


def text_frame(frame_id, text):
    body = b"\x00" + text.encode("latin-1")
    return frame_id + struct.pack(">I", len(body)) + b"\x00\x00" + body


def id3v2_tag():
    tcon = text_frame(b"TCON", "(12)")
    # GEOB: encoding, MIME type, file name, description, then the object: 15 bytes of body.
    geob_body = b"\x00" + b"text/plain\x00" + b"\x00" + b"\x00" + b"1"
    assert len(geob_body) == 15
    geob = b"GEOB" + struct.pack(">I", len(geob_body)) + b"\x00\x00" + geob_body
    frames = tcon + geob
    size = TAG_SIZE - 10
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    tag = b"ID3\x03\x00\x00" + syncsafe + frames
    return tag + bytes(TAG_SIZE - len(tag))


def id3v1_tag():
    return b"TAG" + bytes(30 + 30 + 30 + 4 + 30) + bytes([12])


def main():
    jokes = read_jokes(os.path.join(HERE, "jokes.txt"))
    os.makedirs(OUT_DIR, exist_ok=True)
    seen = set()
    total = 0
    with tempfile.TemporaryDirectory() as work:
        for name, title, text in jokes:
            frames, count = audio_frames(synthesise(title, text, work))
            data = id3v2_tag() + frames + id3v1_tag()
            if data in seen:
                raise SystemExit(f"{name} is identical to another recording")
            seen.add(data)
            path = os.path.join(OUT_DIR, name.lower() + ".mp3")
            with open(path, "wb") as f:
                f.write(data)
            total += len(data)
            print(f"{name:9} {count * 1152 / RATE:6.2f} s {len(data):7d} bytes")
    print(f"{len(jokes)} recordings, {total} bytes")


if __name__ == "__main__":
    sys.exit(main())
