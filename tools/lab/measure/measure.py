#!/usr/bin/python3
"""Decodes the corpus that generate.py wrote with both detectors at the bench's setting and at
--receiver, with Debian's multimon-ng and with spandsp's receiver (spandsp_dtmf.cpp, compiled here
into DIR) when they are there, and prints the table of digits read, one table for each half of the
corpus (the tuning half and the held-out half). Not part of make test; run by hand. The other
decoders' answers are kept in DIR/other-decoders.csv and made again only when that file is removed.

usage: measure.py DIR [--analyser PATH] [--try NAME=ARGS]... [--detail] [--summary]
A cell is digits read right of digits sent (long cadence · short cadence, where a condition has
both), with +N for digits read that were not sent; speech rows count false digits per hour.
--summary sums the rows into the README's groups.
Talk-off on recorded speech and music, every subject over both halves of the recordings:
scripts/conform-table.sh --recorded.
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
    """{(file, detector): digits} from many-file runs."""
    found = collections.defaultdict(str)
    for i in range(0, len(files), 200):
        out = subprocess.run([exe, '--digits'] + shlex.split(args) + files[i:i + 200], capture_output=True,
                             text=True).stdout
        for row in csv.DictReader(out.splitlines()):
            found[(os.path.basename(row['file']), row['detector'])] += row['digit']
    return found


def multimon_digits(files):
    """Each file's digits, in the files' order."""
    found = []
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, 'x.raw')
        for f in files:
            subprocess.run(['sox', '-V1', f, '-t', 'raw', '-r', '22050', '-e', 'signed', '-b', '16', '-c', '1', raw], check=True)
            out = subprocess.run(['multimon-ng', '-q', '-a', 'DTMF', '-t', 'raw', raw], capture_output=True,
                                 text=True).stdout
            found.append(''.join(l[len('DTMF: '):].strip() for l in out.splitlines() if l.startswith('DTMF: ')))
    return found


def multimon(files):
    return {os.path.basename(f): d for f, d in zip(files, multimon_digits(files))}


def spandsp_digits(corpus, files):
    """Each file's digits, in the files' order; the receiver is compiled into the folder corpus."""
    exe = os.path.join(corpus, 'spandsp_dtmf')
    subprocess.run(['g++', '-O2', '-o', exe, os.path.join(HERE, 'spandsp_dtmf.cpp'), '-lspandsp'], check=True)
    with tempfile.TemporaryDirectory() as tmp:
        raws = []
        for i, f in enumerate(files):
            raws.append(os.path.join(tmp, '%d.raw' % i))
            subprocess.run(['sox', '-V1', f, '-t', 'raw', '-r', '8000', '-e', 'signed', '-b', '16', '-c', '1', raws[-1]],
                           check=True)
        out = subprocess.run([exe] + raws, capture_output=True, text=True, check=True).stdout.split('\n')
    return [line.strip() for line in out[:len(files)]]


def spandsp(corpus, files):
    return {os.path.basename(f): d for f, d in zip(files, spandsp_digits(corpus, files))}


def other_decoders(corpus, files):
    """[(column, {file: digits})] of multimon-ng and spandsp, from the cache when it is there."""
    cache = os.path.join(corpus, 'other-decoders.csv')
    if not os.path.exists(cache):
        columns = []
        if shutil.which('multimon-ng'):
            columns.append(('multimon-ng', multimon(files)))
        if shutil.which('g++') and subprocess.run(['pkg-config', '--exists', 'spandsp']).returncode == 0:
            columns.append(('spandsp', spandsp(corpus, files)))
        with open(cache, 'w') as out:
            out.write('decoder,file,digits\n')
            for name, found in columns:
                for f, d in found.items():
                    out.write('%s,%s,%s\n' % (name, f, d))
    columns = collections.OrderedDict()
    for row in csv.DictReader(open(cache)):
        columns.setdefault(row['decoder'], {})[row['file']] = row['digits']
    return list(columns.items())


def seconds(path):
    import wave
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def group(cond):
    """The README's row of a condition (--summary)."""
    import re
    m = re.match(r'(offset|opposite) (?:±)?([0-9.]+) %', cond)
    if m:
        o = float(m.group(2))
        band = '0 to ±1.5 %' if o <= 1.5 else '±1.75 to ±2.25 %' if o <= 2.25 else '±2.5 %' if o <= 2.5 else \
            '±2.75 to ±4 %'
        return ('offset, both the same way ' if m.group(1) == 'offset' else 'offset, opposite ways ') + band
    m = re.match(r'twist', cond)
    if m:
        return 'twist -8 to +4 dB'
    m = re.match(r'snr(\d+)$', cond)
    if m:
        v = int(m.group(1))
        return 'noise 30 to 15 dB SNR' if v >= 15 else 'noise 12 and 9 dB SNR' if v >= 9 else 'noise %d dB SNR' % v
    m = re.match(r'level-?(\d+)$', cond)
    if m:
        return 'level 0 to -40 dBm0'
    m = re.match(r'tone(\d+)ms-pause', cond)
    if m:
        return '%s ms tones, pauses 20 to 60 ms' % m.group(1)
    if cond.startswith('receiver'):
        return '40/40 ms, ±1.5 %, twist -8/+4, -25/-3 dBm0, 15 dB SNR (4 files)'
    m = re.match(r'dial(350\+440|425)([+-]\d+)$', cond)
    if m:
        return 'dial tone %s Hz, %s dB' % (m.group(1), m.group(2))
    m = re.match(r'third\d+(-\d+)$', cond)
    if m:
        return 'third tone %s dB, 300 to 3400 Hz (23 frequencies)' % m.group(1)
    m = re.match(r'level-(\d+)-tel$', cond)
    if m:
        return 'level -%s dBm0' % m.group(1)
    m = re.match(r'cycle(\d+)\+(\d+)-', cond)
    if m:
        return 'cycle %s ms tone, %s ms pause (keys · repeated keys)' % (m.group(1), m.group(2))
    m = re.match(r'(ulaw|alaw|g726|gsm|ima|amr122|amr475)-', cond)
    if m:
        return {'ulaw': 'G.711 u-law', 'alaw': 'G.711 A-law', 'g726': 'G.726 32 kbit/s', 'gsm': 'GSM 06.10',
                'ima': 'IMA ADPCM', 'amr122': 'AMR-NB 12.2 kbit/s', 'amr475': 'AMR-NB 4.75 kbit/s'}[m.group(1)] + \
            ' (-4, -10, -20 dBm0)'
    m = re.match(r'echo(\d+)-', cond)
    if m:
        return 'echo %s ms later, %s dB (-4 and -10 dBm0)' % (m.group(1), '-12' if m.group(1) == '20' else '-6')
    return cond


