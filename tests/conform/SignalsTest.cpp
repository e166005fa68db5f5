// The test signals measured by means of their own: each tone's frequency and level from a windowed
// spectrum, burst and pause lengths from the samples, the noise's power and whiteness.
#include "Signals.h"
#include "Codec.h"
#include "Sweeps.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using tones::Pi;

// The amplitude of the sine of F in X[First .. First+N), from a Hann-windowed projection onto a sine
// and a cosine, so that a stronger tone a few hundred hertz away does not leak in.
double AmplitudeAt(const std::vector<int16_t>& X, size_t First, size_t N, double F) {
    double s = 0, c = 0, sum = 0;
    for (size_t i = 0; i < N; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * Pi * double(i) / double(N - 1));
        const double t = 2 * Pi * F * double(First + i) / SignalRateHz;
        s += w * X[First + i] * std::sin(t);
        c += w * X[First + i] * std::cos(t);
        sum += w;
    }
    return 2 * std::hypot(s, c) / sum;
}

// The frequency near Guess with the largest Hann-windowed spectral magnitude, in 0.05 Hz steps.
double PeakFrequency(const std::vector<int16_t>& X, size_t First, size_t N, double Guess) {
    double best = 0, bestF = 0;
    for (double f = Guess * 0.985; f <= Guess * 1.015; f += 0.05) {
        double s = 0, c = 0;
        for (size_t i = 0; i < N; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * Pi * double(i) / double(N - 1));
            const double t = 2 * Pi * f * double(i) / SignalRateHz;
            s += w * X[First + i] * std::sin(t);
            c += w * X[First + i] * std::cos(t);
        }
        if (std::hypot(s, c) > best) best = std::hypot(s, c), bestF = f;
    }
    return bestF;
}

// The runs of non-zero samples, as (first, length), where runs less than MinGap zeros apart join.
std::vector<std::pair<size_t, size_t>> Bursts(const std::vector<int16_t>& X, size_t MinGap = 4) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t i = 0;
    while (i < X.size()) {
        if (X[i] == 0) {
            ++i;
            continue;
        }
        size_t last = i, j = i;
        while (j < X.size() && j - last <= MinGap) {
            if (X[j] != 0) last = j;
            ++j;
        }
        out.push_back({i, last - i + 1});
        i = last + 1;
    }
    return out;
}

std::map<std::string, TCase> ByName(TSweep S, const TPlan& P) {
    std::map<std::string, TCase> m;
    for (TCase& c : MakeCases(S, P))
        m[c.Name] = std::move(c);
    return m;
}

const size_t Lead = size_t(sweep::LeadMs) * 8, OnSamples = size_t(sweep::OnMs) * 8;

TEST(Signals, ZeroDBm0Is3Point14DbBelowAFullScaleSine) {
    EXPECT_NEAR(20 * std::log10(FullScaleSine / ToneAmplitude(0)), 3.14, 1e-9);
    EXPECT_NEAR(ToneAmplitude(-20) / ToneAmplitude(0), 0.1, 1e-12);
}

TEST(Signals, KeysMakeTheirTonePairsAndNothingElseIsAKey) {
    const struct {
        char Key;
        double Low, High;
    } table[] = {{'1', 697, 1209}, {'5', 770, 1336}, {'9', 852, 1477}, {'D', 941, 1633},
                 {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'A', 697, 1633}};
    for (const auto& t : table) {
        double low = 0, high = 0;
        ASSERT_TRUE(KeyTones(t.Key, low, high)) << t.Key;
        EXPECT_EQ(low, t.Low) << t.Key;
        EXPECT_EQ(high, t.High) << t.Key;
    }
    double low, high;
    for (char c : {'E', 'a', ' ', '\0'})
        EXPECT_FALSE(KeyTones(c, low, high)) << int(c);
}

