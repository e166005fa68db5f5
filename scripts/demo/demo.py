#!/usr/bin/python3
"""The bench at work on a machine without a display or sound card: a private Xvfb and PulseAudio, the
real bench under Wine recording what PulseAudio plays (the sixteen DTMF digits, or a file), "Start"
pressed, a picture of the window for each digit heard, one picture with all of them, and a line per
digit saying what the bars show, read back from the pictures.
  demo.py --exe BENCH.exe --probe PROBE.exe --prefix DIR --arch win64|win32 --out DIR [--audio FILE]
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import benchaudio  # noqa: E402
import benchscreen  # noqa: E402
from benchsession import CONVERT, Failure, Session, Terminated, Watch, log  # noqa: E402

TONE_S, GAP_S = 1.2, 0.3
# A digit counts once the bars have shown it this long: by then they show a buffer that lies wholly in
# the tone, not one that began before it.
SETTLE_S = 0.45
FILE_NAMES = {"*": "star", "#": "hash"}


def read_png(path, colours, frame_xy):
    """The lit counts in a saved picture of the window (frame included), read from its pixels."""
    ppm = subprocess.run([CONVERT, path, "-depth", "8", "ppm:-"], check=True, stdout=subprocess.PIPE).stdout
    # P6, width, height, maximum, then the pixels.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[pos:end])
        pos = end
    pos += 1
    width = int(fields[1])
    fx, fy = frame_xy
    rows = [ppm[pos + 3 * (width * (fy + y) + fx):pos + 3 * (width * (fy + y) + fx + benchscreen.CLIENT_W)]
            for y in range(benchscreen.CLIENT_H)]
    return benchscreen.read(benchscreen.Frame(b"".join(rows)), colours)


def take_picture(s, path, frame_xy):
    """A screenshot of the window and what it shows. The bench paints its bars one block after another,
    and a picture taken in the middle of that is taken again."""
    for attempt in range(3):
        s.screenshot(path)
        try:
            return read_png(path, s.colours, frame_xy)
        except benchscreen.BadPixels:
            if attempt == 2:
                raise
            time.sleep(0.01)


def describe(pair):
    """"770 + 1336 Hz"; a group with no single highest bar shows as "?"."""
    low, high = (str(f) if f else "?" for f in pair)
    return f"{low} + {high} Hz"


def record(s, a, out):
    """Plays the sound to the bench and takes the pictures; returns them and the lines said about them."""
    shots, lines = [], []
    if a.audio:
        sound = os.path.abspath(a.audio)
    else:
        sound = os.path.join(s.dir, "digits.wav")
        segs = []
        for d in benchaudio.DIGITS:
            segs += [benchaudio.Segment(d, benchaudio.digit_tones(d), -3, TONE_S),
                     benchaudio.Segment("", (), 0, GAP_S)]
        benchaudio.render(segs, sound, lead_s=0.5)
    log("Starting the bench under Wine on a private X server...")
    took = s.start_bench()
    log(f"The window is up ({took:.1f} s); pressing Start and playing "
        f"{os.path.basename(a.audio) if a.audio else 'the sixteen DTMF digits'}.")
    s.click_start()
    # Wine's capture takes a second or two to start: a quiet low hum, on no DTMF frequency, lights the
    # level bar once it runs, and the sound starts only when the hum has gone again.
    hum = os.path.join(s.dir, "hum.wav")
    benchaudio.render([benchaudio.Segment("hum", (300,), -20, 20)], hum, lead_s=0, tail_s=0)
    humming = s.play(hum)
    watch = Watch(s)
    if watch.run(20, until=lambda r: r.level > 0) is None:
        raise Failure("the level bar did not light within 20 s of pressing Start")
    humming.terminate()
    if watch.run(10, until=lambda r: r.level == 0) is None:
        raise Failure("the level bar did not go back to 0 after the hum")
    player = s.play(sound)
    fx, fy, _, _ = (int(v) for v in s.info["frame"][0].split())
    frame_xy = (s.origin[0] - fx, s.origin[1] - fy)
    run_digit, run_since, reported = None, 0.0, None
    end = None
    while end is None or time.monotonic() < end:
        if end is None and player.poll() is not None:
            end = time.monotonic() + 1.0  # the last buffers still come in
        r = s.reading()
        digit = benchaudio.digit_of(*benchscreen.strongest(r.sinsos))
        if digit != run_digit:
            run_digit, run_since = digit, r.time
        if digit is None:
            if r.time - run_since > 0.3:
                reported = None  # a pause: the same digit again counts as a new one
            time.sleep(0.02)
            continue
        if digit == reported or r.time - run_since < SETTLE_S:
            time.sleep(0.02)
            continue
        # The Goertzel-style level swings with the tone's phase at the buffer's end, and may leave a group
        # without a single highest bar: while the tone lasts, another buffer's picture may show it clear.
        n = len(shots) + 1
        path = os.path.join(out, f"digit-{n:02d}-{FILE_NAMES.get(digit, digit)}.png")
        give_up = time.monotonic() + 0.5
        while True:
            shown = take_picture(s, path, frame_xy)
            sin, goe = benchscreen.strongest(shown.sinsos), benchscreen.strongest(shown.goertzel)
            if (goe == sin and benchaudio.digit_of(*sin) == digit) or time.monotonic() > give_up:
                break
            time.sleep(0.1)
        name = benchaudio.digit_of(*sin) or digit
        line = f"{name}: SinSos {describe(sin)}, Goertzel {describe(goe)}"
        log(line)
        lines.append(line)
        shots.append((name, path))
        reported = digit
    log("Closing the window with its close button...")
    s.click_close()
    try:
        s.bench.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the bench did not end within 20 s of the close button")
    return shots, lines


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--probe", required=True)
    p.add_argument("--prefix", required=True)
    p.add_argument("--arch", required=True, choices=("win32", "win64"))
    p.add_argument("--out", required=True)
    p.add_argument("--audio", help="a sound file to play instead of the sixteen digits")
    a = p.parse_args()
    out = os.path.abspath(a.out)
    os.makedirs(out, exist_ok=True)
    for f in os.listdir(out):
        if f.endswith(".png"):
            os.remove(os.path.join(out, f))
    with Session(a.exe, a.probe, a.prefix, a.arch, "demo") as s:
        try:
            shots, lines = record(s, a, out)
        except benchscreen.BadPixels as e:
            s.screenshot(os.path.join(out, "unexpected-screen.png"), crop_window=False)
            raise Failure(f"the window does not look like the bench's: {e} (the screen: {out}/unexpected-screen.png)")
    if not shots:
        log("No digit showed on the bars.")
        return 1
    side = os.path.join(out, "all-digits.png")
    labelled = [arg for name, path in shots for arg in ("-label", f"digit {name}", path)]
    # Wine's own Tahoma labels them: ImageMagick's default font is not installed.
    subprocess.run(["montage", "-font", "/usr/share/wine/fonts/tahoma.ttf", "-pointsize", "14", "-fill", "white",
                    *labelled, "-tile", f"{min(8, len(shots))}x", "-geometry", "+6+6", "-background", "#202020",
                    side], check=True)
    with open(os.path.join(out, "digits.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    log(f"{len(shots)} digit(s). The pictures are in {out}/: one per digit (digit-*.png) and all side by side "
        f"({os.path.basename(side)}).")
    if not a.audio and len(shots) != len(benchaudio.DIGITS):
        log(f"Expected {len(benchaudio.DIGITS)} digits from the built-in sequence.")
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        log(f"demo: {e}")
        sys.exit(1)
    except Terminated:
        log("demo: stopped; everything it started is stopped")
        sys.exit(130)
