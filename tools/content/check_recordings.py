#!/usr/bin/env python3
"""Decodes every recording in resources/recordings/ as the player does, through GStreamer's
decodebin (gst-launch-1.0), and reports, per file and as minimum, median and maximum over all of
them: length, EBU R128 integrated loudness and true peak (ffmpeg's ebur128 filter), the time until
the decoded sound first reaches -42 dBFS (how long a listener waits for speech) and the loudest
sample of the first millisecond, the pause before the punchline, the longest other pause after the
title, the median pitch of each voice, and any sound left after the speech has ended.

Fails when a file does not decode cleanly (mpg123 -t, or GStreamer), clips, lasts outside 6..50 s,
is off -16 LUFS by more than 1.5 LU, peaks above -1 dBTP, starts speaking later than MAX_ONSET_S,
holds a silence longer than MAX_SILENCE_S, pauses before
its punchline other than jokes.txt says (within PUNCHLINE_TOLERANCE_S, and in PUNCHLINE_PAUSE_S),
gives two voices of one joke median pitches less than MIN_VOICE_SEMITONES apart, or sounds anything
more than 100 ms after a silence of 300 ms or more that follows its last words.

Where each piece of a joke (the title, a stretch of narration, a quote) sounds comes from the
generator: it speaks the pieces again with espeak-ng, without encoding anything, and gives their
times from the first sound on; those times are laid on the decoded file from its own first sound.
Everything measured is measured on the decoded file. Needs gst-launch-1.0 (decodebin, with
mpegaudioparse and mpg123audiodec), mpg123, sox, ffmpeg and espeak-ng.
Run:  python3 tools/content/check_recordings.py [NAME...]    (e.g. BJOKE_1; every recording by default)
"""

import array
import itertools
import math
import operator
import os
import re
import statistics
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
REC_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "recordings"))
sys.path.insert(0, HERE)
import gen_recordings  # noqa: E402  (its reading of jokes.txt and its timeline of the pieces)

WINDOW_S = 0.02
SILENCE_DBFS = -45.0
MAX_SILENCE_S = 1.2
TARGET_LUFS, LUFS_TOLERANCE = -16.0, 1.5
MAX_TRUE_PEAK_DBTP = -1.0
# Speech: the first sample at or above the generator's onset level. An MP3 frame decodes to
# 1152 samples, of which the first 529 are the decoder's own delay; the generator drops the
# encoder's delay with the first frame but must leave enough of a lead that the dropped frame
# held no speech, which puts the first sound 11 to 16 ms in. The loudest sample of the first
# millisecond is shown, not judged: a decoder starting on any frame ramps up from silence, so a
# dropped frame that held speech shows as a damaged onset, not as a click there; the generator
# guards against that by decoding with and without the frame.
SPEECH_DBFS = gen_recordings.ONSET_DBFS
MAX_ONSET_S = 0.016
CLICK_S = 0.001
# The pause before the punchline: from the last sample at or above PAUSE_DBFS before it to the
# first after it, found around the place the generator's timeline gives.
PUNCHLINE_PAUSE_S = gen_recordings.PUNCHLINE_PAUSE_S
PUNCHLINE_TOLERANCE_S = 0.03
PAUSE_DBFS = -45.0
# Voices: the median of the pitch of every voiced stretch of WINDOW_PITCH_S a voice says in a joke
# (PITCH_EDGE_S off both ends of each piece), found by the cumulative mean normalised difference
# (YIN) on the decoded sound taken down to PITCH_RATE.
MIN_VOICE_SEMITONES = 3.0
PITCH_DECIMATE = 8
PITCH_RANGE_HZ = (50.0, 400.0)
WINDOW_PITCH_S, HOP_PITCH_S = 0.04, 0.02
VOICED_BELOW = 0.3
PITCH_EDGE_S = 0.02
# The end: speech is a stretch of sound, with gaps under END_GAP_S, that holds a run of at least
# WORD_S without a gap and comes within WORD_PEAK_DB of the recording's peak (the voice's glottal
# pulses stand at the limiter's ceiling in every word). Sound after the last such stretch, more
# than END_SLACK_S after it, is no speech: ticks and murmur left behind by processing.
END_WINDOW_S = 0.01
END_GAP_S = 0.3
END_SLACK_S = 0.1
WORD_S = 0.1
WORD_PEAK_DB = 3.0


def sox_stats(wav_path):
    out = subprocess.run(["sox", wav_path, "-n", "stats"], capture_output=True, text=True, check=True).stderr
    stats = {}
    for line in out.splitlines():
        key, _, value = line.rpartition("  ")
        if key.strip():
            stats[key.strip()] = value.strip()
    return stats


