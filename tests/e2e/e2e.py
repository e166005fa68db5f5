#!/usr/bin/python3
"""End-to-end cases: the real bench under Wine, a private X server and PulseAudio, real input, and the
window read back from the screen.
  e2e.py CASE --exe BENCH.exe --probe PROBE.exe --prefix DIR --arch win64|win32 [--analyse PATH]
Prints what it checks; exits 0 when every check held, 1 otherwise.
"""
import argparse
import os
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchaudio  # noqa: E402
import benchscreen  # noqa: E402
import benchsession  # noqa: E402
from benchsession import Failure, Session, Terminated, Watch, log, marked_processes, wait_for  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
failures = []


T0 = time.monotonic()


CURRENT = {}


def check(ok, what):
    log(f"[{time.monotonic() - T0:5.1f}] " + ("ok: " if ok else "FAIL: ") + what)
    if not ok:
        failures.append(what)
        # The screen as it was, for whoever reads the failure (the first few only).
        if CURRENT.get("session") and len(failures) <= 3:
            shot = os.path.abspath(f"e2e-{CURRENT['case']}-failure{len(failures)}.png")
            try:
                CURRENT["session"].screenshot(shot, crop_window=False)
                log(f"  the screen then: {shot}")
            except Exception:
                pass
    return ok


def lit(r):
    return r.level > 0 or any(r.sinsos) or any(r.goertzel)


def start_recording(s, watch=None):
    """Presses Start and waits until a buffer has come in (the level bar lights for any sound)."""
    s.click_start()
    w = watch or Watch(s)
    if w.run(20, until=lit) is None:
        raise Failure("no buffer reached the bars within 20 s of pressing Start")
    return w


# --- cases ------------------------------------------------------------------------------------------------

def case_startup(s, a):
    took = s.start_bench()
    log(f"window on the screen {took:.1f} s after the start")
    check(s.client_size == (benchscreen.CLIENT_W, benchscreen.CLIENT_H),
          f"the window captioned \" Test\" has a client area of {s.client_size[0]} x {s.client_size[1]}")
    fx, fy, fw, fh = (int(v) for v in s.info["frame"][0].split())
    sw, sh = benchsession.SCREEN
    check(abs(2 * fx + fw - sw) <= 2 and abs(2 * fy + fh - sh) <= 2,
          f"centred on the {sw} x {sh} screen: {fw} x {fh} at ({fx}, {fy})")
    check("close" in s.info, "its title bar has a close button")
    faults, ink = benchscreen.static_faults(s.frame(), s.colours)
    for f in faults[:20]:
        log("  " + f)
    check(not faults, f"static parts: bars dead in cl3DDkShadow {s.colours['3ddkshadow']}, level bar in "
                      f"clBtnShadow {s.colours['btnshadow']}, the dB scale pixel for pixel, captions on rows "
                      f"{ink.get('SinSos', [None])[0]}..{ink.get('SinSos', [None])[-1]}, panel in clBtnFace "
                      f"{s.colours['btnface']}")
    items = s.items()
    sources = subprocess.run(["pactl", "list", "short", "sources"], env=s.env, stdout=subprocess.PIPE,
                             text=True).stdout.strip().splitlines()
    check(len(items) == len(sources) + 1 and all(t.startswith(f"{k} : ") for k, t in enumerate(items)),
          f"device list {items}: the default device and one per PulseAudio source ({len(sources)})")


def digits_plan():
    segs = []
    for level in (-1, -6, -12):
        segs += [benchaudio.Segment(d, benchaudio.digit_tones(d), level, 1.3) for d in benchaudio.DIGITS]
    segs.append(benchaudio.Segment("silence", (), 0, 1.3))
    segs.append(benchaudio.Segment("tone 1209 Hz", (1209,), -3, 1.3))
    return segs


