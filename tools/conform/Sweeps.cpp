/*
 * Builds the signals of every generated sweep as lists of test cases. Each maker lays out a
 * timeline in a TSignalBuilder: lead silence, then DTMF bursts whose tone frequencies come from
 * KeyTones, the silences between bursts, and tail silence. Some makers then add noise, sines, an
 * echo, a codec pass or speech before the samples are wrapped in a TCase. MakeCases picks the
 * maker for a TSweep, and the plan sets each sweep's step sizes and keys. The talk-off sweep gets
 * no cases here, and talk-down is built separately by TalkDownCases, which uses ActiveLevelDBm0 to
 * set the level of the speech it mixes in.
 */
#include "Sweeps.h"

#include "BlockLevels.h"
#include "Codec.h"
#include "CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

using namespace sweep;

namespace {

// ---- The parts every sweep is built from ----

// A signed value for a file name: "p1.5", "m25", "0" (Tenths: the value is in tenths).
std::string Signed(int32_t Value, bool Tenths) {
    char text[32];
    // Only the magnitude is printed, so the sign appears only as the m or p prefix and a name
    // never contains '-' or '+'. For example, -15 in tenths gives "m1.5", 25 in whole units gives
    // "p25", and 0 gives "0" (or "0.0" in tenths).
    const int32_t a = Value < 0 ? -Value : Value;
    if (Tenths)
        std::snprintf(text, sizeof text, "%s%d.%d", Value < 0 ? "m" : Value > 0 ? "p" : "", a / 10, a % 10);
    else
        std::snprintf(text, sizeof text, "%s%d", Value < 0 ? "m" : Value > 0 ? "p" : "", a);
    return text;
}

// A Times of zero or less gives an empty string.
std::string Repeat(const std::string& S, int32_t Times) {
    std::string out;
    for (int32_t i = 0; i < Times; ++i)
        out += S;
    return out;
}

// The decode, codec, echo and timing signals all use this key string: Plan.DecodeRounds rounds of
// the sixteen keys, so the full plan's 10 rounds give 160 digits and the short plan's 1 round
// gives 16.
std::string DecodeKeys(const TPlan& Plan) {
    return Repeat(std::string(Keys), Plan.DecodeRounds);
}

// One burst of Key, with its low or high tone scaled in frequency and each at its own level.
void Burst(TSignalBuilder& B, char Key, double LowDBm0, double HighDBm0, int32_t Ms, double LowScale = 1,
           double HighScale = 1) {
    // KeyTones gives the key's nominal low and high frequencies. The two scales multiply them
    // separately, so a frequency sweep can move one group while the other stays nominal.
    double low = 0, high = 0;
    KeyTones(Key, low, high);
    B.Tone(low * LowScale, LowDBm0, high * HighScale, HighDBm0, Ms);
}

// The keys in Keys, each once, with the steady cadence, between the lead and the tail.
std::vector<int16_t> Steady(const std::string& Keys, double LowDBm0, double HighDBm0, double LowScale = 1,
                            double HighScale = 1, double NoiseRms = 0, uint64_t Seed = 0) {
    // Timeline: LeadMs of silence, then one OnMs burst per key with OffMs of silence only between
    // keys (none before the first), then TailMs. For four keys that is 200 + 4*50 + 3*50 + 300 =
    // 850 ms. Noise is added last, once the whole timeline is laid, and a NoiseRms of 0 skips it.
    TSignalBuilder b;
    b.Silence(LeadMs);
    for (size_t i = 0; i < Keys.size(); ++i) {
        if (i > 0) b.Silence(OffMs);
        Burst(b, Keys[i], LowDBm0, HighDBm0, OnMs, LowScale, HighScale);
    }
    b.Silence(TailMs);
    if (NoiseRms > 0) b.AddNoise(NoiseRms, Seed);
    return b.Samples();
}

// The keys at the channel level with the steady cadence; each burst's start and end in Bursts.
TSignalBuilder Channel(const std::string& Keys, double DBm0, std::vector<std::pair<double, double>>* Bursts) {
    // Same cadence as Steady, but both tones are at one level. The builder is returned rather than
    // its samples, so callers can add a sine or an echo before taking the samples.
    TSignalBuilder b;
    b.Silence(LeadMs);
    for (size_t i = 0; i < Keys.size(); ++i) {
        if (i > 0) b.Silence(OffMs);
        // A burst's start and end are the sample counts before and after Burst, divided by the
        // rate. With the 200 ms lead, the first burst therefore spans 0.2 to 0.25 s and the second
        // 0.3 to 0.35 s.
        const double start = double(b.Size()) / SignalRateHz;
        Burst(b, Keys[i], DBm0, DBm0, OnMs);
        if (Bursts != nullptr) Bursts->push_back({start, double(b.Size()) / SignalRateHz});
    }
    b.Silence(TailMs);
    return b;
}

// MayRead and Bursts start empty. Makers that need them fill them in afterwards.
TCase Make(const std::string& Name, const std::vector<int16_t>& Samples, const std::string& Expected,
           int32_t Series, int32_t Swept) {
    return TCase{Name, Samples, Expected, Series, Swept, "", {}};
}

// Timing sweeps: per key Build(builder, key) adds what that key's part of the signal is.
TCase Timed(const std::string& Name, int32_t Swept, const std::string& Keys, const std::string& Expected,
            const std::function<void(TSignalBuilder&, char)>& Build) {
    // Nothing is inserted between keys here: Build must add each key's tones and any silence after
    // them, or the keys run into each other.
    TSignalBuilder b;
    b.Silence(LeadMs);
    for (char k : Keys)
        Build(b, k);
    b.Silence(TailMs);
    return Make(Name, b.Samples(), Expected, 0, Swept);
}

// The keys with both tones at each level from TopDBm0 down to BottomDBm0, a case a level.
std::vector<TCase> LevelCases(const std::string& Prefix, int32_t TopDBm0, int32_t BottomDBm0, int32_t StepDb,
                              const std::string& Keys) {
    // Levels step down from TopDBm0 and include BottomDBm0 only when the span is a multiple of
    // StepDb. StepDb must be positive for the loop to end. The level sweep gives 3 down to -50,
    // which is 54 cases named like "level-p3dBm0". The short level-reject sweep at step 3 gives
    // -25, -28, ... -70, which is 16 cases.
    std::vector<TCase> cases;
    for (int32_t l = TopDBm0; l >= BottomDBm0; l -= StepDb)
        cases.push_back(Make(Prefix + Signed(l, false) + "dBm0", Steady(Keys, l, l), Keys, 0, l));
    return cases;
}

// Each key as two tones of ToneMs with a silence of the case's milliseconds between them: two digits
// (a pause between keys) or one (a tone interrupted), as Expected says.
std::vector<TCase> TwoToneCases(const char* Prefix, int32_t MinMs, int32_t MaxMs, int32_t ToneMs,
                                const std::string& Keys, const std::string& Expected) {
    // g runs over every millisecond: the pause sweep gives 51 cases of 10 to 60 ms with 50 ms
    // tones, and the interruption sweep gives 20 cases of 1 to 20 ms with 60 ms halves. The
    // ApartMs after each key keeps one key's pair from joining the next key's.
    std::vector<TCase> cases;
    for (int32_t g = MinMs; g <= MaxMs; ++g)
        cases.push_back(Timed(Prefix + std::to_string(g) + "ms", g, Keys, Expected,
                              [g, ToneMs](TSignalBuilder& B, char K) {
                                  Burst(B, K, DecodeDBm0, DecodeDBm0, ToneMs);
                                  B.Silence(g);
                                  Burst(B, K, DecodeDBm0, DecodeDBm0, ToneMs);
                                  B.Silence(ApartMs);
                              }));
    return cases;
}

// ---- The sweeps, one maker each ----

std::vector<TCase> DecodeCases(const TPlan& Plan) {
    const std::string keys = DecodeKeys(Plan);
    // A single case whose Series and Swept are both 0.
    return {Make("decode", Steady(keys, DecodeDBm0, DecodeDBm0), keys, 0, 0)};
}

std::vector<TCase> FrequencyCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // The first four indices are taken as the low group, so DtmfFreqs must list the four low
    // frequencies first. The keys are matched by exact equality with the values KeyTones returns.
    for (int32_t f = 0; f < DtmfFreqCount; ++f) {
        // The four keys that use this frequency.
        std::string keys;
        for (const char* k = Keys; *k; ++k) {
            double low = 0, high = 0;
            KeyTones(*k, low, high);
            if (low == DtmfFreqs[f] || high == DtmfFreqs[f]) keys += *k;
        }
        // The offset is in tenths of a percent: t = -60 gives a scale of 0.94. At the full plan's
        // step of 1 each frequency gets 121 cases, and at the short plan's step of 5 it gets 25.
        // Only the group that owns the frequency is scaled. Series is the frequency's index and
        // Swept is t.
        for (int32_t t = -OffsetMaxTenths; t <= OffsetMaxTenths; t += Plan.OffsetStepTenths) {
            const double scale = 1 + t / 1000.0;
            const bool low = f < 4;
            cases.push_back(
                Make("frequency-" + std::to_string(int(DtmfFreqs[f])) + "Hz-" + Signed(t, true) + "pct",
                     Steady(keys, DecodeDBm0, DecodeDBm0, low ? scale : 1, low ? 1 : scale), keys, f, t));
        }
    }
    return cases;
}

