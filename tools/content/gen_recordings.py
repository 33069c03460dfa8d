#!/usr/bin/env python3
"""Synthesises the 68 joke recordings from jokes.txt into resources/recordings/.

Each file is: a 1024-byte ID3v2.3.0 tag (TCON, a 25-byte GEOB, zero padding), then MPEG-1
Layer III frames at a constant 48 kbit/s, 44.1 kHz, mono, no CRC and no Xing/Info frame, then an
ID3v1 tag with empty text fields and genre 12.

What the voice says is the title and then the joke, as written in jokes.txt, except that
stress_lexicon.txt respells a few title fragments (digits, a hyphen between blanks) and gives
espeak-ng phoneme input for every word form whose stress or ё it gets wrong by itself.

  python3 tools/content/gen_recordings.py            writes every recording (espeak-ng, sox,
                                                      ffmpeg, lame)
  python3 tools/content/gen_recordings.py NAME...    only those (e.g. BJOKE_1)
  python3 tools/content/gen_recordings.py --stress   prints, per recording, what the voice says,
                                                      with the stress it says it with (espeak-ng
                                                      only; writes nothing)

Output is deterministic, so re-running leaves unchanged files byte-identical.
"""

import array
import os
import re
import struct
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT_DIR = os.path.join(ROOT, "resources", "recordings")
JOKES = os.path.join(HERE, "jokes.txt")
LEXICON = os.path.join(HERE, "stress_lexicon.txt")

# espeak-ng's Russian voice: words per minute, pitch (0-99), pause between words in 10 ms units.
VOICE = ["-v", "ru", "-s", "150", "-p", "42", "-g", "2"]
TITLE_PAUSE_S = 0.7
MAX_PAUSE_S = 0.8
TAG_SIZE = 1024
BITRATE = 48000
RATE = 44100

# Loudness: EBU R128 integrated loudness and true peak as ffmpeg's ebur128 filter measures them.
TARGET_LUFS = -16.0
MAX_TRUE_PEAK_DBTP = -1.2
# The voice's glottal pulses stand about 21 dB above its loudness; a limiter with a short
# look-ahead takes LIMIT_DB off them so that -16 LUFS leaves room under -1 dBTP.
PEAK_DBFS = -1.0
LIMIT_DB = 13.0
# Speech starts at once: the lead-in before the first sample above ONSET_DBFS is cut to
# LEAD_IN_S and faded in over FADE_IN_S, so the cut makes no click.
ONSET_DBFS = -42.0
LEAD_IN_S = 0.003
FADE_IN_S = 0.004

CYRILLIC_WORD = re.compile(r"[А-Яа-яЁё]+(?:-[А-Яа-яЁё]+)*")
VOWEL_LETTERS = set("аеёиоуыэюяАЕЁИОУЫЭЮЯ")
ACUTE = "\u0301"


# ---- texts ----

def read_jokes(path=JOKES):
    jokes = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            name, title, text = (part.strip() for part in line.split(" | ", 2))
            jokes.append((name, title, text))
    return jokes


