#!/usr/bin/python3
"""Writes the lab's measuring corpus: DTMF sequences at 8000 Hz, 16 bit, one condition per file, and
espeak-ng speech. Each file's expected digits go into truth.csv (set,file,digits).

usage: generate.py DIR [--quick]
"""
import math, os, random, struct, subprocess, sys, wave

RATE = 8000
KEYS = {'1': (697, 1209), '2': (697, 1336), '3': (697, 1477), 'A': (697, 1633),
        '4': (770, 1209), '5': (770, 1336), '6': (770, 1477), 'B': (770, 1633),
        '7': (852, 1209), '8': (852, 1336), '9': (852, 1477), 'C': (852, 1633),
        '*': (941, 1209), '0': (941, 1336), '#': (941, 1477), 'D': (941, 1633)}
# Every key once, then a repeated key, which only a pause can separate.
DIGITS = '123A456B789C*0#D99'
FULL_SCALE = 32768.0
DBM0_DBFS = -3.14  # 0 dBm0 is a sine 3.14 dB below full scale (G.711's digital milliwatt)


def amplitude(dbm0):
    """The peak of a sine at dbm0."""
    return FULL_SCALE * 10 ** ((dbm0 + DBM0_DBFS) / 20)


def sequence(seed, tone_s, pause_s, low_dbm0=-10, twist_db=0, offset=0.0, snr_db=None):
    """The digits with tone_s tones and pause_s pauses (and a pause before the first), the high tone
    twist_db above the low one, both frequencies offset by the fraction offset, white noise at snr_db
    below the tone pair's power."""
    rng = random.Random(seed)
    a_lo = amplitude(low_dbm0)
    a_hi = amplitude(low_dbm0 + twist_db)
    out = [0.0] * int(pause_s * RATE)
    for d in DIGITS:
        lo, hi = KEYS[d]
        lo *= 1 + offset
        hi *= 1 + offset
        p1, p2 = rng.uniform(0, 2 * math.pi), rng.uniform(0, 2 * math.pi)
        w1, w2 = 2 * math.pi * lo / RATE, 2 * math.pi * hi / RATE
        out.extend(a_lo * math.sin(w1 * i + p1) + a_hi * math.sin(w2 * i + p2) for i in range(int(tone_s * RATE)))
        out.extend([0.0] * int(pause_s * RATE))
    if snr_db is not None:
        sigma = math.sqrt((a_lo ** 2 + a_hi ** 2) / 2 / 10 ** (snr_db / 10))
        out = [v + rng.gauss(0, sigma) for v in out]
    return out


def write(path, samples):
    pcm = [max(-32768, min(32767, int(round(v)))) for v in samples]
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack('<%dh' % len(pcm), *pcm))


def tone_sets(quick):
    """(set, name, keyword arguments of sequence): each condition once with the long cadence of 1 s
    tones and 0.6 s pauses, and once with 60 ms tones and 60 ms pauses."""
    conditions = [('clean', 'clean', {})]
    conditions += [('twist', 'twist%+d' % t, {'twist_db': t}) for t in range(-8, 5, 2 if quick else 1)]
    steps = range(-16, 17, 4 if quick else 1)
    conditions += [('offset', 'offset%+.2f' % (s * 0.25), {'offset': s * 0.0025}) for s in steps]
    conditions += [('noise', 'snr%d' % s, {'snr_db': s}) for s in range(30, -1, -6 if quick else -3)]
    conditions += [('level', 'level%d' % -l, {'low_dbm0': -l}) for l in range(0, 41, 10 if quick else 5)]
    for cadence, tone, pause in (('long', 1.0, 0.6), ('short', 0.06, 0.06)):
        for s, name, kw in conditions:
            yield (s + '-' + cadence, name + '-' + cadence, dict(kw, tone_s=tone, pause_s=pause))
    durations = (20, 40, 60) if quick else (20, 30, 40, 50, 60)
    for t in durations:
        for p in durations:
            yield ('cadence', 'tone%dms-pause%dms' % (t, p), {'tone_s': t / 1000, 'pause_s': p / 1000})
    # The receiver's own case: 40/40 ms, tones 1.5 % off, twist, low level and noise at once.
    for i, (off, tw, lv) in enumerate([(0.015, -8, -25), (-0.015, 4, -25), (0.015, 4, -3), (-0.015, -8, -3)]):
        yield ('receiver', 'receiver%d' % i, {'tone_s': 0.04, 'pause_s': 0.04, 'offset': off, 'twist_db': tw,
                                             'low_dbm0': lv, 'snr_db': 15})


SPEECH = ("Hello, this is the test line. Please call me back at five five five, one two three four, "
          "or at extension nine eight seven. The number you have dialled is not available; "
          "press one for sales, two for support, or hold the line. Thank you for calling, goodbye.")
VOICES = ['en', 'en-us', 'de', 'fr', 'es', 'it', 'pt', 'nl', 'sv', 'pl', 'ru', 'cmn', 'hi', 'fi', 'cs', 'el']


def speech(out, quick):
    voices = VOICES[:3] if quick else VOICES
    for v in voices:
        for speed in (130, 175, 240):
            for pitch in (20, 50, 80) if not quick else (50,):
                name = 'speech-%s-s%d-p%d' % (v, speed, pitch)
                raw = os.path.join(out, name + '.22k.wav')
                subprocess.run(['espeak-ng', '-v', v, '-s', str(speed), '-p', str(pitch), '-w', raw, SPEECH],
                               check=True, stderr=subprocess.DEVNULL)
                subprocess.run(['sox', '-V1', raw, '-r', str(RATE), os.path.join(out, name + '.wav')], check=True)
                os.remove(raw)
                yield name


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out, quick = sys.argv[1], '--quick' in sys.argv
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, 'truth.csv'), 'w') as truth:
        truth.write('set,file,digits\n')
        for seed, (s, name, kw) in enumerate(tone_sets(quick)):
            write(os.path.join(out, name + '.wav'), sequence(seed, **kw))
            truth.write('%s,%s.wav,%s\n' % (s, name, DIGITS))
        for name in speech(out, quick):
            truth.write('speech,%s.wav,\n' % name)


if __name__ == '__main__':
    main()
