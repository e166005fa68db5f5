#!/usr/bin/python3
"""Measures how far SinSos's runs at --receiver start and end from the bursts' true edges:
the 16 keys at -4 dBm0 with 50/50, 40/53 and 60/60 ms cadences, ten seeds each, through the
analyser's --digits. Not part of make test; run by hand.

usage: timing.py [--analyser PATH]
"""
import csv, os, statistics, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate  # noqa: E402
from measure import DEFAULT_ANALYSER  # noqa: E402

KEYS = '123A456B789C*0#D'


def main():
    exe = sys.argv[sys.argv.index('--analyser') + 1] if '--analyser' in sys.argv else DEFAULT_ANALYSER
    starts, ends, wrong = [], [], 0
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, 'timing.wav')
        for seed in range(10):
            for tone, pause in ((0.05, 0.05), (0.04, 0.053), (0.06, 0.06)):
                generate.write(wav, generate.sequence(seed, tone, pause, low_dbm0=-4, digits=KEYS))
                out = subprocess.run([exe, '--receiver', '--digits', wav], capture_output=True, text=True).stdout
                runs = [r for r in csv.DictReader(out.splitlines()) if r['detector'] == 'sinsos']
                if ''.join(r['digit'] for r in runs) != KEYS:
                    wrong += 1
                    continue
                n_tone, n_pause = int(tone * generate.RATE), int(pause * generate.RATE)
                for i, r in enumerate(runs):
                    start = (n_pause + i * (n_tone + n_pause)) / generate.RATE
                    starts.append(float(r['start_s']) - start)
                    ends.append(float(r['end_s']) - start - n_tone / generate.RATE)
    for name, e in (('start', starts), ('end', ends)):
        print('%s: %d bursts, mean %+.1f ms, from %+.1f to %+.1f ms' % (name, len(e), 1000 * statistics.mean(e),
                                                                      1000 * min(e), 1000 * max(e)))
    print('files not read exactly: %d' % wrong)


if __name__ == '__main__':
    main()
