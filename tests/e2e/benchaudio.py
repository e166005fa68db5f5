"""Test sounds for the bench, written as 48000 Hz mono 16-bit WAV, and the analyser's view of them.

A sound is a list of segments, each a steady mix of sine tones (or silence) for a given time; the
analyser is run on the same samples to say what the bars may show while a segment plays.
"""
import array
import csv
import io
import math
import os
import subprocess
import wave

RATE = 48000
BUFFER = 8192  # samples per capture buffer
BUFFER_S = BUFFER / RATE
ROWS, COLS = (697, 770, 852, 941), (1209, 1336, 1477, 1633)
KEYS = ("123A", "456B", "789C", "*0#D")
DIGITS = "123A456B789C*0#D"


def digit_tones(d):
    for r, keys in enumerate(KEYS):
        if d in keys:
            return ROWS[r], COLS[keys.index(d)]
    raise ValueError(d)


def digit_of(low, high):
    if low in ROWS and high in COLS:
        return KEYS[ROWS.index(low)][COLS.index(high)]
    return None


class Segment:
    def __init__(self, name, tones, peak_dbfs, seconds):
        self.name, self.tones, self.peak_dbfs, self.seconds = name, tuple(tones), peak_dbfs, seconds
        self.start = self.end = 0.0  # in seconds from the start of the sound, set by render()


def render(segments, path, lead_s=1.0, tail_s=0.5):
    """Writes the segments after a lead of silence; sets each segment's start and end; returns the samples."""
    out = array.array("h", bytes(2 * int(lead_s * RATE)))
    for seg in segments:
        n = int(round(seg.seconds * RATE))
        seg.start = len(out) / RATE
        if seg.tones:
            # Equal tones whose sum peaks at the segment's level; phases start at 0 in every segment.
            a = 32767 * 10 ** (seg.peak_dbfs / 20) / len(seg.tones)
            steps = [2 * math.pi * f / RATE for f in seg.tones]
            out.extend(int(round(a * sum(math.sin(w * i) for w in steps))) for i in range(n))
        else:
            out.extend(bytes(2 * n))
        seg.end = len(out) / RATE
    out.extend(bytes(2 * int(tail_s * RATE)))
    write_wav(path, out)
    return out


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


def analyse(analyser, path):
    r = subprocess.run([analyser, path], check=True, stdout=subprocess.PIPE, text=True)
    return list(csv.DictReader(io.StringIO(r.stdout)))


def reference(analyser, samples, segments, workdir, offsets=range(0, 48, 2)):
    """For each segment: the range of every bar's lit count over the analyser's buffers that lie wholly in
    it, with the file cut at several offsets, since the live capture's buffers start wherever they start.
    Both levels swing with the tones' phases at the buffer's ends, SinSos's level with a period of a
    quarter cycle, Goertzel's of half a cycle: offsets one to two samples apart over 48
    samples (half a cycle at 697 Hz is 34) meet every phase of every DTMF tone."""
    from benchscreen import expected_bar, expected_level_bar, FREQS
    ranges = {id(s): None for s in segments}
    for k, shift in enumerate(offsets):
        path = os.path.join(workdir, f"shift{k}.wav")
        write_wav(path, samples[shift:])
        for row in analyse(analyser, path):
            b = int(row["buffer"])
            start, end = (shift + b * BUFFER) / RATE, (shift + (b + 1) * BUFFER) / RATE
            for s in segments:
                if s.start <= start and end <= s.end:
                    counts = [expected_level_bar(int(row["peak"]))]
                    counts += [expected_bar(int(row[f"sinsos_{f}"])) for f in FREQS]
                    counts += [expected_bar(int(row[f"goertzel_{f}"])) for f in FREQS]
                    r = ranges[id(s)]
                    ranges[id(s)] = [(c, c) for c in counts] if r is None else \
                        [(min(lo, c), max(hi, c)) for (lo, hi), c in zip(r, counts)]
        os.remove(path)
    return ranges
