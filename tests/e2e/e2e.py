#!/usr/bin/python3
"""End-to-end cases: the real bench under Wine, a private X server and PulseAudio, real input, and the
window read back from the screen.
  e2e.py CASE --exe BENCH.exe --probe PROBE.exe --prefix DIR --arch win64|win32 [--analyse PATH] [--seconds S]
The digits and soak cases compare the window with the native analyser at --analyse (DTMF_ANALYSE), which
the test runner builds before them. Prints what it checks; exits 0 when every check held, 1 otherwise.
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
from benchsession import (TICK, Failure, Session, Terminated, Watch, cpu_ticks, find, log,  # noqa: E402
                          marked_processes, resident_kib, wait_for)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SOAK_GROWTH_KIB = 2048


class Checks:
    """What one case checks, logged as it goes: check(ok, what). The first few failures also keep a picture
    of the screen, once the case's session is up."""

    def __init__(self, case):
        self.case = case
        self.started = time.monotonic()
        self.failures = []
        self.session = None

    def __call__(self, ok, what):
        log(f"[{time.monotonic() - self.started:5.1f}] " + ("ok: " if ok else "FAIL: ") + what)
        if not ok:
            self.failures.append(what)
            # The screen as it was, for whoever reads the failure (the first few only).
            if self.session and len(self.failures) <= 3:
                shot = os.path.abspath(f"e2e-{self.case}-failure{len(self.failures)}.png")
                try:
                    self.session.screenshot(shot, crop_window=False)
                    log(f"  the screen then: {shot}")
                except Exception:
                    pass
        return ok


def lit(r):
    return r.level > 0 or any(r.sinsos) or any(r.goertzel)


def off_reference(pic, ranges):
    """The bars (0 the level bar, 1-8 SinSos, 9-16 Goertzel) of a picture outside the analyser's ranges.
    The level bar shows the played peak as it is (the capture path is bit-exact here); the detector bars
    agree within one block."""
    counts = [pic.level, *pic.sinsos, *pic.goertzel]
    slack = [0] + [1] * 16
    return [i for i, (c, (lo, hi), d) in enumerate(zip(counts, ranges, slack)) if not lo - d <= c <= hi + d]


def ranges_text(ranges):
    return str([f"{lo}-{hi}" if lo != hi else lo for lo, hi in ranges])


def start_recording(s, watch=None):
    """Presses Start and waits until a buffer has come in (the level bar lights for any sound)."""
    s.click_start()
    w = watch or Watch(s)
    if w.run(20, until=lit) is None:
        raise Failure("no buffer reached the bars within 20 s of pressing Start")
    return w


# --- cases ------------------------------------------------------------------------------------------------

def case_startup(check, s, a):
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