std::vector<TCase> FrequencyBothCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    for (int32_t way = 0; way < 2; ++way)
        for (int32_t t = -OffsetMaxTenths; t <= OffsetMaxTenths; t += Plan.OffsetStepTenths) {
            // Way 0 moves both tones the same way, and way 1 moves them apart. For example, t = 30
            // gives low*1.03 and high*1.03, or low*1.03 and high*0.97. Series holds the way.
            const double up = 1 + t / 1000.0, down = 1 - t / 1000.0;
            cases.push_back(Make(std::string("frequency-both-") + (way == 0 ? "same-" : "opposite-") +
                                     Signed(t, true) + "pct",
                                 Steady(Plan.SweepKeys, DecodeDBm0, DecodeDBm0, up, way == 0 ? up : down),
                                 Plan.SweepKeys, way, t));
        }
    return cases;
}

std::vector<TCase> TwistCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // The swept value is the high group's level over the low group's: below 0 the high group steps
    // down from the top level, above 0 the low group does.
    for (int32_t t = -TwistMaxDb; t <= TwistMaxDb; t += Plan.TwistStepDb) {
        // Examples: t = -5 gives high -8 and low -3; t = 7 gives low -10 and high -3; t = 0 puts
        // both at -3 dBm0. The louder group therefore stays at TwistTopDBm0.
        const double high = t < 0 ? TwistTopDBm0 + t : TwistTopDBm0,
                     low = t > 0 ? TwistTopDBm0 - t : TwistTopDBm0;
        cases.push_back(Make("twist-" + Signed(t, false) + "dB", Steady(Plan.SweepKeys, low, high),
                             Plan.SweepKeys, 0, t));
    }
    return cases;
}