def read_lexicon(path=LEXICON):
    """Returns (respellings, phonemes): [(written, spoken)] and {word form in lower case: '[[...]]'}."""
    respellings, phonemes = [], {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            key, sep, value = line.partition("\t")
            value = value.strip()
            if not sep or not value:
                raise SystemExit(f"{path}:{number}: expected a word form, a tab and its reading")
            if value.startswith("[[") and value.endswith("]]"):
                form = key.strip().lower()
                if form in phonemes:
                    raise SystemExit(f"{path}:{number}: {form} is listed twice")
                phonemes[form] = value
            elif key.startswith("=") and value.startswith("="):
                respellings.append((key[1:].strip(), value[1:].strip()))
            else:
                raise SystemExit(f"{path}:{number}: neither [[phonemes]] nor = respelling =")
    return respellings, phonemes


def spoken(text, respellings):
    """The text as the voice is to say it, in letters."""
    for written, said in respellings:
        text = text.replace(written, said)
    return text


def engine_input(text, phonemes):
    """What espeak-ng is given: the spoken text with every word of the lexicon in phonemes.
    espeak-ng drops phoneme input that follows "«" directly, so a blank goes between them."""
    text = CYRILLIC_WORD.sub(lambda m: phonemes.get(m.group(0).lower(), m.group(0)), text)
    return re.sub(r"(?<=\S)\[\[", " [[", text)


# ---- what the voice says ----

ESPEAK_VOWELS = set("aAeEiIoOuyV@8")


def syllables(phoneme_word):
    """The syllable nuclei of one word of espeak-ng's -x output, each as (vowel, stress), where
    stress is 2 for primary, 1 for secondary and 0 for none. "@-" (the short vowel the voice puts
    before r) and "I^" (a softening glide) are no syllables."""
    word = re.sub(r"_[_:!]*", "", phoneme_word)
    nuclei, pending, i = [], 0, 0
    while i < len(word):
        c, following = word[i], word[i + 1:i + 2]
        if c == "'":
            pending = 2
        elif c == ",":
            pending = max(pending, 1)
        elif c in ESPEAK_VOWELS:
            if following == "^" or (c == "@" and following == "-"):
                i += 2
                continue
            nuclei.append((c, pending))
            pending = 0
        i += 1
    return nuclei


def phoneme_words(engine_text):
    """espeak-ng's own phonemes for exactly this input, one entry per word it spoke."""
    out = subprocess.run(["espeak-ng", *VOICE, "-q", "-x", engine_text],
                         capture_output=True, text=True, check=True).stdout
    return [w for w in out.split() if w.strip("_:!")]


def mark_stress(word, nuclei):
    """The written word with U+0301 after the vowel it is stressed on, and ё where the voice says
    [o] for a written е under stress. Stress is the primary one, or the secondary one in a word
    that has no primary (the voice gives "будет" only that)."""
    vowels = [i for i, ch in enumerate(word) if ch in VOWEL_LETTERS]
    if len(vowels) != len(nuclei):
        raise ValueError(f"{word}: {len(vowels)} vowels written, {len(nuclei)} spoken")
    stressed = [k for k, (_, s) in enumerate(nuclei) if s == 2] or [k for k, (_, s) in enumerate(nuclei) if s == 1]
    letters = list(word)
    for k in reversed(stressed):
        at = vowels[k]
        if letters[at] in "еЕ" and nuclei[k][0] in "o8O":
            letters[at] = "ё" if letters[at] == "е" else "Ё"
        elif letters[at] not in "ёЁ" and len(vowels) > 1:
            letters.insert(at + 1, ACUTE)
    return "".join(letters)


def transcript(text, phonemes):
    """The spoken text with the stress the voice gives each word, from its phoneme output."""
    words = CYRILLIC_WORD.findall(text)
    if re.search(r"\d", text):
        raise ValueError(f"digits in spoken text: {text}")
    spoken_words = phoneme_words(engine_input(text, phonemes))
    if len(words) != len(spoken_words):
        raise ValueError(f"{len(words)} words written, {len(spoken_words)} spoken: {text}")
    marked = iter(mark_stress(w, syllables(p)) for w, p in zip(words, spoken_words))
    return CYRILLIC_WORD.sub(lambda m: next(marked), text)


def print_stress(jokes, respellings, phonemes):
    failures = 0
    for name, title, text in jokes:
        try:
            line = " ".join(transcript(spoken(part, respellings), phonemes) for part in (title, text))
        except ValueError as error:
            print(f"{name}: {error}", file=sys.stderr)
            failures += 1
            continue
        print(f"{name}\t{line}")
    return 1 if failures else 0


# ---- audio ----

def run(args, **kw):
    return subprocess.run(args, check=True, **kw)


def loudness(path):
    """(integrated loudness in LUFS, true peak in dBTP) of an audio file, by ffmpeg's ebur128."""
    out = run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"],
              capture_output=True, text=True).stderr
    summary = out[out.rindex("Summary:"):]
    lufs = float(re.search(r"I:\s+(-?[\d.]+) LUFS", summary).group(1))
    peak = float(re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1))
    return lufs, peak


def onset_seconds(path, dbfs):
    """Time of the first sample at or above dbfs (relative to full scale) in a 16-bit mono WAV."""
    with wave.open(path) as w:
        rate = w.getframerate()
        samples = array.array("h", w.readframes(w.getnframes()))
    threshold = 32768 * 10 ** (dbfs / 20)
    for i, s in enumerate(samples):
        if abs(s) >= threshold:
            return i / rate
    raise SystemExit(f"{path} is silent")