// The tone under test is off by the case's offset, its partner is not.
TEST(Signals, FrequencyCasesOffsetOneToneByTheirStep) {
    const auto cases = ByName(TSweep::Frequency, FullPlan());
    EXPECT_EQ(cases.size(), 8u * 121u);
    const struct {
        const char* Name;
        double Tone, Partner;
    } table[] = {
        {"frequency-697Hz-p1.5pct", 697 * 1.015, 1209}, {"frequency-697Hz-m3.6pct", 697 * 0.964, 1209},
        {"frequency-1633Hz-m6.0pct", 1633 * 0.94, 697}, {"frequency-941Hz-p0.1pct", 941 * 1.001, 1209},
        {"frequency-1336Hz-0.0pct", 1336, 697},         {"frequency-1209Hz-p6.0pct", 1209 * 1.06, 697}};
    for (const auto& t : table) {
        const auto it = cases.find(t.Name);
        ASSERT_NE(it, cases.end()) << t.Name;
        // The first burst; its peak found to within 0.05 Hz steps, so within 0.1 % is one offset step.
        EXPECT_NEAR(PeakFrequency(it->second.Samples, Lead, OnSamples, t.Tone), t.Tone, t.Tone * 0.001)
            << t.Name;
        EXPECT_NEAR(PeakFrequency(it->second.Samples, Lead, OnSamples, t.Partner), t.Partner,
                    t.Partner * 0.001)
            << t.Name;
    }
}

TEST(Signals, LevelAndTwistCasesHaveEachToneAtItsLevel) {
    const auto level = ByName(TSweep::Level, FullPlan()), twist = ByName(TSweep::Twist, FullPlan());
    const struct {
        const std::map<std::string, TCase>* Set;
        const char* Name;
        double LowDBm0, HighDBm0;
    } table[] = {{&level, "level-m25dBm0", -25, -25}, {&level, "level-m50dBm0", -50, -50},
                 {&level, "level-m3dBm0", -3, -3},    {&twist, "twist-m8dB", -3, -11},
                 {&twist, "twist-p4dB", -7, -3},      {&twist, "twist-0dB", -3, -3}};
    for (const auto& t : table) {
        const TCase& c = t.Set->at(t.Name);
        // The first key is 1: 697 + 1209 Hz.
        const double low = AmplitudeAt(c.Samples, Lead, OnSamples, 697);
        const double high = AmplitudeAt(c.Samples, Lead, OnSamples, 1209);
        EXPECT_NEAR(20 * std::log10(low / ToneAmplitude(0)), t.LowDBm0, t.LowDBm0 < -40 ? 0.3 : 0.1)
            << t.Name;
        EXPECT_NEAR(20 * std::log10(high / ToneAmplitude(0)), t.HighDBm0, t.HighDBm0 < -40 ? 0.3 : 0.1)
            << t.Name;
    }
}

// Two tones at +3 dBm0 each exceed 16 bits: the signal saturates instead of wrapping round.
TEST(Signals, LoudPairsSaturateAndQuietOnesDoNot) {
    const auto level = ByName(TSweep::Level, FullPlan());
    for (const char* name : {"level-p3dBm0", "level-0dBm0"}) {
        int top = 0, bottom = 0;
        for (int16_t x : level.at(name).Samples)
            top = std::max<int>(top, x), bottom = std::min<int>(bottom, x);
        EXPECT_EQ(top, 32767) << name;
        EXPECT_EQ(bottom, -32768) << name;
    }
    int peak = 0;
    for (int16_t x : level.at("level-m3dBm0").Samples)
        peak = std::max<int>(peak, std::abs(int(x)));
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 0.95 * 2 * ToneAmplitude(-3));
}

