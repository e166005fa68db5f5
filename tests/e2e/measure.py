#!/usr/bin/python3
"""Measures the bench under Wine, for docs/window.md (not a test: it prints figures and asserts nothing).
  measure.py --exe BENCH.exe --probe PROBE.exe --prefix-dir DIR --arch win64|win32 [--recorder REC.exe]
             [--cpu-s 30] [--buffers-s 60] [--skip-start-up] [--skip-buffers]
- start-up: from starting the exe (prefix already made) to its window mapped and painted, as `make run`
  starts it (no virtual desktop), five times;
- CPU: the bench's Wine process's user + system time over --cpu-s seconds of recording a DTMF digit, as a
  share of one core, with the wineserver's and PulseAudio's beside it; with --recorder, the same for a bare
  recorder (the bench's capture alone, nothing analysed or painted) over the same seconds of the same sound
  in the same kind of session, and the bench's CPU as a ratio to it;
- buffers: every MM_WIM_DATA that winmm posts to the window, counted from Wine's own trace
  (WINEDEBUG=+timestamp,+winmm,+driver: one DriverCallback line with message 03C0 per buffer) between
  waveInStart and waveInReset, against the recorded time and the sound played meanwhile.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchaudio  # noqa: E402
import benchscreen  # noqa: E402
from benchsession import TICK, Session, cpu_ticks, find, log, thread_ticks, wait_for  # noqa: E402


def start_up(a):
    times = []
    with Session(a.exe, a.probe, os.path.join(a.prefix_dir, "measure-plain-prefix"), a.arch, "start-up",
                 desktop=False) as s:
        for _ in range(5):
            t0 = time.monotonic()
            bench = s.spawn("bench", [s.loader, s.exe])

            def painted():
                r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^ Test$"], env=s.env,
                                   stdout=subprocess.PIPE, text=True)
                for wid in r.stdout.split():
                    g = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=s.env,
                                       stdout=subprocess.PIPE, text=True).stdout
                    v = dict(line.split("=") for line in g.split())
                    x, y, w, h = int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])
                    if w < benchscreen.CLIENT_W or h < benchscreen.CLIENT_H:
                        continue
                    # The bottom-left corner of the client area is panel: painted once it has its face colour.
                    px = s.grabber.grab(x + 2, y + h - 3, 1, 1)
                    if tuple(px) == s.colours.get("btnface", (245, 245, 245)):
                        return True
                return False

            wait_for("the window", painted, 120, 0.02)
            times.append(time.monotonic() - t0)
            subprocess.run(["wineserver", "-k"], env=s.env)
            bench.wait(timeout=30)
            subprocess.run(["wineserver", "-w"], env=s.env)
    return times


def recording(a, seconds, trace):
    """Records a steady digit for seconds; returns CPU shares or buffer counts."""
    with Session(a.exe, a.probe, os.path.join(a.prefix_dir, "e2e-prefix"), a.arch, "measure") as s:
        wav = os.path.join(s.dir, "five.wav")
        benchaudio.render([benchaudio.Segment("5", benchaudio.digit_tones("5"), -3, seconds + 15)], wav, 0.2, 0)
        log_path = os.path.join(s.dir, "trace.log")
        if trace:
            # Only the bench traces: the probe's own calls would mix in.
            s.env["WINEDEBUG"] = "+timestamp,+winmm,+driver"
            s.bench = s.spawn("bench", [s.loader, s.exe], stderr=open(log_path, "w"))
            s.env["WINEDEBUG"] = "-all"
            info = s.probe_run("window", "60")
            x, y, _, _ = (int(v) for v in info["client"][0].split())
            s.origin, s.info = (x, y), info
        else:
            s.start_bench()
        s.play(wav)
        bench = find(s.marker, "dtmfbench.exe")
        # Idle first, for comparison: the window up, nothing recorded.
        idle0, t0 = sum(cpu_ticks(p) for p in bench), time.monotonic()
        time.sleep(10)
        idle = (sum(cpu_ticks(p) for p in bench) - idle0) / TICK / (time.monotonic() - t0) * 100
        s.click_start()
        time.sleep(3.0)  # past the start: the steady state
        result = cpu_while_recording(s, bench, seconds)
        s.click_start()
        time.sleep(1.5)
        result["idle"] = idle
        if trace:
            result["trace"] = open(log_path).read()
    return result


def cpu_while_recording(s, recorder, seconds, name="bench"):
    """CPU shares of one core over seconds: the recorder's Wine process, the wineserver and PulseAudio,
    and the recorder's threads."""
    server = find(s.marker, "wineserver")
    pulse = find(s.marker, "pulseaudio")
    before = {p: cpu_ticks(p) for p in recorder + server + pulse}
    threads0 = thread_ticks(recorder)
    t0 = time.monotonic()
    time.sleep(seconds)
    took = time.monotonic() - t0
    after = {p: cpu_ticks(p) for p in before}
    threads = {k: (v - threads0.get(k, 0)) / TICK / took * 100 for k, v in thread_ticks(recorder).items()}
    share = {what: sum(after[p] - before[p] for p in pids) / TICK / took * 100
             for what, pids in ((name, recorder), ("wineserver", server), ("pulseaudio", pulse))}
    return {"cpu": share, "seconds": took, "threads": threads}


