#!/usr/bin/env python3
"""Decodes every recording in resources/recordings/ with mpg123 and reports, per file and as
minimum, median and maximum over all of them: length, EBU R128 integrated loudness and true peak
(ffmpeg's ebur128 filter), the time until the decoded sound first reaches -30 dBFS (how long a
listener waits for speech), and the longest pause.

Fails when a file does not decode cleanly, clips, lasts outside 6..50 s, is off -16 LUFS by more
than 1.5 LU, peaks above -1 dBTP, starts speaking later than 60 ms, or holds a silence longer
than MAX_SILENCE_S. Needs mpg123, sox and ffmpeg.  Run:  python3 tools/content/check_recordings.py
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


def spread(name, values, unit, digits=1):
    return (f"{name} min {min(values):.{digits}f}, median {statistics.median(values):.{digits}f}, "
            f"max {max(values):.{digits}f} {unit}")


def main():
    failures = 0
    figures = {"length": [], "loudness": [], "true peak": [], "speech after": [], "longest pause": []}
    names = sorted(os.listdir(REC_DIR))
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            path = os.path.join(REC_DIR, name)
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
            print(f"{name:14} {length:6.2f} s  {lufs:6.1f} LUFS  {peak:5.1f} dBTP  speech after {starts * 1000:4.0f} ms  "
                  f"longest pause {silence:4.2f} s  {' '.join(problems) or 'ok'}")
            failures += bool(problems)
            for key, value in (("length", length), ("loudness", lufs), ("true peak", peak),
                               ("speech after", starts * 1000), ("longest pause", silence)):
                figures[key].append(value)
    print(f"{len(names)} files, {sum(figures['length']):.1f} s in all, {failures} with problems")
    for key, unit, digits in (("length", "s", 2), ("loudness", "LUFS", 1), ("true peak", "dBTP", 1),
                              ("speech after", "ms", 0), ("longest pause", "s", 2)):
        print("  " + spread(key, figures[key], unit, digits))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
