#!/usr/bin/python3
"""Makes the example recording of docs/analyser.md and draws its picture: 8 kHz espeak-ng speech, the keys
40721# typed with tones of 350 to 550 ms and pauses of 250 to 450 ms, the high group 2 dB up, more speech, and a little noise.

usage: make-phone-call.py ANALYSER OUT.png   (needs espeak-ng and sox)
"""
import math, os, random, struct, subprocess, sys, tempfile, wave

RATE = 8000
KEYS = {'4': (770, 1209), '0': (941, 1336), '7': (852, 1209), '2': (697, 1336), '1': (697, 1209),
        '#': (941, 1477)}


def speech(text, workdir, name):
    """The text spoken by espeak-ng, converted to 8 kHz mono 16 bit by sox."""
    raw = os.path.join(workdir, name + '-22k.wav')
    out = os.path.join(workdir, name + '.wav')
    subprocess.run(['espeak-ng', '-v', 'en', '-s', '160', '-w', raw, text], check=True)
    subprocess.run(['sox', raw, '-r', str(RATE), '-c', '1', '-b', '16', out], check=True)
    with wave.open(out, 'rb') as w:
        frames = w.readframes(w.getnframes())
    return [float(v) for v in struct.unpack('<%dh' % (len(frames) // 2), frames)]


def keys(rng):
    out = [0.0] * int(0.4 * RATE)
    for k in '40721#':
        lo, hi = KEYS[k]
        tone_s = rng.uniform(0.35, 0.55)
        p1, p2 = rng.uniform(0, 2 * math.pi), rng.uniform(0, 2 * math.pi)
        a_lo, a_hi = 5000.0, 5000.0 * 10 ** (2 / 20)
        out.extend(a_lo * math.sin(2 * math.pi * lo * i / RATE + p1) +
                   a_hi * math.sin(2 * math.pi * hi * i / RATE + p2) for i in range(int(tone_s * RATE)))
        out.extend([0.0] * int(rng.uniform(0.25, 0.45) * RATE))
    return out + [0.0] * int(0.4 * RATE)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    analyser, png = sys.argv[1], sys.argv[2]
    rng = random.Random(40721)
    with tempfile.TemporaryDirectory() as tmp:
        samples = speech('Hello, this is the test desk. Please type the number now.', tmp, 'before')
        samples += keys(rng)
        samples += speech('Thank you. The number was forty seven, two, one, hash.', tmp, 'after')
        pcm = [max(-32768, min(32767, int(round(v + rng.gauss(0, 40))))) for v in samples]
        wav = os.path.join(tmp, 'phone-call.wav')
        with wave.open(wav, 'wb') as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(struct.pack('<%dh' % len(pcm), *pcm))
        subprocess.run([analyser, '--plot', png, wav], check=True)
        digits = subprocess.run([analyser, '--digits', wav], check=True, capture_output=True, text=True)
        print(digits.stdout, end='')
        print('%.1f s' % (len(pcm) / RATE))


if __name__ == '__main__':
    main()
