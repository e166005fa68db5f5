"""One end-to-end session: a private Xvfb, a private PulseAudio, the bench under Wine, and the input and
screen reading that a person's use of the window comes down to.

Everything a session starts runs with a marker in its environment (DTMF_E2E_RUN), and the session ends
by stopping what it started and then looking through /proc for anything that still carries the marker:
such a process is a fault of the session (or of the bench), is reported and is killed.
"""
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid

import benchscreen

LOADERS = {"win64": "/usr/lib/wine/wine64", "win32": "/usr/lib/wine/wine"}
CONVERT = "/usr/bin/convert"  # the real ImageMagick, whatever stands first on PATH
DESKTOP = "bench"  # a Wine virtual desktop: it gives the bench its title bar and close button
SCREEN = (1024, 768)


class Failure(Exception):
    pass


class Terminated(Exception):
    pass


def _on_signal(signum, _frame):
    raise Terminated(f"signal {signum}")


def log(*parts):
    print(*parts, flush=True)


def wait_for(what, test, seconds, step=0.05):
    """Polls test() until it returns something true; fails with what after seconds."""
    end = time.monotonic() + seconds
    while True:
        result = test()
        if result:
            return result
        if time.monotonic() > end:
            raise Failure(f"timed out after {seconds:g} s waiting for {what}")
        time.sleep(step)