def bare_recording(a, seconds):
    """The same seconds of the same sound in the same kind of session, recorded by the bare recorder:
    what Wine's sound path costs with nothing analysed or painted."""
    with Session(a.exe, a.probe, os.path.join(a.prefix_dir, "e2e-prefix"), a.arch, "measure-bare") as s:
        wav = os.path.join(s.dir, "five.wav")
        benchaudio.render([benchaudio.Segment("5", benchaudio.digit_tones("5"), -3, seconds + 15)], wav, 0.2, 0)
        s.play(wav)
        # It ends by itself after the measured time (and any start-up Wine takes), as the bench stops.
        limit = seconds + 40
        rec = s.spawn("recorder", [s.loader, a.recorder, str(limit)], stdout=subprocess.PIPE, text=True)
        t_start = time.monotonic()

        def streams():
            r = subprocess.run(["pactl", "list", "short", "source-outputs"], env=s.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
            return len(r.stdout.splitlines()) >= 2

        # Its two streams on the server: the device is open and started, as after the bench's click.
        wait_for("the recorder's two streams", streams, 60, 0.05)
        time.sleep(3.0)  # past the start: the steady state, as for the bench
        result = cpu_while_recording(s, find(s.marker, os.path.basename(a.recorder)), seconds, "recorder")
        out, _ = rec.communicate(timeout=limit + 30 - (time.monotonic() - t_start))
        result["status"], result["out"] = rec.returncode, out.strip()
    return result


def count_buffers(trace):
    """MM_WIM_DATA posts between waveInStart and the first waveInReset, with their times."""
    start = reset = None
    posts = []
    for line in trace.splitlines():
        m = re.match(r"\s*(\d+\.\d+):", line)
        if not m:
            continue
        t = float(m.group(1))
        if "waveInStart" in line and start is None:
            start = t
        elif "waveInReset" in line and start is not None and reset is None:
            reset = t
        elif "DriverCallback (" in line and ", 03C0," in line and start is not None and reset is None:
            posts.append(t)
    return start, reset, posts


def busy_threads(r):
    return ", ".join(f"{k} {v:.2f}%" for k, v in sorted(r["threads"].items(), key=lambda kv: -kv[1]) if v > 0)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--exe", required=True)
    p.add_argument("--probe", required=True)
    p.add_argument("--prefix-dir", required=True)
    p.add_argument("--arch", required=True)
    p.add_argument("--recorder", help="the bare recorder (e2e_bare_recorder.exe), measured beside the bench")
    p.add_argument("--cpu-s", type=float, default=30)
    p.add_argument("--buffers-s", type=float, default=60)
    p.add_argument("--skip-start-up", action="store_true")
    p.add_argument("--skip-buffers", action="store_true")
    a = p.parse_args()
    log(subprocess.run(["sh", "-c", "lscpu | grep 'Model name'; nproc"], stdout=subprocess.PIPE,
                       text=True).stdout.strip())
    if not a.skip_start_up:
        t = start_up(a)
        log(f"start-up to the window painted: {', '.join(f'{v:.2f}' for v in t)} s "
            f"(median {statistics.median(t):.2f} s)")
    r = recording(a, a.cpu_s, trace=False)
    log(f"CPU over {r['seconds']:.1f} s of recording, % of one core: " +
        ", ".join(f"{k} {v:.2f}%" for k, v in r["cpu"].items()) + f"; the bench idle before: {r['idle']:.2f}%")
    log("  the bench's threads while recording: " + busy_threads(r))
    if a.recorder:
        b = bare_recording(a, a.cpu_s)
        log(f"the bare recorder over {b['seconds']:.1f} s, % of one core: " +
            ", ".join(f"{k} {v:.2f}%" for k, v in b["cpu"].items()) +
            f"; it ended with status {b['status']} ({b['out']})")
        log("  the recorder's threads: " + busy_threads(b))
        ratio = r["cpu"]["bench"] / b["cpu"]["recorder"] if b["cpu"]["recorder"] > 0 else float("inf")
        log(f"the bench's CPU over the bare recorder's: {ratio:.2f}; with the wineserver and PulseAudio: "
            f"{sum(r['cpu'].values()) / max(sum(b['cpu'].values()), 1e-9):.2f}")
    if a.skip_buffers:
        return
    r = recording(a, a.buffers_s, trace=True)
    start, reset, posts = count_buffers(r["trace"])
    span = reset - start
    gaps = [b - a_ for a_, b in zip(posts, posts[1:])]
    log(f"buffers: {len(posts)} MM_WIM_DATA between waveInStart and waveInReset, {span:.2f} s apart; "
        f"{span * benchaudio.RATE / benchaudio.BUFFER:.1f} buffers of sound in that time; "
        f"gaps between buffers {min(gaps) * 1000:.0f}..{max(gaps) * 1000:.0f} ms, "
        f"mean {statistics.mean(gaps) * 1000:.1f} ms (a buffer is {benchaudio.BUFFER_S * 1000:.1f} ms)")
    log(f"first buffer {(posts[0] - start) * 1000:.0f} ms after waveInStart, last {(reset - posts[-1]) * 1000:.0f} ms "
        f"before waveInReset; CPU meanwhile (traced): " +
        ", ".join(f"{k} {v:.2f}%" for k, v in r["cpu"].items()))


if __name__ == "__main__":
    main()
