#!/usr/bin/python3
"""Decodes the corpus that generate.py wrote with both detectors at the bench's setting and at
--receiver, and with Debian's multimon-ng when it is installed, and prints the table of digits read.
Not part of make test; run by hand.

usage: measure.py DIR [--analyser PATH] [--try NAME=ARGS]... [--detail]
A cell is digits read right of digits sent (long cadence · short cadence), with +N for digits read
that were not sent; speech rows count false digits per hour.
"""
import collections, csv, os, shlex, shutil, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_ANALYSER = os.path.join(HERE, '..', '..', '..', 'build', 'native', 'tools', 'analyse', 'dtmfbench-analyse')


def lcs(a, b):
    prev = [0] * (len(b) + 1)
    for x in a:
        cur = [0]
        for j, y in enumerate(b):
            cur.append(prev[j] + 1 if x == y else max(prev[j + 1], cur[j]))
        prev = cur
    return prev[-1]


def analyser(exe, args, files):
    """{(file, detector): digits} from one many-file run."""
    out = subprocess.run([exe, '--digits'] + shlex.split(args) + files, capture_output=True, text=True).stdout
    found = collections.defaultdict(str)
    for row in csv.DictReader(out.splitlines()):
        found[(os.path.basename(row['file']), row['detector'])] += row['digit']
    return found


def multimon(files):
    found = {}
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, 'x.raw')
        for f in files:
            subprocess.run(['sox', '-V1', f, '-t', 'raw', '-r', '22050', '-e', 'signed', '-b', '16', '-c', '1', raw], check=True)
            out = subprocess.run(['multimon-ng', '-q', '-a', 'DTMF', '-t', 'raw', raw], capture_output=True,
                                 text=True).stdout
            found[os.path.basename(f)] = ''.join(l[len('DTMF: '):].strip() for l in out.splitlines()
                                                 if l.startswith('DTMF: '))
    return found


def seconds(path):
    import wave
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def main():
    argv = sys.argv[1:]
    if not argv:
        sys.exit(__doc__)
    corpus, exe, tries, detail = argv[0], DEFAULT_ANALYSER, [], '--detail' in argv
    for i, a in enumerate(argv):
        if a == '--analyser':
            exe = argv[i + 1]
        if a == '--try':
            tries.append(argv[i + 1].split('=', 1))
    truth = list(csv.DictReader(open(os.path.join(corpus, 'truth.csv'))))
    files = [os.path.join(corpus, t['file']) for t in truth]
    settings = tries or [('bench', ''), ('receiver', '--receiver')]
    decoders = []  # (column name, {file: digits})
    for name, args in settings:
        found = analyser(exe, args, files)
        for det in ('sinsos', 'goertzel'):
            decoders.append(('%s %s' % (det, name), {os.path.basename(f): found[(os.path.basename(f), det)] for f in files}))
    if shutil.which('multimon-ng') and not tries:
        decoders.append(('multimon-ng', multimon(files)))
    # Rows: condition name without its cadence; cells: per cadence, right / sent / extra.
    rows = collections.OrderedDict()
    speech_s = 0.0
    for t in truth:
        name = t['file'][:-len('.wav')]
        cadence = 'long' if name.endswith('-long') else 'short'
        cond = name.rsplit('-', 1)[0] if name.endswith(('-long', '-short')) else name
        if t['set'].startswith('offset'):
            cond = 'offset ±' + cond[len('offset+'):].lstrip('0') + ' %' if cond != 'offset+0.00' else 'offset 0 %'
            cond = cond.replace('±.', '±0.')
        if t['set'] == 'speech':
            cond, cadence = 'speech', 'long'
            speech_s += seconds(os.path.join(corpus, t['file']))
        for col, found in decoders:
            got = found.get(t['file'], '')
            cell = rows.setdefault(cond, collections.OrderedDict()).setdefault(col, {}).setdefault(
                cadence, [0, 0, 0])
            right = lcs(t['digits'], got)
            cell[0] += right
            cell[1] += len(t['digits'])
            cell[2] += len(got) - right
            if detail and got != t['digits']:
                print('%-28s %-18s %s' % (t['file'], col, got or '-'), file=sys.stderr)
    cols = [c for c, _ in decoders]
    print('| condition | ' + ' | '.join(cols) + ' |')
    print('|---' * (len(cols) + 1) + '|')
    for cond, cells in rows.items():
        out = []
        for c in cols:
            if cond == 'speech':
                extra = cells[c]['long'][2]
                out.append('%.0f /h (%d)' % (extra * 3600 / speech_s, extra))
                continue
            parts = []
            for cadence in ('long', 'short'):
                if cadence in cells[c]:
                    r, n, x = cells[c][cadence]
                    parts.append('%d/%d%s' % (r, n, ' +%d' % x if x else ''))
            out.append(' · '.join(parts))
        print('| %s | %s |' % (cond if cond != 'speech' else 'speech (%.1f min): false digits' % (speech_s / 60),
                                ' | '.join(out)))


if __name__ == '__main__':
    main()