class Session:
    def __init__(self, exe, probe, prefix, arch, name, pulse=True, sinks=("bench",), keep=None, desktop=True,
                 wm=None, wm_files=None):
        self.exe, self.probe, self.prefix, self.arch = exe, probe, os.path.abspath(prefix), arch
        self.name, self.want_pulse, self.sinks, self.keep = name, pulse, sinks, keep
        self.loader, self.desktop, self.wm = LOADERS[arch], desktop, wm
        self.wm_files = wm_files or {}  # IceWM's configuration files ({"winoptions": text}), else its defaults
        self.marker = f"{name}-{uuid.uuid4().hex[:12]}"
        self.dir = tempfile.mkdtemp(prefix=f"dtmf-e2e-{name}-")
        self.procs = []  # (what, Popen), stopped in reverse order
        self.bench = None
        self.grabber = None
        self.colours = {}
        self.origin = None
        self.lock = None
        self.env = dict(os.environ)
        for k in ("DISPLAY", "PULSE_SERVER", "WAYLAND_DISPLAY"):
            self.env.pop(k, None)
        runtime = os.path.join(self.dir, "runtime")
        os.makedirs(runtime, mode=0o700)
        client_conf = os.path.join(self.dir, "client.conf")
        with open(client_conf, "w") as f:
            f.write("autospawn = no\n")  # a client must never start a server of its own here
        self.env.update({
            "DTMF_E2E_RUN": self.marker, "XDG_RUNTIME_DIR": runtime, "PULSE_CLIENTCONFIG": client_conf,
            "PULSE_SERVER": f"unix:{self.dir}/pulse-socket", "WINEPREFIX": self.prefix,
            "WINELOADER": self.loader, "WINEDEBUG": os.environ.get("WINEDEBUG", "-all"),
            # Keep Wine from offering to download Mono and Gecko: nothing is fetched here.
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        if arch == "win64":
            self.env["WINEARCH"] = "win64"

    # --- life cycle -------------------------------------------------------------------------------

    def __enter__(self):
        for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(s, _on_signal)
        try:
            self._hold_prefix()
            self._start_x()
            if self.wm:
                self._start_wm()
            # The prefix first: making it takes longer than PulseAudio waits for a first client.
            self._make_prefix()
            if self.want_pulse:
                self.start_pulse()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, kind, value, tb):
        leftovers = self.stop_all()
        if self.keep and os.path.isdir(self.dir):
            shutil.copytree(self.dir, self.keep, dirs_exist_ok=True,
                            ignore=shutil.ignore_patterns("runtime", "pulse-socket"))
        shutil.rmtree(self.dir, ignore_errors=True)
        if leftovers and kind is None:
            raise Failure("left running after the session: " + "; ".join(leftovers))
        return False

    def spawn(self, what, argv, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(argv, env=kw.pop("env", self.env), start_new_session=True, **kw)
        self.procs.append((what, p))
        return p

    def _hold_prefix(self):
        # One session a prefix at a time: a session's end stops the prefix's wineserver.
        os.makedirs(os.path.dirname(self.prefix), exist_ok=True)
        self.lock = open(self.prefix + ".lock", "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)

    def _start_x(self):
        r, w = os.pipe()
        p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                              "-nolisten", "tcp"], env=self.env, pass_fds=(w,), start_new_session=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(("Xvfb", p))
        os.close(w)
        number = b""
        end = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise Failure("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.grabber = benchscreen.Grabber(self.env["DISPLAY"])

    def _start_wm(self):
        """A window manager with a task bar on the session's display, as on a user's desktop."""
        home = os.path.join(self.dir, "wm-home")
        os.makedirs(os.path.join(home, ".icewm"), exist_ok=True)
        for name, text in self.wm_files.items():
            with open(os.path.join(home, ".icewm", name), "w") as f:
                f.write(text)
        self.spawn(self.wm, [self.wm], env=dict(self.env, HOME=home))

        def running():
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            return "window id" in r.stdout

        wait_for(f"{self.wm} to manage the display", running, 20, 0.1)

    def xprop(self, *args):
        r = subprocess.run(["xprop", *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True, timeout=30)
        return r.stdout

    def start_pulse(self):
        """The sound server with the session's sinks and defaults; again after kill_pulse, on the same socket."""
        sock = f"{self.dir}/pulse-socket"
        home = os.path.join(self.dir, "home")
        os.makedirs(home, exist_ok=True)
        # Should this session be killed outright, the server still ends by itself a minute later.
        argv = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=60", "--use-pid-file=no",
                "--realtime=no", "--high-priority=no", f"--log-target=file:{self.dir}/pulse.log",
                f"--load=module-native-protocol-unix auth-anonymous=1 socket={sock}"]
        for s in self.sinks:
            # Each null sink's monitor is a capture source of its own.
            argv.append(f"--load=module-null-sink sink_name={s} rate=48000 channels=1 "
                        f"sink_properties=device.description={s}")
        self.spawn("PulseAudio", argv, env=dict(self.env, HOME=home))
        wait_for("PulseAudio to answer", lambda: self.pactl("info", check=False) == 0, 20, 0.1)
        self.pactl("set-default-sink", self.sinks[0])
        self.pactl("set-default-source", f"{self.sinks[0]}.monitor")

    def kill_pulse(self):
        """Kills the sound server outright, as a crash would: no client hears of it beforehand."""
        for what, p in self.procs:
            if what == "PulseAudio" and p.poll() is None:
                p.kill()
                p.wait(timeout=10)
        self.procs = [(w, p) for w, p in self.procs if p.poll() is None]

    def pactl(self, *args, check=True):
        r = subprocess.run(["pactl", *args], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if check and r.returncode != 0:
            raise Failure(f"pactl {' '.join(args)} failed")
        return r.returncode

    def wine(self, *args, timeout=120, capture=True):
        return subprocess.run([self.loader, *args], env=self.env, timeout=timeout, start_new_session=True,
                              stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, text=True)

    def _make_prefix(self):
        ready = os.path.join(self.prefix, ".dtmf-e2e-ready")
        if os.path.exists(ready):
            return
        log(f"making the Wine prefix {self.prefix} (first run only)")
        self.wine("wineboot", "-i", timeout=300, capture=False)
        fonts = os.path.join(self.prefix, "drive_c", "windows", "Fonts")
        os.makedirs(fonts, exist_ok=True)
        # Debian's prefix starts without Wine's own fonts; the window's "MS Sans Serif" is among them.
        for f in os.listdir("/usr/share/wine/fonts"):
            shutil.copy(os.path.join("/usr/share/wine/fonts", f), fonts)
        # Every program of this prefix opens on one virtual desktop, where Wine draws the frame and title bar
        # with its close button (there is no window manager) and the probe finds the bench's windows.
        # Sound goes through Wine's PulseAudio driver only, so that "no server" means no device at all.
        keys = [("HKCU\\Software\\Wine\\Drivers", "Audio", "pulse")]
        if self.desktop:
            keys += [("HKCU\\Software\\Wine\\Explorer", "Desktop", DESKTOP),
                     ("HKCU\\Software\\Wine\\Explorer\\Desktops", DESKTOP, f"{SCREEN[0]}x{SCREEN[1]}")]
        for key, name, value in keys:
            self.wine("reg", "add", key, "/v", name, "/d", value, "/f", capture=False)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=120)
        open(ready, "w").close()

    def stop_all(self):
        """Stops everything this session started; returns what had to be killed after that."""
        if self.grabber:
            self.grabber.close()
            self.grabber = None
        procs = list(reversed(self.procs))
        self.procs = []
        # Wine's processes first, through its server, then the players, sound server and X server.
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        for _, p in procs:
            if p.poll() is None:
                p.terminate()
        for _, p in procs:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        leftovers = []
        for pid, cmd in marked_processes(self.marker):
            leftovers.append(f"{pid} {cmd}")
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.lock:
            self.lock.close()
            self.lock = None
        return leftovers

    # --- the bench --------------------------------------------------------------------------------

    def start_bench(self, seconds=120):
        """Starts the bench and waits for its window; returns the seconds that took."""
        t0 = time.monotonic()
        self.bench = self.spawn("bench", [self.loader, self.exe])
        info = self.probe_run("window", str(seconds), timeout=seconds + 60)
        if "client" not in info:
            raise Failure("the window \" Test\" did not appear")
        took = time.monotonic() - t0
        x, y, w, h = (int(v) for v in info["client"][0].split())
        self.origin, self.client_size = (x, y), (w, h)
        self.info = info
        self.colours = {k.split()[0]: tuple(int(v) for v in k.split()[1:]) for k in info.get("colour", [])}
        # Painted once the panel shows its face colour and the picture stops changing.
        face = self.colours["btnface"]
        last = [None]

        def settled():
            f = self.frame()
            same = f.data == last[0] and f.px(2, 220) == face
            last[0] = f.data
            return same

        wait_for("the window to be painted", settled, 30, 0.3)
        return took

    def probe_run(self, *args, timeout=120):
        r = self.wine(self.probe, *args, timeout=timeout)
        info = {}
        for line in r.stdout.splitlines():
            key, _, rest = line.partition(" ")
            info.setdefault(key, []).append(rest)
        info["status"] = r.returncode
        return info

    def items(self):
        return [i.split(" ", 1)[1] if " " in i else "" for i in self.probe_run("window", "10").get("item", [])]

    def bench_running(self):
        return self.bench is not None and self.bench.poll() is None

    # --- input --------------------------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=30)

    def click_screen(self, x, y):
        self.xdotool("mousemove", str(x), str(y), "click", "1")
        # Move away, so that no hover look stays on a control in the next pictures.
        self.xdotool("mousemove", "2", "2")

    def click(self, x, y):
        """A click at client coordinates."""
        self.click_screen(self.origin[0] + x, self.origin[1] + y)

    def click_start(self):
        l, t, r, b = benchscreen.START
        self.click((l + r) // 2, (t + b) // 2)

    def pick_device(self, index):
        """Opens the device list with its arrow and clicks item index."""
        l, t, r, b = benchscreen.COMBO
        self.click(r - 8, (t + b) // 2)
        # The dropped list lies under the field; its items come at the field's item height.
        box = wait_for("the dropped device list", lambda: self._dropped_list(), 10, 0.1)
        top, height = box
        self.click_screen(self.origin[0] + (l + r) // 2, top + height * index + height // 2)

    def _dropped_list(self):
        info = self.probe_run("dropped", timeout=60)
        if "dropped" not in info:
            return None
        top, height = (int(v) for v in info["dropped"][0].split())
        return top, height

    def task_bar_buttons(self):
        """IceWM's task-bar buttons on show, left to right, as (x, y, width, height) on the screen: the
        mapped windows inside its "TaskPane"."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=30).stdout.splitlines()
        buttons, depth, child = [], None, None
        for line in tree:
            indent = len(line) - len(line.lstrip())
            if '"TaskPane"' in line:
                depth = indent
            elif depth is not None and "0x" in line:
                if indent <= depth:
                    break
                child = child or indent
                if indent != child:
                    continue
                # "0x400119 (has no name): ()  206x25+206+0  +445+743": the size, then the screen place.
                size, place = line.split()[-2:]
                w, h = (int(v) for v in size.split("+")[0].split("x"))
                x, y = (int(v) for v in place.lstrip("+").split("+"))
                # IceWM keeps the button of a window it no longer lists, unmapped.
                state = subprocess.run(["xwininfo", "-id", line.split()[0]], env=self.env, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL, text=True, timeout=30).stdout
                if "IsViewable" in state:
                    buttons.append((x, y, w, h))
        return sorted(buttons)

    def click_close(self):
        x, y = (int(v) for v in self.info["close"][0].split())
        self.click_screen(x, y)

    # --- sound ----------------------------------------------------------------------------------------

    def play(self, wav, sink=None):
        return self.spawn("paplay", ["paplay", f"--device={sink or self.sinks[0]}", wav])

    def play_looped(self, samples, sink=None):
        """Plays 48000 Hz mono 16-bit samples over and over, without a gap, until the session ends; the
        server's pace holds the writer back, so any length of sound costs the memory of one loop."""
        p = self.spawn("pacat", ["pacat", "--playback", f"--device={sink or self.sinks[0]}", "--raw",
                                 "--format=s16le", "--rate=48000", "--channels=1"], stdin=subprocess.PIPE)
        data = samples.tobytes()

        def feed():
            try:
                while True:
                    p.stdin.write(data)
            except (OSError, ValueError):
                pass  # the player has gone

        threading.Thread(target=feed, daemon=True).start()
        return p

    # --- screen ---------------------------------------------------------------------------------------

    def frame(self):
        t = time.monotonic()
        x, y = self.origin
        data = self.grabber.grab(x, y, benchscreen.CLIENT_W, benchscreen.CLIENT_H)
        return benchscreen.Frame(data, time=t)

    def steady_frame(self):
        """A picture that two grabs a few milliseconds apart agree on: the bench paints its bars one
        block after another, and a grab in the middle of that would show half of each buffer."""
        last = self.frame()
        for _ in range(50):
            time.sleep(0.004)
            f = self.frame()
            if f.data == last.data:
                return f
            last = f
        raise Failure("the window never held still for 4 ms")

    def reading(self):
        return benchscreen.read(self.steady_frame(), self.colours)

    def screenshot(self, path, crop_window=True):
        """A picture for people: the window with its frame, or the whole screen."""
        args = ["import", "-window", "root"]
        if crop_window:
            fx, fy, fw, fh = (int(v) for v in self.info["frame"][0].split())
            args += ["-crop", f"{fw}x{fh}+{fx}+{fy}", "+repage"]
        subprocess.run(args + [path], env=self.env, check=True, timeout=60)


TICK = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def thread_ticks(pids):
    """CPU ticks per thread (by its name and id) of the given processes."""
    out = {}
    for pid in pids:
        for tid in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    name = f.read().strip()
                out[f"{name}#{tid}"] = cpu_ticks(f"{pid}/task/{tid}")
            except OSError:
                pass
    return out


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise Failure(f"process {pid} has no resident size")


def find(marker, word):
    """The processes of a session whose command line has word in it."""
    return [pid for pid, cmd in marked_processes(marker) if word in cmd]


def marked_processes(marker):
    found = []
    needle = f"DTMF_E2E_RUN={marker}".encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                if needle not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue  # a zombie runs nothing; its parent reaps it
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        found.append((int(pid), cmd))
    return found


class Watch:
    """What the window showed over a stretch of time: each picture that differed from the one before,
    with the times it was first and last seen."""

    def __init__(self, session):
        self.session, self.seen = session, []  # [reading, first, last]

    def poll(self):
        r = self.session.reading()
        if self.seen and self.seen[-1][0] == r:
            self.seen[-1][2] = r.time
        else:
            self.seen.append([r, r.time, r.time])
        return r

    def run(self, seconds, until=None, step=0.02):
        """Polls for seconds, or until until(reading) is true; returns that reading or None."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            r = self.poll()
            if until is not None and until(r):
                return r
            time.sleep(step)
        return None

    def between(self, t0, t1):
        """The pictures seen at some moment within [t0, t1]."""
        return [r for r, first, last in self.seen if last >= t0 and first <= t1]