TEST(Signals, BurstsAndPausesLastTheirMilliseconds) {
    const TPlan plan = FullPlan();
    const auto duration = ByName(TSweep::Duration, plan), pause = ByName(TSweep::Pause, plan),
               gap = ByName(TSweep::Interruption, plan), decode = ByName(TSweep::Decode, plan);
    const struct {
        const std::map<std::string, TCase>* Set;
        const char* Name;
        size_t Bursts;
        int32_t OnMs, OffMs; // every burst, and the silence after it when the next is of the same key
    } table[] = {{&duration, "duration-23ms", 16, 23, 0}, {&duration, "duration-40ms", 16, 40, 0},
                 {&pause, "pause-40ms", 32, 50, 40},      {&pause, "pause-10ms", 32, 50, 10},
                 {&gap, "interruption-10ms", 32, 60, 10}, {&gap, "interruption-1ms", 32, 60, 1},
                 {&decode, "decode", 160, 50, 50}};
    for (const auto& t : table) {
        const TCase& c = t.Set->at(t.Name);
        const auto bursts = Bursts(c.Samples);
        ASSERT_EQ(bursts.size(), t.Bursts) << t.Name;
        EXPECT_EQ(bursts.front().first, Lead) << t.Name;
        for (size_t i = 0; i < bursts.size(); ++i) {
            // A tone starting or ending near a zero of both sines may round its outer sample to 0.
            EXPECT_NEAR(double(bursts[i].second), t.OnMs * 8.0, 2) << t.Name << " burst " << i;
            if (t.OffMs > 0 && i % 2 == 0 && i + 1 < bursts.size()) {
                EXPECT_NEAR(double(bursts[i + 1].first - bursts[i].first - bursts[i].second), t.OffMs * 8.0,
                            2)
                    << t.Name << " after burst " << i;
            }
        }
        EXPECT_NEAR(double(c.Samples.size() - bursts.back().first - bursts.back().second),
                    (sweep::TailMs + (t.Set == &decode ? 0 : 100)) * 8.0, 2)
            << t.Name;
    }
}

TEST(Signals, NoiseHasItsPowerAndIsWhite) {
    TSignalBuilder b;
    b.Silence(20000); // 160 000 samples
    b.AddNoise(1000, 7);
    const std::vector<int16_t> x = b.Samples();
    double sum = 0, power = 0, lag1 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sum += x[i];
        power += double(x[i]) * x[i];
        if (i > 0) lag1 += double(x[i]) * x[i - 1];
    }
    const double n = double(x.size());
    EXPECT_NEAR(std::sqrt(power / n), 1000, 10); // 1 %: six standard errors
    EXPECT_NEAR(sum / n, 0, 15);
    EXPECT_NEAR(lag1 / power, 0, 0.015);
    // The same seed gives the same noise, another seed other noise.
    TSignalBuilder again, other;
    again.Silence(100), other.Silence(100);
    again.AddNoise(1000, 7), other.AddNoise(1000, 8);
    EXPECT_EQ(again.Samples(), std::vector<int16_t>(x.begin(), x.begin() + 800));
    EXPECT_NE(other.Samples(), again.Samples());
}

// The SNR per tone, from the noise alone in the silence before the first digit and after the last.
TEST(Signals, NoiseCasesHaveTheirSnrPerTone) {
    const auto noise = ByName(TSweep::Noise, FullPlan());
    EXPECT_EQ(noise.at("noise-p15dB").Expected.size(), 112u);
    const double tonePower = ToneAmplitude(-4) * ToneAmplitude(-4) / 2;
    for (const char* name : {"noise-p30dB", "noise-p15dB", "noise-p6dB"}) {
        const std::vector<int16_t>& x = noise.at(name).Samples;
        double power = 0;
        size_t n = 0;
        for (size_t i = 0; i < Lead; ++i, ++n)
            power += double(x[i]) * x[i];
        for (size_t i = x.size() - size_t(sweep::TailMs) * 8; i < x.size(); ++i, ++n)
            power += double(x[i]) * x[i];
        const double snr = 10 * std::log10(tonePower / (power / double(n)));
        EXPECT_NEAR(snr, std::atof(name + 7), 0.3) << name; // 4000 samples: about 0.1 dB standard error
    }
}