def case_digits(check, s, a):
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
            off = off_reference(pic, r)
            check(not off, f"{what}: {pic} agrees with the analyser's {ranges_text(r)}"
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


def case_stop(check, s, a):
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


def two_digits(s, seconds):
    """The bench up, with digit 1 playing into the sink bench and 9 into bench2; returns the players."""
    one, nine = steady_digit(s, "1", seconds, "one.wav"), steady_digit(s, "9", seconds, "nine.wav")
    s.start_bench()
    return s.play(one, sink="bench"), s.play(nine, sink="bench2")


def case_device_change(check, s, a):
    two_digits(s, 30)
    items = s.items()
    index = {name: device_of(items, name) for name in ("bench", "bench2")}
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


def case_close(check, s, a):
    wav = steady_digit(s, "0", 20, "zero.wav")
    s.start_bench()
    s.play(wav)
    start_recording(s)
    close_ends(check, s, "recording")


def close_ends(check, s, what):
    """The close button ends the bench within a few seconds, and then Wine's own processes end by
    themselves; ours (X, sound, players) remain."""
    t = time.monotonic()
    s.click_close()
    try:
        s.bench.wait(timeout=30)
        took = time.monotonic() - t
        check(took < 10, f"{what}: the bench ended {took:.1f} s after the close button was clicked")
    except subprocess.TimeoutExpired:
        check(False, f"{what}: the bench still runs 30 s after the close button was clicked")
        return
    ours = ("Xvfb", "pulseaudio", "paplay", "pacat")

    def wine_gone():
        return not [p for p in marked_processes(s.marker) if not any(o in p[1] for o in ours)]

    try:
        wait_for("Wine's processes to end", wine_gone, 30, 0.2)
        check(True, f"no Wine process left {time.monotonic() - t:.1f} s after the close")
    except Failure:
        left = [c for _, c in marked_processes(s.marker) if not any(o in c for o in ours)]
        check(False, f"still running 30 s after the close: {left}")


def case_no_server(check, s, a):
    result = s.probe_run("open-result")
    code, text = result["open-result"][0], result["open-text"][0]
    log(f"opening device 0 with no server gives {code} ({text})")
    s.start_bench()
    items = s.items()
    check(items == [], f"the device list is empty: {items}")
    selected = s.probe_run("window", "10").get("items", ["?"])[0]
    check(selected == "0 selected -1", f"nothing is selected: {selected}")
    head = open_failed_text(s)
    s.click_start()
    box = s.probe_run("box", "20")
    check(box.get("text", [None])[0] == head + text,
          f"the warning box says {box.get('text')}")
    check(box.get("box-closed") == ["yes"], "OK closes it")
    check(s.bench_running(), "the bench runs on after the box")
    s.click_close()
    try:
        s.bench.wait(timeout=20)
        check(True, "the close button ends it")
    except subprocess.TimeoutExpired:
        check(False, "the bench still runs 20 s after the close button was clicked")


# --- faults of the real platform -------------------------------------------------------------------

def digit_shown(r):
    return benchaudio.digit_of(*benchscreen.strongest(r.sinsos))


def recording_streams(s):
    """The sound server's recording streams: the bench's wave-in handles while they are open."""
    r = subprocess.run(["pactl", "list", "short", "source-outputs"], env=s.env, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True)
    return [line for line in r.stdout.splitlines() if line.strip()]


def shows_digit(check, watch, digit, seconds, what):
    t = time.monotonic()
    shown = watch.run(seconds, until=lambda r: digit_shown(r) == digit)
    check(shown is not None, f"{what}: the bars show digit {digit}"
          + (f" {shown.time - t:.1f} s later" if shown else f" (still {watch.seen[-1][0]} after {seconds} s)"))
    return shown


def still_and_responsive(check, s, watch, since, what):
    """After a fault: the bench runs, its window answers, no box is up and the bars stand still."""
    watch.run(3)
    moved = [r for r, first, last in watch.seen if first > since + 0.5]
    check(s.bench_running(), f"{what}: the bench runs on")
    check(not moved, f"{what}: the bars stand still on the last buffer, {watch.seen[-1][0]}"
          + (f" (but changed to {moved})" if moved else ""))
    answer = s.probe_run("answer", "2")
    check(answer["status"] == 0, f"{what}: the window answers a message in {answer.get('answered', ['-'])[0]} ms")
    check("caption" not in s.probe_run("box", "0.5"), f"{what}: no box comes up")


def stops(check, s, watch, what):
    t = time.monotonic()
    s.click_start()
    stopped = watch.run(10, until=lambda r: r.level == 0)
    check(stopped is not None, f"{what}: a click stops the capture, the level bar at 0"
          + (f" {stopped.time - t:.1f} s later" if stopped else ""))


def open_failed_text(s):
    """The start of the open-failure box's text (escaped as the probe prints box texts), as the window
    defines it: the probe is built with the window's header."""
    text = s.probe_run("open-failed-text").get("open-failed-text")
    if not text:
        raise Failure("the probe printed no open-failed-text")
    return text[0]


def open_fails(check, s, what):
    """A Start on a device that cannot be opened: the open-failure box with the text of a failure code.
    Which code it is only the bench's own winmm knows: a new process sees the devices of this moment."""
    texts = {v.split(" ", 1)[1]: v.split(" ", 1)[0] for v in s.probe_run("error-texts").get("error-text", [])}
    s.click_start()
    box = s.probe_run("box", "10")
    text = box.get("text", [""])[0]
    head = open_failed_text(s)
    code = texts.get(text[len(head):]) if text.startswith(head) else None
    check(code is not None, f"{what}: the open-failure box, {text!r}" + (f" (code {code})" if code else ""))
    check(s.bench_running(), f"{what}: the bench runs on after OK")


def case_server_restart(check, s, a):
    five, nine = steady_digit(s, "5", 90, "five.wav"), steady_digit(s, "9", 60, "nine.wav")
    s.start_bench()
    s.play(five)
    watch = start_recording(s)
    shows_digit(check, watch, "5", 5, "recording")
    t = time.monotonic()
    s.kill_pulse()
    still_and_responsive(check, s, watch, t, "the sound server killed")
    check(watch.seen[-1][0].level > 0, "the level bar stays lit: the capture has not ended for the window")
    stops(check, s, watch, "the server gone")
    # Pressed again while the server is still down: the open fails; the button stays down, as after every
    # failed open, so the next click only raises it.
    open_fails(check, s, "Start with the server gone")
    s.click_start()
    s.start_pulse()  # a new server on the same socket
    s.play(nine)
    s.click_start()
    shows_digit(check, watch, "9", 20, "the server back, Start")
    check(len(recording_streams(s)) == 2, f"the new server has the bench's two streams: {recording_streams(s)}")
    # Killed once more, and the window closed meanwhile: the stop and the close wait end in time.
    s.kill_pulse()
    watch.run(1)
    close_ends(check, s, "the server gone again")


def module_of(s, sink):
    r = subprocess.run(["pactl", "list", "short", "modules"], env=s.env, stdout=subprocess.PIPE, text=True)
    for line in r.stdout.splitlines():
        if f"sink_name={sink} " in line + " ":
            return line.split()[0]
    raise Failure(f"no module for the sink {sink}")


def device_of(items, source):
    k = next((k for k, t in enumerate(items) if t.endswith("Monitor of " + source)), None)
    if k is None:
        raise Failure(f"{source} is not in the device list {items}")
    return k


def case_default_source(check, s, a):
    first, _ = two_digits(s, 60)
    watch = start_recording(s)
    shows_digit(check, watch, "1", 5, "device 0 records the default source")
    t = time.monotonic()
    s.pactl("set-default-source", "bench2.monitor")
    shows_digit(check, watch, "9", 15, "the default source switched to bench2's monitor")
    check(all(r.level > 0 for r, first_seen, last in watch.seen if last >= t),
          "the capture went on through the switch: the level bar never dropped to 0")
    s.pactl("set-default-source", "bench.monitor")
    shows_digit(check, watch, "1", 15, "and back")
    # The default source removed: its sink's player ends first, so that only bench2 has sound left.
    first.terminate()
    watch.run(10, until=lambda r: r.level == 0)
    s.pactl("unload-module", module_of(s, "bench"))
    shows_digit(check, watch, "9", 15, "the default source removed: the server moves the capture to the source left")
    check(len(recording_streams(s)) == 2, f"the bench's two streams are there: {recording_streams(s)}")
    stops(check, s, watch, "after the moves")
    check(recording_streams(s) == [], "the stop closed both streams")


def case_source_removed(check, s, a):
    two_digits(s, 60)
    items = s.items()
    bench, bench2 = device_of(items, "bench"), device_of(items, "bench2")
    # Picked while idle: the next start opens it.
    s.pick_device(bench2)
    watch = start_recording(s)
    shows_digit(check, watch, "9", 5, f"recording {items[bench2]!r}")
    t = time.monotonic()
    s.pactl("unload-module", module_of(s, "bench2"))
    still_and_responsive(check, s, watch, t, "the recorded source removed")
    check(recording_streams(s) == [], f"the server ended the bench's streams: {recording_streams(s)}")
    stops(check, s, watch, "the source gone")
    check(s.items() == items, f"the device list stays as it was at start-up: {s.items()}")
    open_fails(check, s, "Start on the removed source")
    s.pick_device(bench)
    s.click_start()  # raises the button: a stop with nothing open
    s.click_start()
    shows_digit(check, watch, "1", 20, f"{items[bench]!r} picked and started")
    stops(check, s, watch, "at the end")
    check(recording_streams(s) == [], "the stop closed both streams")


def case_soak(check, s, a):
    """A steady digit for a.seconds: the bars throughout, the Wine process's memory and CPU."""
    digit = "8"
    loop_seg = benchaudio.Segment(digit, benchaudio.digit_tones(digit), -3, 1.0)
    # One second holds whole cycles of both tones: played over and over, it is one steady sound.
    loop = benchaudio.render([loop_seg], os.path.join(s.dir, "loop.wav"), lead_s=0, tail_s=0)
    steady = benchaudio.Segment(digit, loop_seg.tones, -3, 12.0)
    steady.start, steady.end = 0.0, 12.0
    ref = benchaudio.reference(a.analyse, loop * 12, [steady], s.dir)[id(steady)]
    log(f"the analyser's ranges for digit {digit} at -3 dBFS: {ranges_text(ref)}")
    s.start_bench()
    s.play_looped(loop)
    start_recording(s)
    bench = find(s.marker, os.path.basename(s.exe))
    if len(bench) != 1:
        raise Failure(f"the bench's process is not to be told apart: {bench}")
    others = {"wineserver": find(s.marker, "wineserver"), "PulseAudio": find(s.marker, "pulseaudio")}
    time.sleep(5)  # past the start: the steady state
    pid = bench[0]
    groups = dict(others, bench=bench)
    t0 = time.monotonic()
    rss0 = resident_kib(pid)
    cpu0 = {k: sum(cpu_ticks(p) for p in v) for k, v in groups.items()}
    step = min(30.0, max(5.0, a.seconds / 24))
    samples, pictures, bad = [], 0, 0
    while True:
        watch = Watch(s)
        watch.run(1.0)
        seen = [r for r, _, _ in watch.seen]
        wrong = [(r, off) for r, off in ((r, off_reference(r, ref)) for r in seen) if off]
        elapsed = time.monotonic() - t0
        samples.append((elapsed, resident_kib(pid)))
        pictures += len(seen)
        bad += len(wrong)
        line = f"{elapsed:6.0f} s: {len(seen)} pictures in 1 s, resident {samples[-1][1]} KiB"
        if len(seen) < 2 or wrong:
            check(False, line + (f"; outside the analyser's ranges: {wrong}" if wrong else "; the bars stand still"))
        else:
            log(line)
        if elapsed >= a.seconds:
            break
        time.sleep(max(0.0, min(step - 1.0, a.seconds - elapsed)))
    took = time.monotonic() - t0
    cpu = {k: (sum(cpu_ticks(p) for p in groups[k]) - v) / TICK / took * 100 for k, v in cpu0.items()}
    rss1 = samples[-1][1]
    peak = max(r for _, r in samples)
    # The slope over the second half, past whatever the first buffers and paints settle in.
    half = [(t, r) for t, r in samples if t >= took / 2]
    slope = (half[-1][1] - half[0][1]) / max(1e-9, half[-1][0] - half[0][0]) * 3600 if len(half) > 1 else 0.0
    log(f"soak: {took:.0f} s of digit {digit}; {len(samples)} checks, {pictures} pictures, {bad} outside the "
        f"analyser's ranges; the bench's resident memory {rss0} KiB at the start, {rss1} KiB at the end "
        f"({rss1 - rss0:+d} KiB, peak {peak} KiB, {slope:+.0f} KiB an hour over the second half); CPU as a share "
        f"of one core: the bench {cpu['bench']:.1f} %, wineserver {cpu['wineserver']:.1f} %, PulseAudio "
        f"{cpu['PulseAudio']:.1f} %")
    check(bad == 0 and pictures >= 2 * len(samples), f"every picture agrees with the analyser ({pictures} pictures)")
    check(rss1 - rss0 <= SOAK_GROWTH_KIB, f"resident memory grew by {rss1 - rss0} KiB "
                                          f"(at most {SOAK_GROWTH_KIB} KiB)")
    watch = Watch(s)
    stops(check, s, watch, "at the end of the soak")


def program_icon():
    """The program's icon as _NET_WM_ICON holds it: 32 x 32 ARGB values, 0 where it is transparent."""
    palette, rows = {}, []
    with open(os.path.join(ROOT, "src", "window", "resources", "app-icon.txt"), encoding="ascii") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 5 and fields[0] == "colour":
                r, g, b = (int(v) for v in fields[2:])
                palette[fields[1]] = 0xFF000000 | r << 16 | g << 8 | b
            elif len(line.rstrip("\n")) == 32 and not line.startswith("#"):
                rows.append(line.rstrip("\n"))
    return [palette.get(c, 0) for row in rows for c in row]


def net_wm_icons(s, window):
    """The images of a window's _NET_WM_ICON: {(width, height): [ARGB, ...]}."""
    out = s.xprop("-id", window, "-notype", "32c", "_NET_WM_ICON")
    values = [int(v) for v in out.partition("=")[2].replace(",", " ").split()] if "=" in out else []
    icons = {}
    while len(values) >= 2:
        w, h = values[0], values[1]
        icons[(w, h)] = values[2:2 + w * h]
        values = values[2 + w * h:]
    return icons


def task_bar_entries(s):
    """The windows the window manager lists on its task bar: managed ones without SKIP_TASKBAR."""
    out = s.xprop("-root", "_NET_CLIENT_LIST")
    entries = []
    for w in out.partition("#")[2].replace(",", " ").split():
        state = s.xprop("-id", w, "_NET_WM_STATE")
        if "_NET_WM_STATE_SKIP_TASKBAR" in state:
            continue
        name = s.xprop("-id", w, "-notype", "_NET_WM_NAME").partition("=")[2].strip().strip('"')
        entries.append((w, name))
    return entries


def bench_windows(s):
    """The X windows of the bench that IceWM manages: the application window "Test" and the form " Test"."""
    clients = s.xprop("-root", "_NET_CLIENT_LIST").partition("#")[2].replace(",", " ").split()
    names = {w: s.xprop("-id", w, "-notype", "WM_NAME").partition("=")[2].strip() for w in clients}
    return (next((w for w, n in names.items() if n == '"Test"'), None),
            next((w for w, n in names.items() if n == '" Test"'), None))


def other_window(s):
    """The managed X window that is not the bench's (xev's), or None."""
    clients = s.xprop("-root", "_NET_CLIENT_LIST").partition("#")[2].replace(",", " ").split()
    return next((w for w in clients if '"Event Tester"' in s.xprop("-id", w, "WM_NAME")), None)


def x_focus(s):
    """The X window that has the input focus, as xprop names windows (0x...)."""
    r = subprocess.run(["xdotool", "getwindowfocus"], env=s.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       text=True, timeout=30)
    return hex(int(r.stdout.strip())) if r.stdout.strip().isdigit() else None


def active_window(s):
    return s.xprop("-root", "_NET_ACTIVE_WINDOW").partition("#")[2].strip() or None


def demanding_attention(s, windows):
    return [w for w in windows if w and "_NET_WM_STATE_DEMANDS_ATTENTION" in s.xprop("-id", w, "_NET_WM_STATE")]


def selected(s):
    return int(s.probe_run("focus", timeout=60).get("selected", ["-2"])[0])


def case_desktop(check, s, a):
    """The bench on a desktop with a window manager and a task bar (IceWM): one task-bar entry "Test"
    with the program's icon, the focus in the device list from start-up, real key presses that pick the
    device the next Start records from, and the keys back in the device list when the task-bar button
    brings the bench back from another X window."""
    one, nine = steady_digit(s, "1", 30, "one.wav"), steady_digit(s, "9", 30, "nine.wav")
    s.start_bench()
    s.play(one, sink="bench"), s.play(nine, sink="bench2")
    entries = wait_for("the task bar to list the bench", lambda: task_bar_entries(s) or None, 20, 0.2)
    check([name for _, name in entries] == ["Test"], f"one task-bar entry, named \"Test\": {entries}")
    icons = net_wm_icons(s, entries[0][0]) if entries else {}
    check(icons.get((32, 32)) == program_icon(),
          f"its 32 x 32 _NET_WM_ICON is the program's icon pixel for pixel (sizes {sorted(icons)})")
    focus = s.probe_run("focus", timeout=60)
    check(focus.get("focus") == ["device-list"] and focus.get("selected") == ["0"],
          f"at start-up the focus is in the device list, item 0 selected: {focus.get('focus')}, "
          f"{focus.get('selected')}")
    app, window = bench_windows(s)
    if not check(app is not None and window is not None, f"the bench's two X windows are managed: {app}, {window}"):
        return
    # With IceWM's defaults the bench starts without the X input focus and with a second, urgent task-bar
    # button for the form (docs/window.md, "Outside the window"; desktop-focused checks the setting that
    # mends it).
    log(f"IceWM's defaults at start-up: X focus {x_focus(s)}, _NET_ACTIVE_WINDOW {active_window(s)}, "
        f"DEMANDS_ATTENTION on {demanding_attention(s, (app, window))}, {len(s.task_bar_buttons())} task-bar "
        f"button(s)")
    # The keys go where X sends them, to the window with the input focus: it is set on the bench's X
    # window, as a click on it would.
    s.xdotool("windowfocus", "--sync", window)
    time.sleep(0.5)
    target = device_of(s.items(), "bench2")
    keys = ["Down"] * target + ["Up", "Down"]
    picked = []
    for key in keys:
        s.xdotool("key", key)
        time.sleep(0.4)
        picked.append(selected(s))
    check(picked == list(range(1, target + 1)) + [target - 1, target],
          f"real key presses {keys} move the selection: {picked}")
    buttons = s.task_bar_buttons()
    check(len(buttons) == 1, f"once the bench has the focus, the task bar has one button: {buttons}")
    # Another X program takes the focus; a click on the task-bar button brings the bench back, and the
    # keys reach the device list again.
    xev = s.spawn("xev", ["xev", "-geometry", "200x120+700+40"])
    other = wait_for("another X program's window", lambda: other_window(s), 20, 0.2)
    s.xdotool("windowfocus", "--sync", other)
    time.sleep(0.5)
    away = s.probe_run("focus", timeout=60).get("focus")
    check(x_focus(s) == other and away == ["none"],
          f"another X window has the focus (X focus {x_focus(s)}), the bench none: {away}")
    if buttons:
        bx, by, bw, bh = buttons[0]
        s.click_screen(bx + bw // 2, by + bh // 2)
        time.sleep(0.5)
    back = s.probe_run("focus", timeout=60).get("focus")
    check(x_focus(s) == window and back == ["device-list"],
          f"after a click on the task-bar button the X focus is the bench's ({x_focus(s)}), in the device list: "
          f"{back}")
    again = []
    for key in ("Up", "Down"):
        s.xdotool("key", key)
        time.sleep(0.4)
        again.append(selected(s))
    check(again == [target - 1, target], f"real key presses Up, Down move the selection again: {again}")
    xev.terminate()  # off the screen (and the task bar) again before the picture below
    xev.wait(timeout=10)
    # IceWM's first word on where it put the window (its synthetic ConfigureNotify) has the client a
    # title bar lower than it is; Wine believes it, and every click would land that much higher. Once
    # the window has been moved, as a person drags it, IceWM and Wine agree, and a real click lands.
    s.xdotool("windowmove", "--sync", window, "300", "150")
    time.sleep(1.0)
    x, y, _, _ = (int(v) for v in s.probe_run("window", "10")["client"][0].split())
    s.origin = (x, y)
    watch = Watch(s)
    s.click_start()
    shown = watch.run(20, until=lambda r: benchscreen.strongest(r.sinsos) == (852, 1477))
    check(shown is not None, "Start records from the device the keys picked: the bars show its digit 9")
    if a.screenshot:
        s.screenshot(a.screenshot, crop_window=False)


# IceWM 3.3.1 answers Wine's focus model (WM_HINTS input False, WM_TAKE_FOCUS) with a WM_TAKE_FOCUS that
# carries its last event time, older than its own focus change, so the X server ignores the focus Wine
# sets with it. With this window option IceWM sets the focus itself.
FOCUS_WINOPTIONS = "dtmfbench.exe.ignoreNoFocusHint: 1\n"


def case_desktop_focused(check, s, a):
    """IceWM told to focus the bench itself (FOCUS_WINOPTIONS): the bench starts with the X input focus
    and one task-bar button, and the first real key press reaches the device list."""
    s.start_bench()
    wait_for("the task bar to list the bench", lambda: task_bar_entries(s) or None, 20, 0.2)
    app, window = bench_windows(s)
    if not check(app is not None and window is not None, f"the bench's two X windows are managed: {app}, {window}"):
        return
    time.sleep(1.0)  # IceWM's task bar follows the windows' states
    check(x_focus(s) == window and active_window(s) == window,
          f"at start-up the X focus (_NET_ACTIVE_WINDOW {active_window(s)}, focus {x_focus(s)}) is the form's "
          f"{window}")
    urgent = demanding_attention(s, (app, window))
    buttons = s.task_bar_buttons()
    check(not urgent and len(buttons) == 1,
          f"one task-bar button and no window demanding attention: {buttons}, {urgent}")
    s.xdotool("key", "Down")
    time.sleep(0.4)
    check(selected(s) == 1, "the first real key press, Down, moves the device list's selection to item 1")


CASES = {
    "startup": (case_startup, {}),
    "digits": (case_digits, {}),
    "stop": (case_stop, {}),
    "device-change": (case_device_change, {"sinks": ("bench", "bench2")}),
    "close": (case_close, {}),
    "no-server": (case_no_server, {"pulse": False}),
    "server-restart": (case_server_restart, {}),
    "default-source": (case_default_source, {"sinks": ("bench", "bench2")}),
    "source-removed": (case_source_removed, {"sinks": ("bench", "bench2")}),
    "soak": (case_soak, {}),
    # A desktop of its own: no Wine virtual desktop, a window manager instead, in a prefix of its own.
    "desktop": (case_desktop, {"sinks": ("bench", "bench2"), "desktop": False, "wm": "icewm"}),
    "desktop-focused": (case_desktop_focused,
                        {"desktop": False, "wm": "icewm", "wm_files": {"winoptions": FOCUS_WINOPTIONS}}),
}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("case", choices=sorted(CASES))
    p.add_argument("--exe", required=True)
    p.add_argument("--probe", required=True)
    p.add_argument("--prefix", required=True)
    p.add_argument("--arch", required=True, choices=("win32", "win64"))
    p.add_argument("--analyse", default=os.environ.get("DTMF_ANALYSE"))
    p.add_argument("--seconds", type=float, default=120, help="how long the soak records")
    p.add_argument("--keep", help="copy the session's folder (logs, sounds) here at the end")
    p.add_argument("--screenshot", help="the desktop case: a picture of the whole screen, for people")
    a = p.parse_args()
    fn, opts = CASES[a.case]
    check = Checks(a.case)
    if a.case in ("digits", "soak") and not (a.analyse and os.path.exists(a.analyse)):
        # The test runner builds it first (the e2e_native_analyser fixture).
        check(False, f"the native analyser {a.analyse} is missing")
        return 1
    t = time.monotonic()
    try:
        # A prefix without the virtual desktop is one of its own.
        prefix = a.prefix if opts.get("desktop", True) else a.prefix + "-desktop"
        with Session(a.exe, a.probe, prefix, a.arch, a.case, keep=a.keep, **opts) as s:
            check.session = s
            try:
                fn(check, s, a)
            except Failure as e:
                check(False, str(e))
    except Failure as e:
        check(False, str(e))
    except Terminated as e:
        log(f"{a.case}: stopped by {e}; everything it started is stopped")
        return 1
    log(f"{a.case}: {len(check.failures)} failed check(s), {time.monotonic() - t:.0f} s")
    return 1 if check.failures else 0


if __name__ == "__main__":
    sys.exit(main())
