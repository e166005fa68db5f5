#!/usr/bin/python3
"""The analyser decoding live from a private PulseAudio, as docs/analyser.md shows it: a digit file played into a
null sink, recorded from its monitor with parec, piped into dtmfbench-analyse --receiver --digits --raw 8000 -
while it plays. Each digit's row must come within 60 ms of the end of its tone as it was played, while the
input is still open; each latency is printed.
  live.py --analyse PATH
Exits 0 when every check held, 1 otherwise. Everything it starts (PulseAudio, parec, paplay, the analyser)
carries a marker in its environment and is stopped on the way out, also on failure.
"""
import argparse
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid
import wave

RATE = 8000
KEYS = {'1': (697, 1209), '5': (770, 1336), '9': (852, 1477), '0': (941, 1336), '#': (941, 1477),
        'A': (697, 1633), '4': (770, 1209), 'D': (941, 1633)}
DIGITS = '159#0A4D'
LEAD_S, TONE_S, PAUSE_S = 0.6, 0.07, 0.35
LIMIT_S = 0.060


class Failure(Exception):
    pass


def log(*parts):
    print(*parts, flush=True)


def write_digits(path):
    """The digits at -10 dBm0 a tone; returns each tone's end in seconds from the file's start."""
    a = 32768 * 10 ** ((-10 - 3.14) / 20)
    samples, ends = [0] * int(LEAD_S * RATE), []
    for d in DIGITS:
        lo, hi = KEYS[d]
        samples += [int(round(a * (math.sin(2 * math.pi * lo * i / RATE) + math.sin(2 * math.pi * hi * i / RATE))))
                    for i in range(int(TONE_S * RATE))]
        ends.append(len(samples) / RATE)
        samples += [0] * int(PAUSE_S * RATE)
    samples += [0] * int(0.5 * RATE)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack('<%dh' % len(samples), *samples))
    return ends


