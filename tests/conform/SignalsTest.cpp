// The test signals measured by means of their own: each tone's frequency and level from a windowed
// spectrum, burst and pause lengths from the samples, the noise's power and whiteness.
#include "Signals.h"
#include "Scorecard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

constexpr double Pi = 3.14159265358979323846;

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

} // namespace