def r128(path):
    """(integrated loudness in LUFS, true peak in dBTP), as ffmpeg's ebur128 filter measures them."""
    out = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true",
                          "-f", "null", "-"], capture_output=True, text=True, check=True).stderr
    summary = out[out.rindex("Summary:"):]
    lufs = float(re.search(r"I:\s+(-?[\d.]+) LUFS", summary).group(1))
    peak = float(re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1))
    return lufs, peak


def samples_of(wav_path):
    with wave.open(wav_path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    return rate, samples[::channels]


def longest_silence(rate, samples):
    step = int(rate * WINDOW_S)
    threshold = 32768 * 10 ** (SILENCE_DBFS / 20)
    run = longest = 0
    for i in range(0, len(samples) - step + 1, step):
        window = samples[i:i + step]
        rms = math.sqrt(sum(s * s for s in window) / step)
        run = run + 1 if rms < threshold else 0
        longest = max(longest, run)
    return longest * WINDOW_S


def stray_after_end(rate, samples):
    """(seconds of sound, its peak in dBFS) after the speech has ended; (0, None) if none."""
    step = int(rate * END_WINDOW_S)
    threshold = 32768 * 10 ** (SILENCE_DBFS / 20)
    windows = []
    for i in range(0, len(samples) - step + 1, step):
        window = samples[i:i + step]
        rms = math.sqrt(sum(s * s for s in window) / step)
        windows.append((rms >= threshold, max(abs(s) for s in window)))
    loudest = max(peak for _, peak in windows) or 1
    # Runs of sound as [first window, last window, peak], then stretches: runs joined over gaps
    # shorter than END_GAP_S, as [first, last, longest run in windows, peak].
    runs = []
    for k, (sound, peak) in enumerate(windows):
        if not sound:
            continue
        if runs and runs[-1][1] == k - 1:
            runs[-1][1], runs[-1][2] = k, max(runs[-1][2], peak)
        else:
            runs.append([k, k, peak])
    stretches = []
    for first, last, peak in runs:
        if stretches and (first - stretches[-1][1] - 1) * END_WINDOW_S < END_GAP_S:
            stretch = stretches[-1]
            stretch[1], stretch[2], stretch[3] = last, max(stretch[2], last - first + 1), max(stretch[3], peak)
        else:
            stretches.append([first, last, last - first + 1, peak])
    speech = [s for s in stretches if s[2] * END_WINDOW_S >= WORD_S
              and 20 * math.log10(s[3] / loudest) >= -WORD_PEAK_DB]
    if not speech:
        return 0.0, None
    end = speech[-1][1] + 1 + int(round(END_SLACK_S / END_WINDOW_S))
    stray = [peak for sound, peak in windows[end:] if sound]
    if not stray:
        return 0.0, None
    return len(stray) * END_WINDOW_S, 20 * math.log10(max(stray) / 32768)


def gst_decode(path, wav):
    """Decodes as the player does: decodebin picks mpegaudioparse and mpg123audiodec."""
    return subprocess.run(["gst-launch-1.0", "-q", "filesrc", f"location={path}", "!", "decodebin", "!", "audioconvert",
                           "!", "audio/x-raw,format=S16LE,channels=1", "!", "wavenc", "!", "filesink",
                           f"location={wav}"], capture_output=True, text=True)


def first_at(samples, dbfs, start=0):
    threshold = 32768 * 10 ** (dbfs / 20)
    for i in range(max(0, start), len(samples)):
        if abs(samples[i]) >= threshold:
            return i
    return None


def last_at(samples, dbfs, end):
    threshold = 32768 * 10 ** (dbfs / 20)
    for i in range(min(end, len(samples)) - 1, -1, -1):
        if abs(samples[i]) >= threshold:
            return i
    return None


def pitches(samples, rate, start_s, end_s):
    """Pitch in Hz of every voiced window of the stretch, by YIN's cumulative mean normalised
    difference: the first lag whose value falls under VOICED_BELOW, at its local minimum."""
    k = PITCH_DECIMATE
    a, b = int(start_s * rate), int(end_s * rate)
    x = [sum(samples[i:i + k]) / k for i in range(max(0, a), min(b, len(samples)) - k + 1, k)]
    rate /= k
    win, hop = int(WINDOW_PITCH_S * rate), int(HOP_PITCH_S * rate)
    lag_min, lag_max = int(rate / PITCH_RANGE_HZ[1]), int(rate / PITCH_RANGE_HZ[0]) + 1
    squares = [0.0] + list(itertools.accumulate(v * v for v in x))
    out = []
    for at in range(0, len(x) - win - lag_max, hop):
        e0 = squares[at + win] - squares[at]
        if e0 <= 0:
            continue
        frame = x[at:at + win]
        total, cmnd = 0.0, [1.0]
        for lag in range(1, lag_max + 1):
            d = e0 + squares[at + lag + win] - squares[at + lag] - 2 * sum(map(operator.mul, frame, x[at + lag:at + lag + win]))
            total += d
            cmnd.append(d * lag / total if total > 0 else 1.0)
        for lag in range(lag_min, lag_max):
            if cmnd[lag] < VOICED_BELOW:
                while lag + 1 < lag_max and cmnd[lag + 1] < cmnd[lag]:
                    lag += 1
                left, mid, right = cmnd[lag - 1], cmnd[lag], cmnd[lag + 1]
                bend = left - 2 * mid + right
                out.append(rate / (lag + (0.5 * (left - right) / bend if bend > 0 else 0.0)))
                break
    return out


def semitones(a, b):
    return abs(12 * math.log2(a / b))


def joke_layout(name, work, jokes, respellings, phonemes):
    """(speaker per piece, title first, as "" for the narrator; the pieces' times from the first
    sound; index of the punchline piece; its pause from jokes.txt)."""
    title, markup = jokes[name]
    _, _, parts = gen_recordings.said(title, markup, respellings)
    times = gen_recordings.timeline([(v, gen_recordings.engine_input(t, phonemes), p) for v, t, p in parts], work)
    pieces = gen_recordings.pieces(markup)
    speakers = [""] + [speaker for speaker, _, _ in pieces]
    punch = 1 + next(i for i, (_, _, pause) in enumerate(pieces) if pause is not None)
    return speakers, times, punch, gen_recordings.punchline_pause(markup)


def voice_name(speaker):
    return f"speaker {speaker}" if speaker else "narrator"


def spread(name, values, unit, digits=1):
    return (f"{name} min {min(values):.{digits}f}, median {statistics.median(values):.{digits}f}, "
            f"max {max(values):.{digits}f} {unit}")


def main(argv):
    """argv: the recordings to check by name, as gen_recordings.py takes them (BJOKE_1...); all by default."""
    jokes = gen_recordings.read_jokes()
    paths = [os.path.join(REC_DIR, name.lower() + ".mp3") for name, _, _ in gen_recordings.selected(argv, jokes)]
    gen_recordings.require_tools("check_recordings.py", ["gst-launch-1.0", "mpg123", "sox", "ffmpeg", "espeak-ng"])
    failures = 0
    figures = {"length": [], "loudness": [], "true peak": [], "speech after": [], "first ms peak": [],
               "punchline pause": [], "punchline pause off jokes.txt": [], "longest other pause": [],
               "sound after the end": [], "closest voices": []}
    voices = {}
    strays = []
    jokes = {name: (title, markup) for name, title, markup in jokes}
    respellings, phonemes = gen_recordings.read_lexicon()
    with tempfile.TemporaryDirectory() as work:
        for path in paths:
            name = os.path.basename(path)
            problems = []
            test = subprocess.run(["mpg123", "-q", "-t", path], capture_output=True, text=True)
            if test.returncode != 0 or test.stderr.strip():
                problems.append(f"mpg123: {test.returncode} {test.stderr.strip()}")
            wav = os.path.join(work, "decoded.wav")
            gst = gst_decode(path, wav)
            if gst.returncode != 0 or gst.stderr.strip():
                print(f"{name:14} GStreamer: {gst.returncode} {gst.stderr.strip()}")
                failures += 1
                continue
            stats = sox_stats(wav)
            length = float(stats["Length s"])
            clipped = int(stats["Flat factor"].split()[0] != "0.00")
            lufs, peak = r128(wav)
            rate, samples = samples_of(wav)
            first = first_at(samples, SPEECH_DBFS)
            starts = math.inf if first is None else first / rate
            click = max(abs(s) for s in samples[:int(CLICK_S * rate)]) or 1
            click_dbfs = 20 * math.log10(click / 32768)
            silence = longest_silence(rate, samples)
            stray, stray_peak = stray_after_end(rate, samples)
            key = name[:-len(".mp3")].upper()
            if key not in jokes or first is None:
                print(f"{name:14} {'not in jokes.txt' if first is None else 'silent'}")
                failures += 1
                continue
            speakers, times, punch, wanted = joke_layout(key, work, jokes, respellings, phonemes)
            # The pieces' times, laid on the decoded file from its first sound.
            times = [(starts + a, starts + b) for a, b in times]
            # The punchline pause: the silence around the middle of the expected one.
            middle = int((times[punch - 1][1] + times[punch][0]) / 2 * rate)
            before, after = last_at(samples, PAUSE_DBFS, middle), first_at(samples, PAUSE_DBFS, middle)
            punch_pause = (after - before - 1) / rate if before is not None and after is not None else 0.0
            measured_others = []
            for k in range(2, len(times)):
                if k == punch:
                    continue
                mid = int((times[k - 1][1] + times[k][0]) / 2 * rate)
                b0, a0 = last_at(samples, PAUSE_DBFS, mid), first_at(samples, PAUSE_DBFS, mid)
                measured_others.append((a0 - b0 - 1) / rate)
            longest_other = max(measured_others, default=0.0)
            # Each voice's median pitch over what it says in this joke.
            heard = {}
            for speaker, (a, b) in zip(speakers, times):
                heard.setdefault(speaker, []).extend(pitches(samples, rate, a + PITCH_EDGE_S, b - PITCH_EDGE_S))
            medians = {speaker: statistics.median(f) for speaker, f in heard.items() if f}
            for speaker, median in medians.items():
                voices.setdefault(speaker, []).append(median)
            pairs = [(semitones(medians[x], medians[y]), x, y) for x, y in itertools.combinations(sorted(medians), 2)]
            closest = min(pairs, default=(math.inf, "", ""))
            if clipped:
                problems.append("clipping")
            if not 6.0 <= length <= 50.0:
                problems.append("duration")
            if abs(lufs - TARGET_LUFS) > LUFS_TOLERANCE:
                problems.append("loudness")
            if peak > MAX_TRUE_PEAK_DBTP:
                problems.append("true peak")
            if starts > MAX_ONSET_S:
                problems.append("late speech")
            if silence > MAX_SILENCE_S:
                problems.append("long silence")
            if (abs(punch_pause - wanted) > PUNCHLINE_TOLERANCE_S
                    or not PUNCHLINE_PAUSE_S[0] - PUNCHLINE_TOLERANCE_S <= punch_pause <= PUNCHLINE_PAUSE_S[1] + PUNCHLINE_TOLERANCE_S):
                problems.append("punchline pause")
            if set(medians) != set(speakers):
                problems.append("a voice without pitch")
            if closest[0] < MIN_VOICE_SEMITONES:
                problems.append(f"{voice_name(closest[1])} and {voice_name(closest[2])} too close")
            if stray:
                problems.append("sound after the end")
                strays.append(stray_peak)
            after_end = f"{stray * 1000:3.0f} ms at {stray_peak:5.1f} dBFS" if stray else "none"
            pitch_text = " ".join(f"{speaker or 'n'}:{medians[speaker]:.0f}" for speaker in sorted(medians))
            print(f"{name:14} {length:6.2f} s  {lufs:6.1f} LUFS  {peak:5.1f} dBTP  speech after {starts * 1000:4.1f} ms"
                  f" (first ms {click_dbfs:4.0f} dBFS)  punchline pause {punch_pause:4.2f} s for {wanted:.2f},"
                  f" other {longest_other:4.2f} s  pitch Hz {pitch_text}, closest {closest[0]:.1f} st"
                  f"  after the end: {after_end}  {' '.join(problems) or 'ok'}")
            failures += bool(problems)
            for key_, value in (("length", length), ("loudness", lufs), ("true peak", peak),
                                ("speech after", starts * 1000), ("first ms peak", click_dbfs),
                                ("punchline pause", punch_pause),
                                ("punchline pause off jokes.txt", (punch_pause - wanted) * 1000),
                                ("longest other pause", longest_other), ("sound after the end", stray * 1000),
                                ("closest voices", closest[0])):
                if math.isfinite(value):      # a joke that the narrator alone tells has no closest voices
                    figures[key_].append(value)
    print(f"{len(paths)} files, {sum(figures['length']):.1f} s in all, {failures} with problems")
    for key, unit, digits in (("length", "s", 2), ("loudness", "LUFS", 1), ("true peak", "dBTP", 1),
                              ("speech after", "ms", 1), ("first ms peak", "dBFS", 0), ("punchline pause", "s", 2),
                              ("punchline pause off jokes.txt", "ms", 0), ("longest other pause", "s", 2),
                              ("sound after the end", "ms", 0), ("closest voices", "semitones", 1)):
        if figures[key]:
            print("  " + spread(key, figures[key], unit, digits))
    for speaker in sorted(voices):
        print("  " + spread(f"pitch of the {voice_name(speaker)} ({len(voices[speaker])} jokes)", voices[speaker], "Hz", 0))
    if strays:
        print(f"  sound after the end in {len(strays)} files, peaking at {min(strays):.1f} to {max(strays):.1f} dBFS")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