double DBm0Of(double Amplitude) {
    return 20 * std::log10(Amplitude / ToneAmplitude(0));
}

// The dial tone is under the whole signal, its silence included: measured in the lead, where no key
// sounds, each of its sines at its level (350+440 Hz: the pair's power k dB over each DTMF tone's,
// so each sine 3 dB below that), and nothing at the other dial tone's frequencies.
TEST(Signals, DialToneCasesCarryTheirToneThroughout) {
    const auto cases = ByName(TSweep::DialTone, FullPlan());
    EXPECT_EQ(cases.size(), 2u * 46u); // -20 .. +25 dB in 1 dB steps, two dial tones
    const size_t tail = sweep::TailMs * 8;
    const struct {
        const char* Name;
        std::vector<double> Hz;
        double EachDBm0;
    } table[] = {{"dial-tone-350-440-m20dB", {350, 440}, -30 - 3.0103},
                 {"dial-tone-350-440-0dB", {350, 440}, -10 - 3.0103},
                 {"dial-tone-425-p10dB", {425}, 0},
                 {"dial-tone-425-m7dB", {425}, -17}};
    for (const auto& t : table) {
        const TCase& c = cases.at(t.Name);
        for (double hz : t.Hz) {
            EXPECT_NEAR(PeakFrequency(c.Samples, 0, Lead, hz), hz, 0.2) << t.Name;
            EXPECT_NEAR(DBm0Of(AmplitudeAt(c.Samples, 0, Lead, hz)), t.EachDBm0, 0.1) << t.Name << " " << hz;
            EXPECT_NEAR(DBm0Of(AmplitudeAt(c.Samples, c.Samples.size() - tail, tail, hz)), t.EachDBm0, 0.1)
                << t.Name << " at the end";
        }
        for (double other : {350.0, 425.0, 440.0})
            if (std::find(t.Hz.begin(), t.Hz.end(), other) == t.Hz.end()) {
                EXPECT_LT(DBm0Of(AmplitudeAt(c.Samples, 0, Lead, other)), t.EachDBm0 - 25)
                    << t.Name << " " << other;
            }
        // The keys under it at -10 dBm0 per tone (the first is 1: 697 + 1209 Hz).
        EXPECT_NEAR(DBm0Of(AmplitudeAt(c.Samples, Lead, OnSamples, 697)), -10, 0.2) << t.Name;
        EXPECT_NEAR(DBm0Of(AmplitudeAt(c.Samples, Lead, OnSamples, 1209)), -10, 0.2) << t.Name;
    }
}

// The third tones: 300 to 3400 Hz in 100 Hz steps, none within 5 % of a DTMF frequency, each at its
// level below the pair.
TEST(Signals, ThirdToneCasesKeepClearOfTheDtmfFrequencies) {
    const auto all = MakeCases(TSweep::ThirdTone, FullPlan());
    std::vector<int32_t> hz;
    for (const TCase& c : all)
        if (hz.empty() || hz.back() != c.Series) hz.push_back(c.Series);
    const std::vector<int32_t> want = {300,  400,  500,  600,  1000, 1100, 1800, 1900, 2000, 2100, 2200, 2300,
                                       2400, 2500, 2600, 2700, 2800, 2900, 3000, 3100, 3200, 3300, 3400};
    EXPECT_EQ(hz, want);
    const auto cases = ByName(TSweep::ThirdTone, FullPlan());
    for (const auto& t :
         {std::make_pair("third-tone-300Hz-m16dB", -26.0), std::make_pair("third-tone-1100Hz-m40dB", -50.0),
          std::make_pair("third-tone-3400Hz-0dB", -10.0)}) {
        const TCase& c = cases.at(t.first);
        EXPECT_NEAR(PeakFrequency(c.Samples, 0, Lead, c.Series), c.Series, 0.2) << t.first;
        EXPECT_NEAR(DBm0Of(AmplitudeAt(c.Samples, 0, Lead, c.Series)), t.second, 0.15) << t.first;
        EXPECT_NEAR(DBm0Of(AmplitudeAt(c.Samples, Lead, OnSamples, 697)), -10, 0.2) << t.first;
    }
}

