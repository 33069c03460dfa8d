#!/usr/bin/env python3
"""Decodes every recording in resources/recordings/ with mpg123 and prints sox statistics.

Fails when a file does not decode cleanly, clips, lasts outside 6..50 s, or holds a silence longer
than MAX_SILENCE_S. Needs mpg123 and sox.  Run:  python3 tools/content/check_recordings.py
"""

import array
import math
import os
import subprocess
import sys
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
REC_DIR = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "recordings"))

WINDOW_S = 0.02
SILENCE_DBFS = -45.0
MAX_SILENCE_S = 1.2


def sox_stats(wav_path):
    out = subprocess.run(["sox", wav_path, "-n", "stats"], capture_output=True, text=True, check=True).stderr
    stats = {}
    for line in out.splitlines():
        key, _, value = line.rpartition("  ")
        if key.strip():
            stats[key.strip()] = value.strip()
    return stats


def longest_silence(wav_path):
    with wave.open(wav_path) as w:
        rate, channels = w.getframerate(), w.getnchannels()
        samples = array.array("h", w.readframes(w.getnframes()))
    if channels == 2:
        samples = samples[::2]
    step = int(rate * WINDOW_S)
    threshold = 32768 * 10 ** (SILENCE_DBFS / 20)
    run = longest = 0
    for i in range(0, len(samples) - step + 1, step):
        window = samples[i:i + step]
        rms = math.sqrt(sum(s * s for s in window) / step)
        run = run + 1 if rms < threshold else 0
        longest = max(longest, run)
    return longest * WINDOW_S


def main():
    failures = 0
    peaks, durations = [], []
    names = sorted(os.listdir(REC_DIR))
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            path = os.path.join(REC_DIR, name)
            test = subprocess.run(["mpg123", "-q", "-t", path], capture_output=True, text=True)
            wav = os.path.join(work, "decoded.wav")
            subprocess.run(["mpg123", "-q", "-w", wav, path], check=True, capture_output=True)
            stats = sox_stats(wav)
            peak = float(stats["Pk lev dB"])
            rms = float(stats["RMS lev dB"])
            length = float(stats["Length s"])
            clipped = int(stats["Flat factor"].split()[0] != "0.00")
            silence = longest_silence(wav)
            problems = []
            if test.returncode != 0 or test.stderr.strip():
                problems.append(f"mpg123: {test.returncode} {test.stderr.strip()}")
            if peak > -0.5 or clipped:
                problems.append("clipping")
            if not 6.0 <= length <= 50.0:
                problems.append("duration")
            if silence > MAX_SILENCE_S:
                problems.append("long silence")
            print(f"{name:14} {length:6.2f} s  peak {peak:6.2f} dB  rms {rms:6.2f} dB  "
                  f"longest pause {silence:4.2f} s  {' '.join(problems) or 'ok'}")
            failures += bool(problems)
            peaks.append(peak)
            durations.append(length)
    print(f"{len(names)} files, {sum(durations):.1f} s in all, durations {min(durations):.2f}..{max(durations):.2f} s, "
          f"peaks {min(peaks):.2f}..{max(peaks):.2f} dBFS, {failures} with problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