std::vector<TCase> DurationCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // There are 51 durations from 10 to 60 ms, each key followed by ApartMs of silence. Every key
    // is expected at every duration.
    for (int32_t d = DurationMinMs; d <= DurationMaxMs; ++d)
        cases.push_back(Timed("duration-" + std::to_string(d) + "ms", d, Plan.SweepKeys, Plan.SweepKeys,
                              [d](TSignalBuilder& B, char K) {
                                  Burst(B, K, DecodeDBm0, DecodeDBm0, d);
                                  B.Silence(ApartMs);
                              }));
    return cases;
}

std::vector<TCase> PauseCases(const TPlan& Plan) {
    std::string twice;
    // Each key is doubled, because each pair of tones must read as two digits: "159D" becomes
    // "115599DD".
    for (char k : Plan.SweepKeys)
        twice += std::string(2, k);
    return TwoToneCases("pause-", PauseMinMs, PauseMaxMs, PairToneMs, Plan.SweepKeys, twice);
}

std::vector<TCase> InterruptionCases(const TPlan& Plan) {
    // Expected is each key once, because the two halves of an interrupted tone must read as one
    // digit.
    return TwoToneCases("interruption-", GapMinMs, GapMaxMs, HalfToneMs, Plan.SweepKeys, Plan.SweepKeys);
}

