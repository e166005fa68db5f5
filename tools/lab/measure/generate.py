#!/usr/bin/python3
"""Writes the lab's measuring corpus: DTMF sequences at 8000 Hz, 16 bit, one condition per file, and
speech from espeak-ng and festival. Every tone condition is made twice, with other random phases,
noise and echo seeds: once for the tuning half and once, its file name starting with 'h-', for the
held-out half; the speech voices and languages are split between the halves, so that no voice of
the held-out half was seen by the tuning. Each file's half, set and expected digits go into
truth.csv (half,set,file,digits).

The codecs: G.711 u-law and A-law, GSM 06.10 and IMA ADPCM through sox; G.726 at 32 kbit/s and
AMR-NB at 12.2 and 4.75 kbit/s through codec.cpp (spandsp, opencore-amr), compiled here into DIR.

usage: generate.py DIR [--quick]
"""
import math, os, random, struct, subprocess, sys, wave

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 8000
KEYS = {'1': (697, 1209), '2': (697, 1336), '3': (697, 1477), 'A': (697, 1633),
        '4': (770, 1209), '5': (770, 1336), '6': (770, 1477), 'B': (770, 1633),
        '7': (852, 1209), '8': (852, 1336), '9': (852, 1477), 'C': (852, 1633),
        '*': (941, 1209), '0': (941, 1336), '#': (941, 1477), 'D': (941, 1633)}
DTMF = sorted(set(f for pair in KEYS.values() for f in pair))
# Every key once, then a repeated key, which only a pause can separate.
DIGITS = '123A456B789C*0#D99'
# Repeated keys at a fast cycle: each must come out as separate digits.
REPEATS = '1111555599990000####'
FULL_SCALE = 32768.0
DBM0_DBFS = -3.14  # 0 dBm0 is a sine 3.14 dB below full scale (G.711's digital milliwatt)


def amplitude(dbm0):
    """The peak of a sine at dbm0."""
    return FULL_SCALE * 10 ** ((dbm0 + DBM0_DBFS) / 20)


def sequence(seed, tone_s, pause_s, low_dbm0=-10, twist_db=0, offset=0.0, snr_db=None, digits=DIGITS,
             high_offset=None):
    """The digits with tone_s tones and pause_s pauses (and a pause before the first), the high tone
    twist_db above the low one, both frequencies offset by the fraction offset (the high one by
    high_offset where given), white noise snr_db below each tone's power (the mean of the two where
    they differ), over the whole band to 4000 Hz, as the scorecard's noise test has it."""
    rng = random.Random(seed)
    a_lo = amplitude(low_dbm0)
    a_hi = amplitude(low_dbm0 + twist_db)
    hi_off = offset if high_offset is None else high_offset
    out = [0.0] * int(pause_s * RATE)
    for d in digits:
        lo, hi = KEYS[d]
        lo *= 1 + offset
        hi *= 1 + hi_off
        p1, p2 = rng.uniform(0, 2 * math.pi), rng.uniform(0, 2 * math.pi)
        w1, w2 = 2 * math.pi * lo / RATE, 2 * math.pi * hi / RATE
        out.extend(a_lo * math.sin(w1 * i + p1) + a_hi * math.sin(w2 * i + p2) for i in range(int(tone_s * RATE)))
        out.extend([0.0] * int(pause_s * RATE))
    if snr_db is not None:
        sigma = math.sqrt((a_lo ** 2 + a_hi ** 2) / 4 / 10 ** (snr_db / 10))
        out = [v + rng.gauss(0, sigma) for v in out]
    return out


def add_tones(samples, seed, tones):
    """Adds continuous sines, (Hz, dBm0) each, with random phases, over the whole of samples."""
    rng = random.Random(seed)
    for f, dbm0 in tones:
        a, w, p = amplitude(dbm0), 2 * math.pi * f / RATE, rng.uniform(0, 2 * math.pi)
        samples = [v + a * math.sin(w * i + p) for i, v in enumerate(samples)]
    return samples


def add_echo(samples, delay_s, db):
    d, g = int(delay_s * RATE), 10 ** (db / 20)
    out = samples + [0.0] * d
    for i, v in enumerate(samples):
        out[i + d] += g * v
    return out


def write(path, samples):
    pcm = [max(-32768, min(32767, int(round(v)))) for v in samples]
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack('<%dh' % len(pcm), *pcm))


