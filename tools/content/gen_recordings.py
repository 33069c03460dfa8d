#!/usr/bin/env python3
"""Synthesises the 68 joke recordings from jokes.txt into resources/recordings/.

Each file is: a 1024-byte ID3v2.3.0 tag (TCON, a 25-byte GEOB, zero padding), then MPEG-1
Layer III frames at a constant 48 kbit/s, 44.1 kHz, mono, no CRC and no Xing/Info frame, then an
ID3v1 tag with empty text fields and genre 12.

What the voice says is the title and then the joke, as written in jokes.txt, except that
stress_lexicon.txt respells a few title fragments (digits, a hyphen between blanks) and gives
espeak-ng phoneme input for every word form whose stress, ё, soft ending or silent letter it gets
wrong by itself. The narrator and each speaker of a dialogue have voices of their own (jokes.txt
marks who says which quote); every piece is spoken on its own and the pieces are joined with set
pauses, except the one before the punchline, whose length jokes.txt gives; the punchline itself
is said with emphasis.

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
import shutil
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

# espeak-ng's Russian voice: words per minute and pause between words in 10 ms units, then the
# narrator's voice and pitch (0-99), and for each speaker of a dialogue a voice variant and pitch of
# its own (jokes.txt names the speaker by the digit before a quote's "«"), so a listener tells them
# apart by timbre and by pitch: their median pitches lie 4 to 7 semitones apart (speaker 3 about
# 64 Hz, the narrator 95, then 127, 172 and, for the woman, 221 Hz), and any two that speak in one
# joke, punchline included, at least 3 semitones apart, as check_recordings.py measures them.
SPEED = 150
SPEECH = ["-g", "2"]
NARRATOR = ("ru", 40)
SPEAKERS = {
    "1": ("ru+m3", 68),
    "2": ("ru+m7", 99),
    "3": ("ru+m1", 0),
    "4": ("ru+f2", 66),
}
# The punchline is said with emphasis: this much higher (about 0.8 semitones), slower (words per
# minute, 15 % longer) and louder (espeak-ng's amplitude, 100 by default: about 3 dB more).
EMPHASIS_PITCH = 5
EMPHASIS_SPEED = 130
EMPHASIS_AMPLITUDE = 140
# Pauses between the separately spoken pieces, from the last sound of one to the first of the
# next: after the title, after a piece that ends a sentence, and after one that leads into a quote
# or goes on after it (a colon, a comma). The pause before the punchline is the joke's own, from
# jokes.txt, within PUNCHLINE_PAUSE_S.
TITLE_PAUSE_S = 0.7
SENTENCE_PAUSE_S = 0.4
CLAUSE_PAUSE_S = 0.2
PUNCHLINE_PAUSE_S = (0.5, 1.2)
# Each piece is cut to its sound: from LEAD_S before the first sample at or above EDGE_DBFS to
# TAIL_S after the last, faded over EDGE_FADE_S at both ends so the cuts make no click. The quiet
# ends count as part of the pause, so the silence put between two pieces is that much shorter.
EDGE_DBFS = -50.0
LEAD_S = 0.005
TAIL_S = 0.03
EDGE_FADE_S = 0.005
END_PAD_S = 0.1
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
# An MP3 decoder gives back the encoder's and its own delay, 1105 samples, before the sound, and
# with no Xing/Info frame there is nothing to tell it to skip them. So the encoder is given
# LEAD_SAMPLES of silence before the speech and the first frame (FRAME_SAMPLES) is dropped. That
# is sound only when the frame held nothing that the frames after it build on (Layer III overlaps
# each granule with the one before, and the bit reservoir lets a frame keep its data in an earlier
# one, so the encoder runs without it): the decode without the frame must equal the decode with
# it, shifted by one frame, to within DROP_TOLERANCE (-60 dBFS, far under the coder's own error).
# Less lead puts the speech sooner but leaves part of its onset in the dropped frame; the lead
# grows by LEAD_STEP until the decode holds.
LEAD_SAMPLES = 512
LEAD_STEP = 32
FRAME_SAMPLES = 1152
DROP_TOLERANCE = 33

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


# ---- markup of jokes.txt ----
#
# A digit right before "«" names the speaker of that quote (SPEAKERS); a quote without one is the
# narrator's. "^" with the punchline's pause in seconds and a blank ("^0.9 ") stands before the
# punchline, once in every joke, where a sentence or a quote begins.

QUOTE = re.compile(r"([1-9])?«([^»]*)»")
PUNCH_MARK = re.compile(r"\^(\d\.\d{1,2}) ")


def plain_text(markup):
    """The joke as a reader sees it: the markup without speaker digits and punchline mark."""
    return PUNCH_MARK.sub("", re.sub(r"[1-9](?=«)", "", markup))


def punchline_pause(markup):
    """The pause before the punchline that the mark gives, in seconds."""
    marks = PUNCH_MARK.findall(markup)
    if markup.count("^") != 1 or len(marks) != 1:
        raise ValueError(f'one punchline mark such as "^0.9 " expected: {markup}')
    pause = float(marks[0])
    if not PUNCHLINE_PAUSE_S[0] <= pause <= PUNCHLINE_PAUSE_S[1]:
        raise ValueError(f"punchline pause {pause} s outside {PUNCHLINE_PAUSE_S[0]}..{PUNCHLINE_PAUSE_S[1]} s: {markup}")
    before = markup[:markup.index("^")].rstrip()
    if before[-1:] not in (".", "!", "?", ":", "—", "»", "«") and not before.endswith(("!»", "?»", ".»")):
        raise ValueError(f"the punchline mark splits a phrase: {markup}")
    return pause


def pieces(markup):
    """The joke as separately spoken pieces: [(speaker, text, the punchline's pause if the piece
    is the punchline, else None)], speaker "" for the narrator; quotes lose their guillemets,
    pieces without a word (a dash between two quotes) are dropped."""
    pause = punchline_pause(markup)
    markup = PUNCH_MARK.sub("^", markup)
    out, punch = [], None

    def add(speaker, chunk):
        nonlocal punch
        for k, part in enumerate(chunk.split("^")):
            if k:
                punch = pause
            if CYRILLIC_WORD.search(part):
                out.append((speaker, part.strip(), punch))
                punch = None

    at = 0
    for m in QUOTE.finditer(markup):
        add("", markup[at:m.start()])
        if m.group(1) and m.group(1) not in SPEAKERS:
            raise ValueError(f"no voice for speaker {m.group(1)}: {markup}")
        add(m.group(1) or "", m.group(2))
        at = m.end()
    add("", markup[at:])
    if not any(p is not None for _, _, p in out):
        raise ValueError(f"nothing said after the punchline mark: {markup}")
    return out


def pause_before(previous, punchline):
    """Pause between two pieces: the punchline's own, a short one where the previous piece leads
    on (a colon, a comma, a dash) and a sentence pause otherwise."""
    if punchline is not None:
        return punchline
    if previous.rstrip()[-1:] in (":", ",", "—"):
        return CLAUSE_PAUSE_S
    return SENTENCE_PAUSE_S


def voice(speaker, emphasis=False):
    """espeak-ng's arguments for the speaker ("" for the narrator), with emphasis for a punchline."""
    variant, pitch = SPEAKERS[speaker] if speaker else NARRATOR
    if emphasis:
        return ["-v", variant, "-p", str(pitch + EMPHASIS_PITCH), "-s", str(EMPHASIS_SPEED),
                "-a", str(EMPHASIS_AMPLITUDE)] + SPEECH
    return ["-v", variant, "-p", str(pitch), "-s", str(SPEED)] + SPEECH