// Both tones off together: the same way, or the low one up and the high one down.
TEST(Signals, FrequencyBothCasesMoveBothTones) {
    const auto cases = ByName(TSweep::FrequencyBoth, FullPlan());
    EXPECT_EQ(cases.size(), 2u * 121u);
    const struct {
        const char* Name;
        double Low, High;
    } table[] = {{"frequency-both-same-p3.0pct", 697 * 1.03, 1209 * 1.03},
                 {"frequency-both-same-m1.5pct", 697 * 0.985, 1209 * 0.985},
                 {"frequency-both-opposite-p3.6pct", 697 * 1.036, 1209 * 0.964},
                 {"frequency-both-opposite-m6.0pct", 697 * 0.94, 1209 * 1.06}};
    for (const auto& t : table) {
        const TCase& c = cases.at(t.Name);
        EXPECT_EQ(c.Expected, std::string(Keys)) << t.Name;
        EXPECT_NEAR(PeakFrequency(c.Samples, Lead, OnSamples, t.Low), t.Low, t.Low * 0.001) << t.Name;
        EXPECT_NEAR(PeakFrequency(c.Samples, Lead, OnSamples, t.High), t.High, t.High * 0.001) << t.Name;
    }
}

TEST(Signals, LevelRejectCasesReachSeventyBelow) {
    const auto cases = ByName(TSweep::LevelReject, FullPlan());
    EXPECT_EQ(cases.size(), 46u); // -25 .. -70 dBm0
    for (const auto& t :
         {std::make_pair("level-reject-m25dBm0", -25.0), std::make_pair("level-reject-m55dBm0", -55.0),
          std::make_pair("level-reject-m70dBm0", -70.0)}) {
        const TCase& c = cases.at(t.first);
        // At -70 dBm0 a tone's amplitude is 7 steps of 16 bits: the rounding counts.
        EXPECT_NEAR(DBm0Of(AmplitudeAt(c.Samples, Lead, OnSamples, 697)), t.second,
                    t.second < -60 ? 0.5 : 0.1);
        EXPECT_NEAR(DBm0Of(AmplitudeAt(c.Samples, Lead, OnSamples, 1209)), t.second,
                    t.second < -60 ? 0.5 : 0.1);
    }
}

// The cycle sweep: each case's tones and pauses last their milliseconds, the repeated keys as bursts
// of their own, and the burst times the case carries are the samples'.
TEST(Signals, CycleCasesHaveTheirToneAndPause) {
    const TPlan plan = FullPlan();
    const auto all = MakeCases(TSweep::Cycle, plan);
    EXPECT_EQ(all.size(), 1u + 16u * 16u);
    EXPECT_EQ(all[0].Name, "cycle-40-53ms");
    EXPECT_EQ(all[0].Swept, 93);
    EXPECT_EQ(all[0].Expected.substr(0, 4), "1111");
    const auto cases = ByName(TSweep::Cycle, plan);
    for (const auto& t :
         {std::make_pair(40, 53), std::make_pair(35, 35), std::make_pair(50, 35), std::make_pair(42, 47)}) {
        const TCase& c = cases.at("cycle-" + std::to_string(t.first) + "-" + std::to_string(t.second) + "ms");
        const auto bursts = Bursts(c.Samples);
        ASSERT_EQ(bursts.size(), plan.CycleKeys.size()) << c.Name;
        ASSERT_EQ(c.Bursts.size(), bursts.size()) << c.Name;
        for (size_t i = 0; i < bursts.size(); ++i) {
            EXPECT_NEAR(double(bursts[i].second), t.first * 8.0, 2) << c.Name << " burst " << i;
            EXPECT_NEAR(c.Bursts[i].first * 8000, double(bursts[i].first), 2) << c.Name << " burst " << i;
            EXPECT_NEAR(c.Bursts[i].second * 8000, double(bursts[i].first + bursts[i].second), 2) << c.Name;
            if (i + 1 < bursts.size()) {
                EXPECT_NEAR(double(bursts[i + 1].first - bursts[i].first - bursts[i].second), t.second * 8.0,
                            2)
                    << c.Name << " after burst " << i;
            }
        }
        // The repeated keys are the same tone pair each time.
        EXPECT_NEAR(PeakFrequency(c.Samples, bursts[1].first, bursts[1].second, 697), 697, 0.7) << c.Name;
    }
}