def condition(t):
    """The row a file goes into, and its cadence."""
    name = t['file'][:-len('.wav')]
    if name.startswith('h-'):
        name = name[2:]
    cadence = 'long' if name.endswith('-long') else 'short'
    cond = name.rsplit('-', 1)[0] if name.endswith(('-long', '-short')) else name
    if t['set'].startswith('offset') and t['set'] != 'offset-opposite':
        cond = 'offset ±' + cond[len('offset+'):].lstrip('0') + ' %' if cond != 'offset+0.00' else 'offset 0 %'
        cond = cond.replace('±.', '±0.')
    if t['set'] == 'offset-opposite':
        cond = 'opposite ±' + cond[len('opposite+'):].lstrip('0') + ' %' if cond != 'opposite+0.00' else 'opposite 0 %'
        cond = cond.replace('±.', '±0.')
    if t['set'] == 'talkdown':
        cond = 'talk-down (speech -15 dBm0 under -10 dBm0 tones)'
    if t['set'] == 'speech':
        cond, cadence = 'speech', 'long'
    return cond, cadence


def table(truth, corpus, decoders, detail, summary=False):
    rows = collections.OrderedDict()
    speech_s = 0.0
    for t in truth:
        cond, cadence = condition(t)
        if summary:
            cond = group(cond)
            if cond.startswith('cycle'):
                cadence = 'long' if t['file'].endswith('keys.wav') else 'short'
        if t['set'] == 'speech':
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


def main():
    argv = sys.argv[1:]
    if not argv:
        sys.exit(__doc__)
    corpus, exe, tries, detail, summary = argv[0], DEFAULT_ANALYSER, [], '--detail' in argv, '--summary' in argv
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
    if not tries:
        decoders += other_decoders(corpus, files)
    for half, title in (('tune', 'tuning half'), ('held', 'held-out half')):
        print('\n### %s\n' % title)
        table([t for t in truth if t['half'] == half], corpus, decoders, detail, summary)


if __name__ == '__main__':
    main()