def marked(marker):
    """The processes whose environment carries the marker."""
    found = []
    for pid in os.listdir('/proc'):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open(f'/proc/{pid}/environ', 'rb') as f:
                if f'DTMF_E2E_RUN={marker}'.encode() in f.read().split(b'\0'):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--analyse', required=True)
    args = ap.parse_args()
    for tool in ('pulseaudio', 'pactl', 'parec', 'paplay'):
        if shutil.which(tool) is None:
            log(f'FAIL: {tool} is not installed (make deps installs it)')
            return 1
    marker = f'live-{uuid.uuid4().hex[:12]}'
    work = tempfile.mkdtemp(prefix='dtmf-e2e-live-')
    runtime = os.path.join(work, 'runtime')
    os.makedirs(runtime, mode=0o700)
    with open(os.path.join(work, 'client.conf'), 'w') as f:
        f.write('autospawn = no\n')  # a client must never start a server of its own here
    sock = os.path.join(work, 'pulse-socket')
    env = dict(os.environ, DTMF_E2E_RUN=marker, XDG_RUNTIME_DIR=runtime, HOME=work,
               PULSE_CLIENTCONFIG=os.path.join(work, 'client.conf'), PULSE_SERVER=f'unix:{sock}')
    procs = []
    failures = []

    def check(ok, what):
        log(('ok: ' if ok else 'FAIL: ') + what)
        if not ok:
            failures.append(what)

    def spawn(argv, **kw):
        p = subprocess.Popen(argv, env=env, start_new_session=True, **kw)
        procs.append(p)
        return p

    def on_signal(signum, _frame):
        raise Failure(f'signal {signum}')

    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, on_signal)
    try:
        spawn(['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=60', '--use-pid-file=no', '--realtime=no',
               '--high-priority=no', f'--log-target=file:{work}/pulse.log',
               f'--load=module-native-protocol-unix auth-anonymous=1 socket={sock}',
               '--load=module-null-sink sink_name=live rate=48000 channels=1'],
              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while subprocess.run(['pactl', 'info'], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode != 0:
            if time.monotonic() > deadline:
                raise Failure('PulseAudio did not answer within 20 s')
            time.sleep(0.1)
        subprocess.run(['pactl', 'set-default-source', 'live.monitor'], env=env, check=True)
        path = os.path.join(work, 'digits.wav')
        ends = write_digits(path)

        # The pipeline of docs/analyser.md, with this script between parec and the analyser to see when each
        # piece of the recording came.
        analyser = spawn([args.analyse, '--receiver', '--digits', '--raw', str(RATE), '-'], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        parec = spawn(['parec', '--raw', '--format=s16le', f'--rate={RATE}', '--channels=1', '--latency-msec=10'],
                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        recorded, arrivals, rows = bytearray(), [], []
        input_open = threading.Event()
        input_open.set()

        def feed():
            fd = parec.stdout.fileno()
            while True:
                chunk = os.read(fd, 4096)
                if not chunk:
                    break
                arrivals.append((time.monotonic(), len(recorded) + len(chunk)))
                recorded.extend(chunk)
                try:
                    analyser.stdin.write(chunk)
                    analyser.stdin.flush()
                except OSError:
                    break

        def read_rows():
            for line in analyser.stdout:
                rows.append((time.monotonic(), line.decode().strip(), input_open.is_set()))

        threads = [threading.Thread(target=feed, daemon=True), threading.Thread(target=read_rows, daemon=True)]
        for t in threads:
            t.start()
        time.sleep(0.5)
        player = spawn(['paplay', '--device=live', path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        player.wait(timeout=30)
        time.sleep(0.5)
        input_open.clear()
        # The input closes only now: the rows above came while it was open.
        parec.terminate()
        parec.wait(timeout=10)
        threads[0].join(timeout=10)
        analyser.stdin.close()
        analyser.wait(timeout=30)
        threads[1].join(timeout=10)
        err = analyser.stderr.read().decode()
        check(analyser.returncode == 0 and err == '', f'the analyser ended with status {analyser.returncode}'
              + (f': {err.strip()}' if err else ''))

        # Where the file starts in the recording: its first tone's onset, against the file's.
        samples = struct.unpack('<%dh' % (len(recorded) // 2), bytes(recorded[:len(recorded) // 2 * 2]))
        onset = next((i for i, v in enumerate(samples) if abs(v) > 2000), None)
        if onset is None:
            raise Failure('nothing of the file was recorded')
        offset = onset / RATE - LEAD_S
        # The recording's clock: a sample n left the sink at origin + n / RATE; the least delayed piece
        # says when the recording began.
        origin = min(t - n / 2 / RATE for t, n in arrivals)
        read = [r for r in rows if r[1].startswith('sinsos,')]
        check(''.join(r[1].split(',')[1] for r in read) == DIGITS,
              f"SinSos read {''.join(r[1].split(',')[1] for r in read)!r} of {DIGITS!r}")
        for d, end in zip(DIGITS, ends):
            played = origin + end + offset  # when the tone's end left the sink
            match = [r for r in read if r[1].split(',')[1] == d and abs(float(r[1].split(',')[3]) - (end + offset)) < 0.05]
            if not match:
                check(False, f'no row for {d}, whose tone ended at {end + offset:.3f} s of the recording')
                continue
            t, line, open_then = match[0]
            latency = t - played
            log(f'digit {d}: tone ended at {end + offset:.3f} s, row after {latency * 1000:.1f} ms: {line}')
            check(open_then, f'{d} came while the input was open')
            check(latency < LIMIT_S, f'{d} within {LIMIT_S * 1000:.0f} ms of its tone\'s end ({latency * 1000:.1f} ms)')
    except (Failure, subprocess.SubprocessError, OSError) as e:
        failures.append(str(e))
        log(f'FAIL: {e}')
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
        for p in reversed(procs):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        left = marked(marker)
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if left:
            failures.append(f'left running: {left}')
            log(f'FAIL: left running after the case: {left}')
        shutil.rmtree(work, ignore_errors=True)
    log('live: ' + ('all checks held' if not failures else f'{len(failures)} failed'))
    return 0 if not failures else 1


if __name__ == '__main__':
    sys.exit(main())