// The timing test's truth: each burst's start and end as the samples have them.
TEST(Signals, TimingCaseKnowsWhereItsBurstsAre) {
    const auto timing = MakeCases(TSweep::Timing, FullPlan());
    ASSERT_EQ(timing.size(), 1u);
    const TCase& c = timing[0];
    const auto bursts = Bursts(c.Samples);
    ASSERT_EQ(bursts.size(), 160u);
    ASSERT_EQ(c.Bursts.size(), bursts.size());
    for (size_t i = 0; i < bursts.size(); ++i) {
        EXPECT_NEAR(c.Bursts[i].first * 8000, double(bursts[i].first), 2) << "burst " << i;
        EXPECT_NEAR(c.Bursts[i].second * 8000, double(bursts[i].first + bursts[i].second), 2)
            << "burst " << i;
    }
    EXPECT_EQ(c.Expected, MakeCases(TSweep::Decode, FullPlan())[0].Expected);
}

// The echo is the signal itself, delayed and attenuated; an echo apart from its tone is a burst that
// may be read, in time order.
TEST(Signals, EchoCasesAddADelayedCopy) {
    const TPlan plan = FullPlan();
    const TCase clean = MakeCases(TSweep::Decode, plan)[0];
    const auto echo = MakeCases(TSweep::Echo, plan);
    ASSERT_EQ(echo.size(), 2u);
    for (const TCase& c : echo) {
        const size_t d = size_t(c.Swept) * 8;
        const double gain = std::pow(10.0, -Echoes[c.Series].DownDb / 20);
        ASSERT_EQ(c.Samples.size(), clean.Samples.size());
        double worst = 0;
        for (size_t i = 0; i < c.Samples.size(); ++i) {
            // Where a tone and its echo add up past 16 bits, the channel saturates.
            const double want = std::min(
                32767.0, std::max(-32768.0, clean.Samples[i] + (i >= d ? gain * clean.Samples[i - d] : 0)));
            worst = std::max(worst, std::fabs(c.Samples[i] - want));
        }
        EXPECT_LE(worst, 1.5) << c.Name; // the rounding of both signals and of their copy to 16 bits
        EXPECT_EQ(c.Expected, clean.Expected);
    }
    EXPECT_EQ(echo[0].MayRead, ""); // 20 ms: inside its own tone
    EXPECT_EQ(echo[1].MayRead.size(), 320u);
    EXPECT_EQ(echo[1].MayRead.substr(0, 8), "12132A34"); // 1 2 (echo 1) 3 (echo 2) A (echo 3) 4
}