def encode(wav, mp3):
    # -t: no Xing/Info frame; the tags are written by us, not by lame.
    run(["lame", "--quiet", "--cbr", "-b", str(BITRATE // 1000), "-m", "m", "--resample", "44.1",
         "-t", "--noreplaygain", "-q", "2", wav, mp3])


def synthesise(title, text, work):
    title_wav = os.path.join(work, "title.wav")
    text_wav = os.path.join(work, "text.wav")
    joined_wav = os.path.join(work, "joined.wav")
    trimmed_wav = os.path.join(work, "trimmed.wav")
    limited_wav = os.path.join(work, "limited.wav")
    speech_wav = os.path.join(work, "speech.wav")
    mp3 = os.path.join(work, "speech.mp3")
    decoded_wav = os.path.join(work, "decoded.wav")
    run(["espeak-ng", *VOICE, "-w", title_wav, title])
    run(["espeak-ng", *VOICE, "-w", text_wav, text])
    silence_wav = os.path.join(work, "silence.wav")
    run(["sox", "-D", "-n", "-r", "22050", "-c", "1", "-b", "16", silence_wav, "trim", "0", str(TITLE_PAUSE_S)])
    # Title, a pause, the joke; then, with headroom for the resampler, 44.1 kHz with every pause capped at MAX_PAUSE_S (the voice
    # pauses long at "!» — «"). -D: no dither, so pauses stay digital silence and every run
    # gives the same bytes.
    run(["sox", "-D", title_wav, silence_wav, text_wav, joined_wav, "gain", "-6", "rate", "-v", str(RATE),
         "silence", "-l", "0", "-1", str(MAX_PAUSE_S), "-45d"])
    start = max(0.0, onset_seconds(joined_wav, ONSET_DBFS) - LEAD_IN_S)
    run(["sox", "-D", joined_wav, trimmed_wav, "trim", f"{start:.6f}", "fade", "t", str(FADE_IN_S),
         "gain", "-n", str(PEAK_DBFS), "pad", "0", "0.1"])
    # Look-ahead limiter: 5 ms attack is shorter than a syllable and long enough not to bend
    # single glottal pulses into a buzz.
    limit = 10 ** ((PEAK_DBFS - LIMIT_DB) / 20)
    run(["ffmpeg", "-v", "error", "-y", "-i", trimmed_wav, "-af",
         f"alimiter=limit={limit:.5f}:attack=5:release=30:level=false", "-ar", str(RATE), "-c:a", "pcm_s16le",
         "-bitexact", limited_wav])
    lufs, _ = loudness(limited_wav)
    gain = TARGET_LUFS - lufs
    # The encoder's low-pass takes a little loudness away, and its noise moves the peaks by a
    # few tenths of a dB from one gain to the next: the gain is first corrected from what the
    # decoder gives back, then lowered in small steps until the true peak is under its bound.
    def attempt(gain):
        run(["sox", "-D", limited_wav, speech_wav, "gain", f"{gain:.2f}"])
        encode(speech_wav, mp3)
        run(["mpg123", "-q", "-w", decoded_wav, mp3], capture_output=True)
        return loudness(decoded_wav)

    lufs, peak = attempt(gain)
    gain += TARGET_LUFS - lufs
    lufs, peak = attempt(gain)
    while peak > MAX_TRUE_PEAK_DBTP and lufs > TARGET_LUFS - 1.0:
        gain -= 0.15
        lufs, peak = attempt(gain)
    if peak > MAX_TRUE_PEAK_DBTP or abs(lufs - TARGET_LUFS) > 1.0:
        raise SystemExit(f"loudness {lufs} LUFS, true peak {peak} dBTP: out of bounds")
    with open(mp3, "rb") as f:
        return f.read(), lufs, peak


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


def main(argv):
    jokes = read_jokes()
    respellings, phonemes = read_lexicon()
    if argv[:1] == ["--stress"]:
        return print_stress(jokes, respellings, phonemes)
    wanted = {a.upper() for a in argv}
    unknown = wanted - {name for name, _, _ in jokes}
    if unknown:
        raise SystemExit(f"no such recording: {' '.join(sorted(unknown))}")
    os.makedirs(OUT_DIR, exist_ok=True)
    total = 0
    with tempfile.TemporaryDirectory() as work:
        for name, title, text in jokes:
            if wanted and name not in wanted:
                continue
            # The transcript must hold for the very input synthesised: stop on any mismatch.
            said = [spoken(part, respellings) for part in (title, text)]
            for part in said:
                transcript(part, phonemes)
            mp3, lufs, peak = synthesise(*(engine_input(part, phonemes) for part in said), work)
            frames, count = audio_frames(mp3)
            data = id3v2_tag() + frames + id3v1_tag()
            path = os.path.join(OUT_DIR, name.lower() + ".mp3")
            with open(path, "wb") as f:
                f.write(data)
            total += len(data)
            print(f"{name:9} {count * 1152 / RATE:6.2f} s {len(data):7d} bytes {lufs:6.1f} LUFS {peak:5.1f} dBTP")
    print(f"{total} bytes written")
    names = [name.lower() + ".mp3" for name, _, _ in jokes]
    contents = set()
    for file_name in names:
        with open(os.path.join(OUT_DIR, file_name), "rb") as f:
            contents.add(f.read())
    if len(contents) != len(names):
        raise SystemExit("two recordings are identical")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