def case_digits(s, a):
    segs = digits_plan()
    work = s.dir
    wav = os.path.join(work, "digits.wav")
    samples = benchaudio.render(segs, wav, lead_s=1.0)
    ref = benchaudio.reference(a.analyse, samples, segs, work)
    pilot = os.path.join(work, "pilot.wav")
    benchaudio.render([benchaudio.Segment("pilot", (941, 1633), -6, 0.5)], pilot, lead_s=0, tail_s=0)
    s.start_bench()
    s.click_start()
    watch = Watch(s)
    # Wine's capture takes a second or two to start: a short tone, then the bars back at 0, show that it
    # runs and that silence has come through, before the sound whose start the timing below rests on.
    s.play(pilot)
    if watch.run(30, until=lit) is None or watch.run(10, until=lambda r: not lit(r)) is None:
        raise Failure("the bars did not follow a first short tone")
    s.play(wav)
    first = watch.run(20, until=lit)
    if first is None:
        raise Failure("the sound never reached the bars")
    watch.run(segs[-1].end - segs[0].start + 1.0)
    # Buffers come one every 170.7 ms, and each new picture is seen a little after it was painted: the
    # earliest sightings, taken over the whole run, give the times the pictures really change, free of
    # the lag with which this one picture happened to be seen.
    b, half = benchaudio.BUFFER_S, benchaudio.BUFFER_S / 2
    lags = sorted((t - first.time + half) % b - half for _, t, _ in watch.seen if t > first.time)
    first_shown = first.time + (lags[len(lags) // 10] if lags else 0.0)
    # The first buffer with sound in it shows up between 0 and one buffer after the sound starts to be
    # captured: the middle of that span maps the sound's time onto the clock here, within half a buffer.
    delay = first_shown - segs[0].start - half
    margin = 0.08
    strict_goertzel = {}
    for seg in segs:
        # Pictures of buffers that lie wholly in the segment, given the mapping's uncertainty.
        t0 = delay + seg.start + 2 * benchaudio.BUFFER_S + half + margin
        t1 = delay + seg.end - half - margin
        seen = watch.between(t0, t1)
        r = ref[id(seg)]
        what = f"{seg.name} at {seg.peak_dbfs} dBFS" if seg.tones else seg.name
        if not check(bool(seen) and r is not None, f"{what}: {len(seen)} picture(s) of its buffers"):
            continue
        for pic in seen:
            # The level bar shows the played peak as it is (the capture path is bit-exact here); the
            # detector bars agree within one block.
            counts = [pic.level, *pic.sinsos, *pic.goertzel]
            slack = [0] + [1] * 16
            off = [i for i, (c, (lo, hi), d) in enumerate(zip(counts, r, slack)) if not lo - d <= c <= hi + d]
            check(not off, f"{what}: {pic} agrees with the analyser's "
                           f"{[f'{lo}-{hi}' if lo != hi else lo for lo, hi in r]}"
                  + (f" (not at {off})" if off else ""))
            if len(seg.tones) == 2:
                want = seg.tones
                check(benchscreen.strongest(pic.sinsos) == want, f"{what}: SinSos highest at {want}")
                g = pic.goertzel
                ok = all(g[benchscreen.FREQS.index(f)] >= max(g[i] for i in grp)
                         for f, grp in zip(want, (range(0, 4), range(4, 8))))
                check(ok, f"{what}: no Goertzel bar above {want}")
                strict_goertzel.setdefault(seg.peak_dbfs, []).append(benchscreen.strongest(g) == want)
            elif len(seg.tones) == 1:
                check(benchscreen.strongest(pic.sinsos) == (None, seg.tones[0]),
                      f"{what}: only the SinSos bar of {seg.tones[0]} Hz lit highest")
    # The Goertzel-style level swings with the tone's phase at the buffer's end, at times below one block,
    # and the phase changes little from one buffer to the next: at -1 and -6 dBFS both of the digit's bars
    # are lit in about 90 and 80 % of the pictures, at -12 dBFS in only about 65 %, too few to judge on.
    for level, hits in strict_goertzel.items():
        said = (f"{level} dBFS: Goertzel strictly highest at the digit's frequencies in {sum(hits)} of "
                f"{len(hits)} pictures")
        if level >= -6:
            check(sum(hits) >= 0.5 * len(hits), said)
        else:
            log(said)


def steady_digit(s, digit, seconds, name):
    seg = benchaudio.Segment(digit, benchaudio.digit_tones(digit), -3, seconds)
    wav = os.path.join(s.dir, name)
    benchaudio.render([seg], wav, lead_s=0.2, tail_s=0)
    return wav


def button_look(s):
    f = s.frame()
    l, t, r, b = benchscreen.START
    return [f.px(x, y) for y in range(t, b) for x in range(l, r)]


def case_stop(s, a):
    wav = steady_digit(s, "5", 20, "five.wav")
    s.start_bench()
    up = button_look(s)
    s.play(wav)
    watch = start_recording(s)
    watch.run(0.6)
    down = button_look(s)
    check(down != up, "the button looks pressed while recording")
    running = watch.seen[-1][0]
    check(benchscreen.strongest(running.sinsos) == (770, 1336), f"recording shows digit 5: {running}")
    s.click_start()
    stopped = watch.run(10, until=lambda r: r.level == 0)
    if not check(stopped is not None, "after the second click the level bar goes back to 0"):
        return
    # The sound goes on: were anything still analysed, the bars would move within a few buffers.
    watch.run(1.5)
    after = [r for r, first, last in watch.seen if first >= stopped.time]
    check(all(r == stopped for r in after), f"bars stand still while the sound goes on: {after[-1]}")
    check(any(stopped.sinsos) and benchscreen.strongest(stopped.sinsos) == (770, 1336),
          f"detector bars keep the last buffer's values: {stopped}")
    check(button_look(s) == up, "the button is up again")
    # A third click starts again, and its buffers are analysed.
    s.click_start()
    again = watch.run(10, until=lambda r: r.level > 0)
    check(again is not None, f"a new start lights the level bar again: {again}")


def case_device_change(s, a):
    one, nine = steady_digit(s, "1", 30, "one.wav"), steady_digit(s, "9", 30, "nine.wav")
    s.start_bench()
    s.play(one, sink="bench")
    s.play(nine, sink="bench2")
    items = s.items()
    index = {name: next((k for k, t in enumerate(items) if t.endswith(name)), None) for name in ("bench", "bench2")}
    check(None not in index.values(), f"both sources are listed: {items}")
    watch = start_recording(s)
    watch.run(0.5)
    check(benchscreen.strongest(watch.seen[-1][0].sinsos) == (697, 1209), "device 0 (the default source) "
                                                                            "shows digit 1")
    for source, digit, tones in (("bench2", "9", (852, 1477)), ("bench", "1", (697, 1209))):
        t = time.monotonic()
        s.pick_device(index[source])
        shown = watch.run(15, until=lambda r: benchscreen.strongest(r.sinsos) == tones)
        dropped = any(r.level == 0 for r, first, last in watch.seen if last >= t)
        check(shown is not None, f"after picking {items[index[source]]!r} the bars show digit {digit}"
                                 + (f" {shown.time - t:.1f} s later" if shown else ""))
        check(dropped, "the level bar went to 0 while capture moved to the other device")
        watch.run(1.0)
        check(all(benchscreen.strongest(r.sinsos) == tones for r, first, last in watch.seen if first > shown.time)
              if shown else False, f"and keep showing digit {digit}")


def case_close(s, a):
    wav = steady_digit(s, "0", 20, "zero.wav")
    s.start_bench()
    s.play(wav)
    start_recording(s)
    t = time.monotonic()
    s.click_close()
    try:
        s.bench.wait(timeout=20)
        took = time.monotonic() - t
        check(took < 10, f"the bench ended {took:.1f} s after the close button was clicked")
    except subprocess.TimeoutExpired:
        check(False, "the bench still runs 20 s after the close button was clicked")
        return
    # Wine's own processes end by themselves once the program is gone; ours (X, sound, player) remain.
    ours = ("Xvfb", "pulseaudio", "paplay")

    def wine_gone():
        return not [p for p in marked_processes(s.marker) if not any(o in p[1] for o in ours)]

    try:
        wait_for("Wine's processes to end", wine_gone, 30, 0.2)
        check(True, f"no Wine process left {time.monotonic() - t:.1f} s after the close")
    except Failure:
        left = [c for _, c in marked_processes(s.marker) if not any(o in c for o in ours)]
        check(False, f"still running 30 s after the close: {left}")


def case_no_server(s, a):
    result = s.probe_run("open-result")
    code, text = result["open-result"][0], result["open-text"][0]
    log(f"opening device 0 with no server gives {code} ({text})")
    s.start_bench()
    items = s.items()
    check(items == [], f"the device list is empty: {items}")
    selected = s.probe_run("window", "10").get("items", ["?"])[0]
    check(selected == "0 selected -1", f"nothing is selected: {selected}")
    s.click_start()
    box = s.probe_run("box", "20")
    check(box.get("text", [None])[0] == "Can`t open audio device !\\r\\n" + text,
          f"the warning box says {box.get('text')}")
    check(box.get("box-closed") == ["yes"], "OK closes it")
    check(s.bench_running(), "the bench runs on after the box")
    s.click_close()
    try:
        s.bench.wait(timeout=20)
        check(True, "the close button ends it")
    except subprocess.TimeoutExpired:
        check(False, "the bench still runs 20 s after the close button was clicked")


CASES = {
    "startup": (case_startup, {}),
    "digits": (case_digits, {}),
    "stop": (case_stop, {}),
    "device-change": (case_device_change, {"sinks": ("bench", "bench2")}),
    "close": (case_close, {}),
    "no-server": (case_no_server, {"pulse": False}),
}


def find_analyser(path):
    """The native analyser: the given one, else the native build's, built there when missing."""
    if path and os.path.exists(path):
        return path
    path = path or os.path.join(ROOT, "build", "native", "tools", "analyse", "dtmfbench-analyse")
    if not os.path.exists(path):
        build = os.path.dirname(os.path.dirname(os.path.dirname(path)))
        log(f"building the analyser in {build}")
        subprocess.run(["cmake", "--preset", "native", "-B", build], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "--target", "dtmfbench-analyse"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    return path


def main():
    p = argparse.ArgumentParser()
    p.add_argument("case", choices=sorted(CASES))
    p.add_argument("--exe", required=True)
    p.add_argument("--probe", required=True)
    p.add_argument("--prefix", required=True)
    p.add_argument("--arch", required=True, choices=("win32", "win64"))
    p.add_argument("--analyse", default=os.environ.get("DTMF_ANALYSE"))
    p.add_argument("--keep", help="copy the session's folder (logs, sounds) here at the end")
    a = p.parse_args()
    fn, opts = CASES[a.case]
    if a.case == "digits":
        a.analyse = find_analyser(a.analyse)
    t = time.monotonic()
    try:
        with Session(a.exe, a.probe, a.prefix, a.arch, a.case, keep=a.keep, **opts) as s:
            CURRENT.update(session=s, case=a.case)
            try:
                fn(s, a)
            except Failure as e:
                check(False, str(e))
    except Failure as e:
        check(False, str(e))
    except Terminated as e:
        log(f"{a.case}: stopped by {e}; everything it started is stopped")
        return 1
    log(f"{a.case}: {len(failures)} failed check(s), {time.monotonic() - t:.0f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