std::vector<TCase> CycleCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // Builds the steady timeline itself, with the given tone and pause lengths and the
    // requirement's cycle keys. It records each burst's span in seconds, as Channel does.
    auto make = [&](int32_t ToneMs, int32_t PauseMs, int32_t Series) {
        TSignalBuilder b;
        TCase c;
        b.Silence(LeadMs);
        for (size_t i = 0; i < Plan.CycleKeys.size(); ++i) {
            if (i > 0) b.Silence(PauseMs);
            const double start = double(b.Size()) / SignalRateHz;
            Burst(b, Plan.CycleKeys[i], DecodeDBm0, DecodeDBm0, ToneMs);
            c.Bursts.push_back({start, double(b.Size()) / SignalRateHz});
        }
        b.Silence(TailMs);
        c.Name = Format("cycle-%d-%dms", ToneMs, PauseMs);
        c.Samples = b.Samples();
        c.Expected = Plan.CycleKeys;
        c.Series = Series;
        // Swept is the cycle period. For example, 40 + 53 gives 93 ms.
        c.Swept = ToneMs + PauseMs;
        cases.push_back(std::move(c));
    };
    // Series 0 marks this case alone, because the grid's tone lengths never go below 35. Its 53 ms
    // pause also lies outside the grid, so it is never repeated there.
    make(CycleToneMs, CyclePauseMs, 0); // the requirement's cycle
    // Tone and pause each step from 50 down to 35 ms. The full plan's step of 1 gives 16*16 = 256
    // grid cases and the short plan's step of 5 gives 4*4 = 16. Series is the tone length.
    for (int32_t t = CycleLongestMs; t >= CycleShortestMs; t -= Plan.CycleStepMs)
        for (int32_t p = CycleLongestMs; p >= CycleShortestMs; p -= Plan.CycleStepMs)
            make(t, p, t);
    return cases;
}

std::vector<TCase> NoiseCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    const std::string keys = Repeat(std::string(Keys), Plan.NoiseRounds);
    // SNR per tone: each tone's power over the noise's, over the whole band to 4000 Hz.
    const double tonePower = ToneAmplitude(DecodeDBm0) * ToneAmplitude(DecodeDBm0) / 2;
    // A sine of amplitude A has power A*A/2. The noise RMS is the square root of the tone power
    // over 10^(s/10), so s = 10 makes the noise power one tenth of each tone's power. The full
    // plan gives 41 SNRs from 30 to -10. The short plan's step of 3 stops at -9, giving 14. The
    // seed 1000+s differs for each SNR.
    for (int32_t s = NoiseTopDb; s >= NoiseBottomDb; s -= Plan.NoiseStepDb)
        cases.push_back(Make("noise-" + Signed(s, false) + "dB",
                             Steady(keys, DecodeDBm0, DecodeDBm0, 1, 1,
                                    std::sqrt(tonePower / std::pow(10.0, s / 10.0)), uint64_t(1000 + s)),
                             keys, 0, s));
    return cases;
}

std::vector<TCase> DialToneCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // Series 0 is the two-sine dial tone and 1 is the single sine. k runs from -20 to 25 dB: 46
    // steps each in the full plan, 10 in the short plan.
    for (int32_t d = 0; d < DialToneCount; ++d)
        for (int32_t k = DialToneBelowDb; k <= DialToneAboveDb; k += Plan.DialToneStepDb) {
            TSignalBuilder b = Channel(Plan.SweepKeys, ChannelDBm0, nullptr);
            // The dial tone's power k dB above each DTMF tone's: the two sines of 350+440 Hz 3 dB
            // below that each.
            const double level = ChannelDBm0 + k;
            // Each sine is 10*log10(2), about 3.01 dB, below the target, so the two together have
            // the target power. At k = 25 the target is 15 dBm0 and each sine is about 11.99.
            if (d == 0) {
                b.AddSine(350, level - 10 * std::log10(2.0));
                b.AddSine(440, level - 10 * std::log10(2.0));
            } else {
                b.AddSine(425, level);
            }
            cases.push_back(
                Make(Format("dial-tone-%s-%sdB", d == 0 ? "350-440" : "425", Signed(k, false).c_str()),
                     b.Samples(), Plan.SweepKeys, d, k));
        }
    return cases;
}