VOICE = voice("")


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


def phoneme_words(engine_text, voice_args=VOICE):
    """espeak-ng's own phonemes for exactly this input, one entry per word it spoke."""
    out = subprocess.run(["espeak-ng", *voice_args, "-q", "-x", engine_text],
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


def transcript(text, parts, phonemes):
    """The spoken text with the stress the voice gives each word, from its phoneme output for
    each piece as it is synthesised: parts is [(voice arguments, piece in letters)]."""
    words = CYRILLIC_WORD.findall(text)
    if re.search(r"\d", text):
        raise ValueError(f"digits in spoken text: {text}")
    marked = []
    for voice_args, part in parts:
        part_words = CYRILLIC_WORD.findall(part)
        spoken_words = phoneme_words(engine_input(part, phonemes), voice_args)
        if len(part_words) != len(spoken_words):
            raise ValueError(f"{len(part_words)} words written, {len(spoken_words)} spoken: {part}")
        marked += [mark_stress(w, syllables(p)) for w, p in zip(part_words, spoken_words)]
    if len(marked) != len(words):
        raise ValueError(f"the pieces do not add up to the text: {text}")
    it = iter(marked)
    return CYRILLIC_WORD.sub(lambda m: next(it), text)


def said(title, markup, respellings):
    """(title, text) as a reader sees them and [(voice arguments, piece, pause before)] as the voice
    says them, the title first."""
    title = spoken(title, respellings)
    parts = [(VOICE, title, 0.0)]
    previous = title
    for speaker, text, punchline in pieces(markup):
        pause = TITLE_PAUSE_S if len(parts) == 1 else pause_before(previous, punchline)
        parts.append((voice(speaker, punchline is not None), text, pause))
        previous = text
    return title, plain_text(markup), parts


def speakers_of(markup):
    """Who says each piece after the title, in order: "" for the narrator, else the digit."""
    return [speaker for speaker, _, _ in pieces(markup)]


def print_stress(jokes, respellings, phonemes):
    failures = 0
    for name, title, markup in jokes:
        try:
            title, text, parts = said(title, markup, respellings)
            line = " ".join((transcript(title, [(VOICE, title)], phonemes),
                             transcript(text, [(v, t) for v, t, _ in parts[1:]], phonemes)))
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
    # -t: no Xing/Info frame; the tags are written by us, not by lame. --nores: no bit reservoir,
    # so that no frame keeps its data in the first one, which is dropped.
    run(["lame", "--quiet", "--cbr", "-b", str(BITRATE // 1000), "-m", "m", "--resample", "44.1",
         "-t", "--noreplaygain", "--nores", "-q", "2", wav, mp3])


def read_wav(path):
    with wave.open(path) as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            raise SystemExit(f"{path}: 16-bit mono expected")
        return w.getframerate(), array.array("h", w.readframes(w.getnframes()))


def sound_only(rate, samples):
    """The samples from just before the first to just after the last that reach EDGE_DBFS, faded
    in and out over EDGE_FADE_S, and how many of them come before the first and after the last:
    the voice's own lead-in and trailing silence go, so the pauses between pieces are exactly
    those put there, and nothing but the voice is left at either end."""
    threshold = 32768 * 10 ** (EDGE_DBFS / 20)
    loud = [i for i, s in enumerate(samples) if abs(s) >= threshold]
    if not loud:
        raise SystemExit("a piece is silent")
    first = max(0, loud[0] - int(LEAD_S * rate))
    last = min(len(samples), loud[-1] + 1 + int(TAIL_S * rate))
    piece = samples[first:last]
    fade = min(int(EDGE_FADE_S * rate), len(piece) // 2)
    for i in range(fade):
        piece[i] = piece[i] * i // fade
        piece[-1 - i] = piece[-1 - i] * i // fade
    return piece, loud[0] - first, last - 1 - loud[-1]


def join_pieces(parts, work):
    """Speaks every piece on its own, cuts it to its sound and joins the pieces with their pauses.
    parts: [(voice arguments, engine input, pause before in seconds)], the title first. Returns
    (rate, samples, spans): spans gives, per piece, the first and the last sample at or above
    EDGE_DBFS in the joined samples."""
    piece_wav = os.path.join(work, "piece.wav")
    joined, spans, rate = array.array("h"), [], None
    for voice_args, text, pause in parts:
        run(["espeak-ng", *voice_args, "-w", piece_wav, text])
        piece_rate, samples = read_wav(piece_wav)
        if rate is None:
            rate = piece_rate
        elif piece_rate != rate:
            raise SystemExit("the voices speak at different sample rates")
        piece, lead, tail = sound_only(rate, samples)
        if spans:
            # The previous piece's quiet tail and this one's quiet lead are part of the pause.
            silence = int(round(pause * rate)) - lead - spans[-1][2]
            if silence < 0:
                raise SystemExit(f"a pause of {pause} s is shorter than the quiet ends of its pieces")
            joined.extend(array.array("h", bytes(2 * silence)))
        spans.append([len(joined) + lead, len(joined) + len(piece) - tail - 1, tail])
        joined.extend(piece)
    return rate, joined, [(first, last) for first, last, _ in spans]


def timeline(parts, work):
    """Where each piece sounds, in seconds from the first sample of the title at or above
    EDGE_DBFS: [(start, end)]. The recordings keep these times from their first sound on."""
    rate, _, spans = join_pieces(parts, work)
    origin = spans[0][0]
    return [((first - origin) / rate, (last + 1 - origin) / rate) for first, last in spans]


def decode(mp3, wav):
    run(["mpg123", "-q", "-w", wav, mp3], capture_output=True)
    return read_wav(wav)[1]


def without_first_frame(mp3_bytes):
    frames, _ = audio_frames(mp3_bytes)
    return frames[frame_length(frames[:4]):]


def synthesise(parts, work):
    """parts: [(voice arguments, engine input, pause before in seconds)], the title first.
    Returns (MPEG frames, their count, loudness, true peak, lead in samples)."""
    joined_wav = os.path.join(work, "joined.wav")
    resampled_wav = os.path.join(work, "resampled.wav")
    trimmed_wav = os.path.join(work, "trimmed.wav")
    limited_wav = os.path.join(work, "limited.wav")
    speech_wav = os.path.join(work, "speech.wav")
    mp3 = os.path.join(work, "speech.mp3")
    kept_mp3 = os.path.join(work, "kept.mp3")
    decoded_wav = os.path.join(work, "decoded.wav")
    # Every piece is spoken on its own and cut to its sound, then the pieces are joined with the
    # pauses chosen here, and nothing after the last word but digital silence.
    rate, joined, _ = join_pieces(parts, work)
    with wave.open(joined_wav, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(joined.tobytes())
    # With headroom for the resampler, to 44.1 kHz. -D: no dither, so pauses stay digital silence
    # and every run gives the same bytes.
    run(["sox", "-D", joined_wav, resampled_wav, "gain", "-6", "rate", "-v", str(RATE)])
    joined_wav = resampled_wav
    start = max(0.0, onset_seconds(joined_wav, ONSET_DBFS) - LEAD_IN_S)
    run(["sox", "-D", joined_wav, trimmed_wav, "trim", f"{start:.6f}", "fade", "t", str(FADE_IN_S),
         "gain", "-n", str(PEAK_DBFS), "pad", "0", str(END_PAD_S)])
    # Look-ahead limiter: 5 ms attack is shorter than a syllable and long enough not to bend
    # single glottal pulses into a buzz.
    # With its delay taken back (latency), so that the speech keeps its place.
    limit = 10 ** ((PEAK_DBFS - LIMIT_DB) / 20)
    run(["ffmpeg", "-v", "error", "-y", "-i", trimmed_wav, "-af",
         f"alimiter=limit={limit:.5f}:attack=5:release=30:level=false:latency=1", "-ar", str(RATE), "-c:a", "pcm_s16le",
         "-bitexact", limited_wav])
    lufs, _ = loudness(limited_wav)
    gain = TARGET_LUFS - lufs
    lead = LEAD_SAMPLES

    # The encoder's low-pass takes a little loudness away, and its noise moves the peaks by a
    # few tenths of a dB from one gain to the next: the gain is first corrected from what the
    # decoder gives back, then lowered in small steps until the true peak is under its bound.
    def attempt(gain):
        run(["sox", "-D", limited_wav, speech_wav, "gain", f"{gain:.2f}", "pad", f"{lead}s", "0"])
        encode(speech_wav, mp3)
        with open(mp3, "rb") as f:
            kept = without_first_frame(f.read())
        with open(kept_mp3, "wb") as f:
            f.write(kept)
        run(["mpg123", "-q", "-w", decoded_wav, kept_mp3], capture_output=True)
        return loudness(decoded_wav)

    while True:
        lufs, peak = attempt(gain)
        gain += TARGET_LUFS - lufs
        lufs, peak = attempt(gain)
        while peak > MAX_TRUE_PEAK_DBTP and lufs > TARGET_LUFS - 1.0:
            gain -= 0.15
            lufs, peak = attempt(gain)
        if peak > MAX_TRUE_PEAK_DBTP or abs(lufs - TARGET_LUFS) > 1.0:
            raise SystemExit(f"loudness {lufs} LUFS, true peak {peak} dBTP: out of bounds")
        whole = decode(mp3, os.path.join(work, "whole.wav"))[FRAME_SAMPLES:]
        kept = decode(kept_mp3, decoded_wav)
        if len(whole) != len(kept):
            raise SystemExit("dropping the first frame changed the length")
        if max(abs(x - y) for x, y in zip(whole, kept)) <= DROP_TOLERANCE:
            break
        lead += LEAD_STEP
    with open(kept_mp3, "rb") as f:
        return f.read(), lufs, peak, lead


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


# Where each tool comes from on Debian, so that a missing one is named with its package.
PACKAGES = {"espeak-ng": "espeak-ng", "sox": "sox", "ffmpeg": "ffmpeg", "lame": "lame", "mpg123": "mpg123",
            "gst-launch-1.0": "gstreamer1.0-tools gstreamer1.0-plugins-good"}


def require_tools(script, tools):
    """Stops with one line naming the missing tools and the packages that bring them."""
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        packages = " ".join(dict.fromkeys(PACKAGES[tool] for tool in missing))
        raise SystemExit(f"{script} needs {', '.join(missing)}: apt-get install {packages}")


def selected(argv, jokes):
    """The jokes named in argv (such as BJOKE_1, in any case), or all of them when none is named."""
    wanted = {a.upper() for a in argv}
    unknown = wanted - {name for name, _, _ in jokes}
    if unknown:
        raise SystemExit(f"no such recording: {' '.join(sorted(unknown))}")
    return [joke for joke in jokes if not wanted or joke[0] in wanted]


def main(argv):
    jokes = read_jokes()
    respellings, phonemes = read_lexicon()
    if argv[:1] == ["--stress"]:
        require_tools("gen_recordings.py --stress", ["espeak-ng"])
        return print_stress(jokes, respellings, phonemes)
    chosen = selected(argv, jokes)
    require_tools("gen_recordings.py", ["espeak-ng", "sox", "ffmpeg", "lame", "mpg123"])
    os.makedirs(OUT_DIR, exist_ok=True)
    total = 0
    with tempfile.TemporaryDirectory() as work:
        for name, title, text in chosen:
            # The transcript must hold for the very input synthesised: stop on any mismatch.
            title, text, parts = said(title, text, respellings)
            transcript(title, [(VOICE, title)], phonemes)
            transcript(text, [(v, t) for v, t, _ in parts[1:]], phonemes)
            mp3, lufs, peak, lead = synthesise([(v, engine_input(t, phonemes), p) for v, t, p in parts], work)
            frames, count = audio_frames(mp3)
            data = id3v2_tag() + frames + id3v1_tag()
            path = os.path.join(OUT_DIR, name.lower() + ".mp3")
            with open(path, "wb") as f:
                f.write(data)
            total += len(data)
            print(f"{name:9} {count * FRAME_SAMPLES / RATE:6.2f} s {len(data):7d} bytes {lufs:6.1f} LUFS "
                  f"{peak:5.1f} dBTP  lead {lead} samples")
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
