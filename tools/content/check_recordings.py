#!/usr/bin/env python3
"""Decodes every recording in resources/recordings/ with mpg123 and reports, per file and as
minimum, median and maximum over all of them: length, EBU R128 integrated loudness and true peak
(ffmpeg's ebur128 filter), the time until the decoded sound first reaches -30 dBFS (how long a
listener waits for speech), the longest pause (the one before the punchline) and the next longest,
and any sound left after the speech has ended.

Fails when a file does not decode cleanly, clips, lasts outside 6..50 s, is off -16 LUFS by more
than 1.5 LU, peaks above -1 dBTP, starts speaking later than 60 ms, holds a silence longer than
MAX_SILENCE_S, gives its punchline no pause of its own (the longest pause between words must last
PUNCHLINE_PAUSE_S, at least PUNCHLINE_MARGIN_S longer than any other, and not be the one after the
title), or sounds anything more than 100 ms after a silence of 300 ms or more that follows its last
words. Needs mpg123, sox and ffmpeg.  Run:  python3 tools/content/check_recordings.py [FILE or FOLDER...]
"""

import array
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
REC_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "recordings"))

WINDOW_S = 0.02
SILENCE_DBFS = -45.0
MAX_SILENCE_S = 1.2
TARGET_LUFS, LUFS_TOLERANCE = -16.0, 1.5
MAX_TRUE_PEAK_DBTP = -1.0
SPEECH_DBFS = -30.0
MAX_ONSET_S = 0.060
PUNCHLINE_PAUSE_S = (0.8, 1.0)
PUNCHLINE_MARGIN_S = 0.1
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


def onset(rate, samples):
    """Seconds from the first decoded sample to the first at or above SPEECH_DBFS."""
    threshold = 32768 * 10 ** (SPEECH_DBFS / 20)
    for i, s in enumerate(samples):
        if abs(s) >= threshold:
            return i / rate
    return math.inf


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


def silences(rate, samples):
    """The pauses between sounds, in seconds, in order: silent stretches of whole WINDOW_S
    windows, without the lead-in and the tail."""
    step = int(rate * WINDOW_S)
    threshold = 32768 * 10 ** (SILENCE_DBFS / 20)
    quiet = [math.sqrt(sum(s * s for s in samples[i:i + step]) / step) < threshold
             for i in range(0, len(samples) - step + 1, step)]
    pauses, run, started = [], 0, False
    for q in quiet:
        if q:
            run += 1
        else:
            if started and run:
                pauses.append(run * WINDOW_S)
            started, run = True, 0
    return pauses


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


def spread(name, values, unit, digits=1):
    return (f"{name} min {min(values):.{digits}f}, median {statistics.median(values):.{digits}f}, "
            f"max {max(values):.{digits}f} {unit}")


def main(argv):
    """argv: recordings to check (files or folders); resources/recordings/ by default."""
    paths = []
    for arg in argv or [REC_DIR]:
        if os.path.isdir(arg):
            paths += [os.path.join(arg, n) for n in sorted(os.listdir(arg)) if n.endswith(".mp3")]
        else:
            paths.append(arg)
    failures = 0
    figures = {"length": [], "loudness": [], "true peak": [], "speech after": [], "longest pause": [],
               "next longest pause": [], "sound after the end": []}
    strays = []
    with tempfile.TemporaryDirectory() as work:
        for path in paths:
            name = os.path.basename(path)
            test = subprocess.run(["mpg123", "-q", "-t", path], capture_output=True, text=True)
            wav = os.path.join(work, "decoded.wav")
            subprocess.run(["mpg123", "-q", "-w", wav, path], check=True, capture_output=True)
            stats = sox_stats(wav)
            length = float(stats["Length s"])
            clipped = int(stats["Flat factor"].split()[0] != "0.00")
            lufs, peak = r128(wav)
            rate, samples = samples_of(wav)
            starts = onset(rate, samples)
            silence = longest_silence(rate, samples)
            pauses = silences(rate, samples)
            ranked = sorted(pauses, reverse=True) + [0.0, 0.0]
            stray, stray_peak = stray_after_end(rate, samples)
            problems = []
            if test.returncode != 0 or test.stderr.strip():
                problems.append(f"mpg123: {test.returncode} {test.stderr.strip()}")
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
            if (not PUNCHLINE_PAUSE_S[0] <= ranked[0] <= PUNCHLINE_PAUSE_S[1]
                    or ranked[0] - ranked[1] < PUNCHLINE_MARGIN_S - 1e-9 or pauses.index(ranked[0]) == 0):
                problems.append("no punchline pause")
            if stray:
                problems.append("sound after the end")
                strays.append(stray_peak)
            after = f"{stray * 1000:3.0f} ms at {stray_peak:5.1f} dBFS" if stray else "none"
            print(f"{name:14} {length:6.2f} s  {lufs:6.1f} LUFS  {peak:5.1f} dBTP  speech after {starts * 1000:4.0f} ms  "
                  f"pauses {ranked[0]:4.2f} s, next {ranked[1]:4.2f} s  after the end: {after}  {' '.join(problems) or 'ok'}")
            failures += bool(problems)
            for key, value in (("length", length), ("loudness", lufs), ("true peak", peak),
                               ("speech after", starts * 1000), ("longest pause", ranked[0]),
                               ("next longest pause", ranked[1]), ("sound after the end", stray * 1000)):
                figures[key].append(value)
    print(f"{len(paths)} files, {sum(figures['length']):.1f} s in all, {failures} with problems")
    for key, unit, digits in (("length", "s", 2), ("loudness", "LUFS", 1), ("true peak", "dBTP", 1),
                              ("speech after", "ms", 0), ("longest pause", "s", 2), ("next longest pause", "s", 2),
                              ("sound after the end", "ms", 0)):
        print("  " + spread(key, figures[key], unit, digits))
    if strays:
        print(f"  sound after the end in {len(strays)} files, peaking at {min(strays):.1f} to {max(strays):.1f} dBFS")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