std::vector<TCase> ThirdToneCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // Frequencies from 300 to 3400 Hz in steps of Plan.ThirdToneStepHz. Any frequency within 5 %
    // of a DTMF frequency d, that is inside [0.95d, 1.05d], is skipped. Each kept frequency gets
    // 21 levels, from -40 to 0 dB in the full plan, and Series holds its frequency in Hz.
    for (int32_t f = ThirdToneLowHz; f <= ThirdToneHighHz; f += Plan.ThirdToneStepHz) {
        bool nearDtmf = false;
        for (double d : DtmfFreqs)
            nearDtmf = nearDtmf || std::fabs(f - d) <= ThirdToneGuard * d;
        if (nearDtmf) continue;
        for (int32_t k = ThirdToneBottomDb; k <= ThirdToneTopDb; k += Plan.ThirdToneStepDb) {
            TSignalBuilder b = Channel(Plan.SweepKeys, ChannelDBm0, nullptr);
            b.AddSine(f, ChannelDBm0 + k);
            cases.push_back(Make(Format("third-tone-%dHz-%sdB", f, Signed(k, false).c_str()), b.Samples(),
                                 Plan.SweepKeys, f, k));
        }
    }
    return cases;
}

std::vector<TCase> CodecCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    const std::string keys = DecodeKeys(Plan);
    // The clean signal is built once and passed through each codec in turn.
    const std::vector<int16_t> clean = Steady(keys, DecodeDBm0, DecodeDBm0);
    for (int32_t i = 0; i < int32_t(sizeof AllCodecs / sizeof AllCodecs[0]); ++i) {
        std::vector<int16_t> coded;
        std::string error;
        // A codec that fails leaves silence, which fails the test rather than passing the clean signal.
        if (!ThroughCodec(AllCodecs[i], clean, coded, error)) coded.assign(clean.size(), 0);
        // The codec's index serves as both Series and Swept. The error text from a failed codec is
        // discarded.
        cases.push_back(Make(std::string("codec-") + CodecFileName(AllCodecs[i]), coded, keys, i, i));
    }
    return cases;
}