def read(path):
    with wave.open(path) as w:
        data = w.readframes(w.getnframes())
    return list(struct.unpack('<%dh' % (len(data) // 2), data))


def tone_sets(quick):
    """(set, name, keyword arguments of sequence, what is done to it after): each old condition once
    with the long cadence of 1 s tones and 0.6 s pauses, and once with 60 ms tones and 60 ms pauses;
    the newer ones at the scorecard's cadence of 50 ms tones and 50 ms pauses."""
    conditions = [('clean', 'clean', {})]
    conditions += [('twist', 'twist%+d' % t, {'twist_db': t}) for t in range(-8, 5, 2 if quick else 1)]
    steps = range(-16, 17, 4 if quick else 1)
    conditions += [('offset', 'offset%+.2f' % (s * 0.25), {'offset': s * 0.0025}) for s in steps]
    conditions += [('noise', 'snr%d' % s, {'snr_db': s}) for s in range(30, -1, -6 if quick else -3)]
    conditions += [('level', 'level%d' % -l, {'low_dbm0': -l}) for l in range(0, 41, 10 if quick else 5)]
    for cadence, tone, pause in (('long', 1.0, 0.6), ('short', 0.06, 0.06)):
        for s, name, kw in conditions:
            yield (s + '-' + cadence, name + '-' + cadence, dict(kw, tone_s=tone, pause_s=pause), None)
    durations = (20, 40, 60) if quick else (20, 30, 40, 50, 60)
    for t in durations:
        for p in durations:
            yield ('cadence', 'tone%dms-pause%dms' % (t, p), {'tone_s': t / 1000, 'pause_s': p / 1000}, None)
    # The receiver's own case: 40/40 ms, tones 1.5 % off, twist, low level and noise at once.
    for i, (off, tw, lv) in enumerate([(0.015, -8, -25), (-0.015, 4, -25), (0.015, 4, -3), (-0.015, -8, -3)]):
        yield ('receiver', 'receiver%d' % i, {'tone_s': 0.04, 'pause_s': 0.04, 'offset': off, 'twist_db': tw,
                                             'low_dbm0': lv, 'snr_db': 15}, None)
    tel = {'tone_s': 0.05, 'pause_s': 0.05}
    # Continuous dial tone under the keys at -10 dBm0 per tone, its power this many dB above each
    # DTMF tone's (each sine of 350 + 440 Hz 3 dB below that), as the scorecard's dial-tone test.
    for rel in (-20, -10, 0, 5, 10, 13, 16, 20, 25) if not quick else (0, 10, 20):
        half = -10 + rel - 10 * math.log10(2)
        yield ('dialtone', 'dial350+440%+d' % rel, tel, ('tones', [(350, half), (440, half)]))
        yield ('dialtone', 'dial425%+d' % rel, tel, ('tones', [(425, -10 + rel)]))
    # A third tone this many dB below each tone of the pair, 300 to 3400 Hz, the DTMF frequencies
    # +-5 % left out.
    thirds = [f for f in range(300, 3401, 100) if all(abs(f - d) > 0.05 * d for d in DTMF)]
    for rel in (-16, -12) if not quick else (-16,):
        for f in thirds[::1 if not quick else 4]:
            yield ('thirdtone', 'third%d%+d' % (f, rel), tel, ('tones', [(f, -10 + rel)]))
    # Both tones offset the opposite ways: the low one by +o, the high one by -o.
    for s in range(-16, 17, 1 if not quick else 4):
        yield ('offset-opposite', 'opposite%+.2f' % (s * 0.25),
               dict(tel, offset=s * 0.0025, high_offset=-s * 0.0025), None)
    # Below the lowest level a receiver must take, down to where nothing may be read.
    for l in range(45, 71, 5):
        yield ('lowlevel', 'level%d-tel' % -l, dict(tel, low_dbm0=-l), None)
    # The 93 ms cycle and faster ones, with repeated keys.
    for t, p in ((40, 53), (40, 45), (40, 40), (35, 40), (35, 35), (30, 30)):
        for digits, what in ((DIGITS, 'keys'), (REPEATS, 'repeats')):
            yield ('cycle', 'cycle%d+%d-%s' % (t, p, what), {'tone_s': t / 1000, 'pause_s': p / 1000,
                                                            'digits': digits}, None)
    # The telephone codecs, at the decode test's -4 dBm0 and lower.
    for codec in ('ulaw', 'alaw', 'g726', 'gsm', 'ima', 'amr122', 'amr475'):
        for lv in (-4, -10, -20):
            yield ('codec-' + codec, '%s%d' % (codec, lv), dict(tel, low_dbm0=lv), ('codec', codec))
    # White noise at the scorecard's cadence and level, down to where the best open decoder stops.
    for snr in range(9, -7, -3 if not quick else -6):
        yield ('noise-tel', 'snr%d-tel' % snr, dict(tel, low_dbm0=-4, snr_db=snr), None)
    # Echo: a copy 20 ms later at -12 dB, and 150 ms later at -6 dB.
    for lv in (-4, -10):
        yield ('echo', 'echo20-12db%d' % lv, dict(tel, low_dbm0=lv), ('echo', 0.020, -12))
        yield ('echo', 'echo150-6db%d' % lv, dict(tel, low_dbm0=lv), ('echo', 0.150, -6))


def codec_pass(out, codec, path):
    """Passes the WAV file at path through codec and back to 16-bit PCM, in place."""
    tmp = path + '.tmp'
    if codec in ('ulaw', 'alaw', 'ima', 'gsm'):
        enc = {'ulaw': ['-e', 'u-law'], 'alaw': ['-e', 'a-law'], 'ima': ['-e', 'ima-adpcm'], 'gsm': []}[codec]
        coded = tmp + ('.gsm' if codec == 'gsm' else '.wav')
        subprocess.run(['sox', '-V1', '-D', path] + enc + [coded], check=True)
        subprocess.run(['sox', '-V1', '-D', coded, '-e', 'signed', '-b', '16', path], check=True)
        os.remove(coded)
        return
    raw_in, raw_out = tmp + '.in.raw', tmp + '.out.raw'
    subprocess.run(['sox', '-V1', path, '-t', 'raw', raw_in], check=True)
    subprocess.run([os.path.join(out, 'codec'), codec, raw_in, raw_out], check=True)
    subprocess.run(['sox', '-V1', '-t', 'raw', '-r', str(RATE), '-e', 'signed', '-b', '16', '-c', '1', raw_out,
                    path], check=True)
    os.remove(raw_in)
    os.remove(raw_out)


SPEECH = {
    'en': ("Hello, this is the test line. Please call me back at five five five, one two three four, "
           "or at extension nine eight seven. The number you have dialled is not available; "
           "press one for sales, two for support, or hold the line. Thank you for calling, goodbye."),
    'fi': ("Hei, tämä on testilinja. Soita minulle takaisin numeroon viisi viisi viisi, yksi kaksi kolme "
           "neljä, tai alanumeroon yhdeksän kahdeksan seitsemän. Valitsemasi numero ei ole käytettävissä; "
           "paina yksi myyntiä varten, kaksi tukea varten, tai odota. Kiitos soitostasi, näkemiin."),
    'it': ("Buongiorno, questa è la linea di prova. Mi richiami al cinque cinque cinque, uno due tre quattro, "
           "oppure all'interno nove otto sette. Il numero selezionato non è disponibile; premere uno per le "
           "vendite, due per l'assistenza, o restare in linea. Grazie per aver chiamato, arrivederci."),
    'cs': ("Dobrý den, tady je zkušební linka. Zavolejte mi zpět na číslo pět pět pět, jedna dva tři čtyři, "
           "nebo na linku devět osm sedm. Volané číslo není dostupné; stiskněte jedna pro prodej, dva pro "
           "podporu, nebo vyčkejte. Děkujeme za zavolání, na shledanou."),
    'ru': ("Здравствуйте, это тестовая линия. Перезвоните мне по номеру пять пять пять, один два три четыре, "
           "или по добавочному девять восемь семь. Набранный номер недоступен; нажмите один для отдела "
           "продаж, два для поддержки, или оставайтесь на линии. Спасибо за звонок, до свидания."),
}
# The encoding each festival voice reads its text in.
ENCODING = {'en': 'ascii', 'fi': 'latin-1', 'it': 'latin-1', 'cs': 'iso-8859-2', 'ru': 'utf-8'}
# espeak-ng's languages; the second half is held out.
ESPEAK = ['en', 'de', 'es', 'pt', 'sv', 'ru', 'hi', 'cs', 'en-us', 'fr', 'it', 'nl', 'pl', 'cmn', 'fi', 'el']
# festival's voices and the language of each; the second half is held out.
FESTIVAL = [('kal_diphone', 'en'), ('suo_fi_lj_diphone', 'fi'), ('lp_diphone', 'it'), ('czech_dita', 'cs'),
            ('ked_diphone', 'en'), ('cmu_us_slt_arctic_hts', 'en'), ('pc_diphone', 'it'),
            ('msu_ru_nsh_clunits', 'ru')]


def speech(out, quick):
    """(half, name) of each speech file made."""
    voices = ESPEAK[:2] + ESPEAK[8:10] if quick else ESPEAK
    for v in voices:
        half = 'tune' if ESPEAK.index(v) < len(ESPEAK) // 2 else 'held'
        for speed in (130, 175, 240):
            for pitch in (20, 50, 80) if not quick else (50,):
                name = 'speech-%s-s%d-p%d' % (v, speed, pitch)
                raw = os.path.join(out, name + '.22k.wav')
                subprocess.run(['espeak-ng', '-v', v, '-s', str(speed), '-p', str(pitch), '-w', raw, SPEECH['en']],
                               check=True, stderr=subprocess.DEVNULL)
                subprocess.run(['sox', '-V1', raw, '-r', str(RATE), os.path.join(out, name + '.wav')], check=True)
                os.remove(raw)
                yield half, name
    text = os.path.join(out, 'text.txt')
    for i, (voice, lang) in enumerate(FESTIVAL[:1] + FESTIVAL[4:5] if quick else FESTIVAL):
        half = 'tune' if FESTIVAL.index((voice, lang)) < len(FESTIVAL) // 2 else 'held'
        with open(text, 'w', encoding=ENCODING[lang]) as f:
            f.write(SPEECH[lang] + ' ' + SPEECH[lang])
        for stretch in (0.8, 1.0, 1.3):
            name = 'festival-%s-x%.1f' % (voice, stretch)
            raw = os.path.join(out, name + '.raw.wav')
            subprocess.run(['text2wave', '-eval', '(voice_%s)' % voice, '-eval',
                            "(Parameter.set 'Duration_Stretch %.2f)" % stretch, '-o', raw, text],
                           check=True, stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
            subprocess.run(['sox', '-V1', raw, '-r', str(RATE), '-b', '16', os.path.join(out, name + '.wav')],
                           check=True)
            os.remove(raw)
            yield half, name
    os.remove(text)


def active_rms(x):
    """The RMS of the 10 ms frames within 30 dB of the loudest: the speech's level while it talks, as
    the scorecard's talk-down test measures it."""
    frames = [sum(v * v for v in x[i:i + 80]) / 80 for i in range(0, len(x) - 79, 80)]
    top = max(frames)
    loud = [f for f in frames if f > top / 1000]
    return math.sqrt(sum(loud) / len(loud))


def talk_down(out, half, speech_names, seed):
    """The 16 keys x 4 at -10 dBm0 at the scorecard's cadence, with speech under them at -15 dBm0."""
    for i, name in enumerate(speech_names):
        x = read(os.path.join(out, name + '.wav'))
        digits = '123A456B789C*0#D' * 4
        tones = sequence(seed + i, 0.05, 0.05, digits=digits)
        g = amplitude(-15) / math.sqrt(2) / active_rms(x)
        x = (x * (len(tones) // len(x) + 1))[:len(tones)]
        yield 'talkdown-' + name, [t + g * v for t, v in zip(tones, x)], digits


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out, quick = sys.argv[1], '--quick' in sys.argv
    os.makedirs(out, exist_ok=True)
    subprocess.run(['g++', '-O2', '-o', os.path.join(out, 'codec'), os.path.join(HERE, 'codec.cpp'), '-lspandsp',
                    '-lopencore-amrnb'], check=True)
    with open(os.path.join(out, 'truth.csv'), 'w') as truth:
        truth.write('half,set,file,digits\n')
        for seed, (s, name, kw, after) in enumerate(tone_sets(quick)):
            for half, prefix, base in (('tune', '', 0), ('held', 'h-', 1000000)):
                path = os.path.join(out, prefix + name + '.wav')
                x = sequence(base + seed, **kw)
                if after and after[0] == 'tones':
                    x = add_tones(x, base + seed, after[1])
                if after and after[0] == 'echo':
                    x = add_echo(x, after[1], after[2])
                write(path, x)
                if after and after[0] == 'codec':
                    codec_pass(out, after[1], path)
                truth.write('%s,%s,%s,%s\n' % (half, s, prefix + name + '.wav', kw.get('digits', DIGITS)))
        names = {'tune': [], 'held': []}
        for half, name in speech(out, quick):
            truth.write('%s,speech,%s.wav,\n' % (half, name))
            names[half].append(name)
        for half, prefix, base in (('tune', '', 0), ('held', 'h-', 1000000)):
            # Two of espeak-ng's and two of festival's voices of the half under the digits.
            picks = [n for n in names[half] if n.startswith('speech') and n.endswith('s175-p50')][:2]
            picks += [n for n in names[half] if n.startswith('festival') and n.endswith('x1.0')][:2]
            for name, x, digits in talk_down(out, half, picks, base + 5000):
                write(os.path.join(out, prefix + name + '.wav'), x)
                truth.write('%s,talkdown,%s.wav,%s\n' % (half, prefix + name, digits))


if __name__ == '__main__':
    main()