// The codecs through the libraries: a 1 kHz tone at -10 dBm0 comes back at its level, with what the
// codec adds to it no more than it should, and changed (no codec is a copy). G.711 gives only its own
// code levels, so a second pass changes nothing.
TEST(Signals, CodecsRoundTripThroughTheLibraries) {
    TSignalBuilder b;
    b.Silence(1000);
    b.AddSine(1000, -10);
    const std::vector<int16_t> x = b.Samples();
    const struct {
        TCodec Codec;
        double MinSnrDb, LevelDb;
    } table[] = {{TCodec::ULaw, 33, 0.05},  {TCodec::ALaw, 33, 0.05},    {TCodec::G726_32, 20, 0.5},
                 {TCodec::Gsm0610, 8, 1.5}, {TCodec::ImaAdpcm, 20, 0.5}, {TCodec::Amr122, 8, 1.5},
                 {TCodec::Amr475, 3, 3}};
    for (const auto& t : table) {
        std::vector<int16_t> y;
        std::string error;
        ASSERT_TRUE(ThroughCodec(t.Codec, x, y, error)) << error;
        ASSERT_EQ(y.size(), x.size()) << CodecName(t.Codec);
        EXPECT_NE(y, x) << CodecName(t.Codec);
        // The second half, past any codec's start-up and delay: 500 whole periods, so that the
        // projection onto the sine and cosine of 1 kHz is exact and what is left is all the codec's.
        const size_t first = x.size() / 2, n = x.size() / 2;
        double sn = 0, cs = 0, power = 0;
        for (size_t i = first; i < first + n; ++i) {
            sn += y[i] * std::sin(2 * Pi * 1000 * double(i) / SignalRateHz);
            cs += y[i] * std::cos(2 * Pi * 1000 * double(i) / SignalRateHz);
            power += double(y[i]) * y[i];
        }
        const double a = 2 * std::hypot(sn, cs) / double(n);
        EXPECT_NEAR(DBm0Of(a), -10, t.LevelDb) << CodecName(t.Codec);
        const double rest = power / double(n) - a * a / 2;
        EXPECT_GT(10 * std::log10(a * a / 2 / rest), t.MinSnrDb) << CodecName(t.Codec);
        if (t.Codec == TCodec::ULaw || t.Codec == TCodec::ALaw) {
            std::vector<int16_t> again;
            ASSERT_TRUE(ThroughCodec(t.Codec, y, again, error));
            EXPECT_EQ(again, y) << CodecName(t.Codec);
        }
    }
    // The codec cases are the decode test through each, in order.
    const auto cases = MakeCases(TSweep::Codec, FullPlan());
    ASSERT_EQ(cases.size(), 7u);
    EXPECT_EQ(cases[3].Name, "codec-gsm");
    EXPECT_EQ(cases[6].Expected.size(), 160u);
}

// The speech under the talk-down keys is at its active level, measured over the frames of speech,
// whatever its pauses; the keys are at -10 dBm0.
TEST(Signals, TalkDownLaysSpeechAtItsLevelUnderTheKeys) {
    // Speech as a test makes it: noise in bursts of 200 ms, with 300 ms pauses, 30 s.
    TSignalBuilder s;
    s.Silence(30000);
    s.AddNoise(3000, 11);
    std::vector<int16_t> speech = s.Samples();
    for (size_t i = 0; i < speech.size(); ++i)
        if (i % 4000 >= 1600) speech[i] = 0;
    TCase clip;
    clip.Samples = speech;
    EXPECT_NEAR(ActiveLevelDBm0(speech, 0, speech.size()), DBm0Of(std::sqrt(2.0) * 3000), 0.1);
    TPlan plan = FullPlan();
    const auto cases = TalkDownCases(plan, {clip});
    ASSERT_EQ(cases.size(), size_t(plan.TalkDownStretches));
    // The first stretch starts with the speech's first burst, alone in the lead: -15 dBm0.
    EXPECT_NEAR(ActiveLevelDBm0(cases[0].Samples, 0, Lead), -15, 0.3);
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Expected.size(), 64u);
        // The first key, 1, at -10 dBm0 per tone under the speech (noise at 697 Hz counts a little).
        EXPECT_NEAR(DBm0Of(AmplitudeAt(c.Samples, Lead, OnSamples, 697)), -10, 1.5) << c.Name;
    }
    // The stretches are spread over the audio: no two alike.
    EXPECT_NE(cases[0].Samples, cases[1].Samples);
    EXPECT_NE(cases[1].Samples, cases.back().Samples);
    // Without speech there is nothing to lay under the keys.
    EXPECT_TRUE(TalkDownCases(plan, {}).empty());
}

} // namespace