std::vector<TCase> EchoCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    const std::string keys = DecodeKeys(Plan);
    for (int32_t e = 0; e < int32_t(sizeof Echoes / sizeof Echoes[0]); ++e) {
        std::vector<std::pair<double, double>> bursts;
        // Channel records each burst's span, and the echo's MayRead order below depends on these
        // spans.
        TSignalBuilder b = Channel(keys, DecodeDBm0, &bursts);
        b.AddEcho(Echoes[e].DelayMs, Echoes[e].DownDb);
        // For example, the first entry in Echoes gives the name "echo-20ms-m12dB". Swept is the
        // delay in ms.
        TCase c = Make(Format("echo-%dms-m%gdB", Echoes[e].DelayMs, Echoes[e].DownDb), b.Samples(), keys, e,
                       Echoes[e].DelayMs);
        // An echo that starts after its own tone has ended is a burst of its own, which a receiver
        // may read: every burst, tones and such echoes, in order of their start.
        const double delayS = Echoes[e].DelayMs / 1000.0;
        // MayRead is filled only when the delay is at least the 50 ms tone length. With the echoes
        // listed, the 20 ms echo leaves MayRead empty and the 150 ms echo fills it.
        if (delayS >= OnMs / 1000.0) {
            std::vector<std::pair<double, char>> all;
            for (size_t i = 0; i < keys.size(); ++i) {
                all.push_back({bursts[i].first, keys[i]});
                // Each key is listed twice: at its burst start and at that start plus the delay.
                // Bursts start 0.1 s apart, so a 150 ms echo of key i falls between the starts of
                // keys i+1 and i+2, and MayRead interleaves as k0 k1 e0 k2 e1 and so on. The extra
                // 1e-6 s puts an echo after a tone that starts at the same instant, as a 100 ms
                // delay would.
                all.push_back({bursts[i].first + delayS + 1e-6, keys[i]}); // after a tone starting then
            }
            // The sort is stable, so entries with equal times keep the order in which they were
            // pushed.
            std::stable_sort(all.begin(), all.end(),
                             [](const auto& A, const auto& B) { return A.first < B.first; });
            for (const auto& a : all)
                c.MayRead += a.second;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

std::vector<TCase> TimingCases(const TPlan& Plan) {
    TCase c;
    const std::string keys = DecodeKeys(Plan);
    // Channel writes the burst spans straight into the case. Series and Swept stay 0.
    TSignalBuilder b = Channel(keys, DecodeDBm0, &c.Bursts);
    c.Name = "timing";
    c.Samples = b.Samples();
    c.Expected = keys;
    return {c};
}

} // namespace

// These are the names used on the command line. A value outside the enum gives "?".
const char* SweepName(TSweep S) {
    switch (S) {
    case TSweep::Decode:
        return "decode";
    case TSweep::Frequency:
        return "frequency";
    case TSweep::Twist:
        return "twist";
    case TSweep::Level:
        return "level";
    case TSweep::Duration:
        return "duration";
    case TSweep::Pause:
        return "pause";
    case TSweep::Interruption:
        return "interruption";
    case TSweep::Noise:
        return "noise";
    case TSweep::TalkOff:
        return "talk-off";
    case TSweep::FrequencyBoth:
        return "frequency-both";
    case TSweep::LevelReject:
        return "level-reject";
    case TSweep::Cycle:
        return "cycle";
    case TSweep::DialTone:
        return "dial-tone";
    case TSweep::ThirdTone:
        return "third-tone";
    case TSweep::Codec:
        return "codec";
    case TSweep::Echo:
        return "echo";
    case TSweep::TalkDown:
        return "talk-down";
    case TSweep::Timing:
        return "timing";
    }
    return "?";
}

// All of TPlan's default member values, which make up the finest grid.
TPlan FullPlan() {
    return TPlan{};
}

TPlan ShortPlan() {
    TPlan p;
    p.DecodeRounds = 1;
    p.OffsetStepTenths = 5;
    p.TwistStepDb = 2;
    p.NoiseStepDb = 3;
    p.NoiseRounds = 1;
    p.SweepKeys = "159D"; // every frequency once
    p.DialToneStepDb = 5;
    p.ThirdToneStepHz = 300;
    p.ThirdToneStepDb = 4;
    p.CycleStepMs = 5;
    // The 1111 and 5555 runs are kept as in the full plan's cycle keys, with the middle shortened
    // to 9 and D.
    p.CycleKeys = "1111" + std::string("9D") + "5555";
    p.TalkDownRounds = 1;
    p.TalkDownStretches = 2;
    p.LevelRejectStepDb = 3;
    return p;
}

// Any Series other than 0 is named as the single-sine tone.
const char* DialToneName(int32_t Series) {
    return Series == 0 ? "350+440 Hz" : "425 Hz";
}

// The level sweep always steps by 1 dB, whatever the plan. Talk-down and talk-off give no cases
// here, so callers must build them with TalkDownCases and the talk-off functions.
std::vector<TCase> MakeCases(TSweep S, const TPlan& Plan) {
    switch (S) {
    case TSweep::Decode:
        return DecodeCases(Plan);
    case TSweep::Frequency:
        return FrequencyCases(Plan);
    case TSweep::FrequencyBoth:
        return FrequencyBothCases(Plan);
    case TSweep::Twist:
        return TwistCases(Plan);
    case TSweep::Level:
        return LevelCases("level-", LevelTopDBm0, LevelBottomDBm0, 1, Plan.SweepKeys);
    case TSweep::LevelReject:
        return LevelCases("level-reject-", LevelRejectTopDBm0, LevelRejectBottomDBm0, Plan.LevelRejectStepDb,
                          Plan.SweepKeys);
    case TSweep::Duration:
        return DurationCases(Plan);
    case TSweep::Pause:
        return PauseCases(Plan);
    case TSweep::Interruption:
        return InterruptionCases(Plan);
    case TSweep::Cycle:
        return CycleCases(Plan);
    case TSweep::Noise:
        return NoiseCases(Plan);
    case TSweep::DialTone:
        return DialToneCases(Plan);
    case TSweep::ThirdTone:
        return ThirdToneCases(Plan);
    case TSweep::Codec:
        return CodecCases(Plan);
    case TSweep::Echo:
        return EchoCases(Plan);
    case TSweep::Timing:
        return TimingCases(Plan);
    case TSweep::TalkDown: // over the talk-off audio: TalkDownCases
    case TSweep::TalkOff:
        break; // audio from files or speech: TalkOff.h
    }
    return {};
}

double ActiveLevelDBm0(const std::vector<int16_t>& X, size_t First, size_t Count) {
    constexpr size_t Frame = 80; // 10 ms
    std::vector<double> power;
    // Only whole 80-sample frames that lie inside both the range and X are measured, so a partial
    // frame at the end is dropped.
    for (size_t i = First; i + Frame <= First + Count && i + Frame <= X.size(); i += Frame) {
        double p = 0;
        for (size_t j = i; j < i + Frame; ++j)
            p += double(X[j]) * X[j];
        power.push_back(p / Frame);
    }
    // No whole frame fits, or the range is empty: this returns minus infinity.
    if (power.empty()) return -std::numeric_limits<double>::infinity();
    const double loudest = *std::max_element(power.begin(), power.end());
    double sum = 0;
    size_t n = 0;
    // A frame is kept when its power is at least 1/1000 of the loudest frame's power. For example,
    // with frame powers 1e6, 500 and 2e5 the threshold is 1000, so 500 is dropped and the mean is
    // 6e5. When every frame is silent all of them pass, but the sum is 0.
    for (double p : power)
        if (p >= loudest / 1000) sum += p, ++n; // within 30 dB of the loudest
    // The reference is the power of a 0 dBm0 sine, A*A/2, so the result is in dBm0.
    const double zero = ToneAmplitude(0) * ToneAmplitude(0) / 2;
    return n == 0 || sum <= 0 ? -std::numeric_limits<double>::infinity()
                              : 10 * std::log10(sum / double(n) / zero);
}

std::vector<TCase> TalkDownCases(const TPlan& Plan, const std::vector<TCase>& Speech) {
    // All the speech clips are joined into one stream, in order.
    std::vector<int16_t> all;
    for (const TCase& s : Speech)
        all.insert(all.end(), s.Samples.begin(), s.Samples.end());
    std::vector<TCase> cases;
    if (all.empty()) return cases;
    const std::string keys = Repeat(std::string(Keys), Plan.TalkDownRounds);
    // The digits are built once, and each stretch is mixed into a copy of them.
    const TSignalBuilder digits = Channel(keys, ChannelDBm0, nullptr);
    const size_t length = digits.Size(), n = size_t(std::max<int32_t>(1, Plan.TalkDownStretches));
    // n is at least 1. The offset spreads the stretches so the last one ends exactly at the
    // audio's end. For example, 100000 samples, a length of 30000 and n = 8 give offsets of
    // j*10000, up to 70000. Audio no longer than the digits gives every stretch offset 0, and the
    // modulo wraps it, so all the stretches are the same.
    for (size_t j = 0; j < n; ++j) {
        // Stretches spread evenly from the audio's start to its end (wrapping round when it is short).
        const size_t offset = n == 1 || all.size() <= length ? 0 : j * (all.size() - length) / (n - 1);
        std::vector<int16_t> stretch(length);
        for (size_t i = 0; i < length; ++i)
            stretch[i] = all[(offset + i) % all.size()];
        const double level = ActiveLevelDBm0(stretch, 0, length);
        // A skipped stretch still uses up its number j+1, so case names can have gaps.
        if (!std::isfinite(level)) continue; // silence: no speech to lay under the keys
        TSignalBuilder b = digits;
        // The gain brings the stretch's active level to TalkDownSpeechDBm0. A stretch measured at
        // -25 dBm0 gets a gain of 10^(10/20), about 3.16.
        b.Mix(stretch, 0, std::pow(10.0, (TalkDownSpeechDBm0 - level) / 20));
        cases.push_back(Make(Format("talk-down-%zu", j + 1), b.Samples(), keys, 0, int32_t(j + 1)));
    }
    return cases;
}
