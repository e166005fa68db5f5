#include "CalcFrq.h"
#include "Tones.h"
#include "X87.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double Fs = 48000.0;
using tones::Pi;

using TDetector = double (*)(const int16_t*, int32_t, double, double);

struct TDetectorCase {
    const char* Name;
    TDetector Fn;
};
const TDetectorCase Detectors[] = {{"CalcSinCos", CalcSinCos}, {"CalcGoertzel", CalcGoertzel}};

TEST(Detectors, OneSampleGivesItsMagnitude) {
    const int16_t values[] = {1, -1, 12345, -32768, 32767};
    for (const auto& d : Detectors)
        for (int16_t v : values)
            for (double f : DtmfFreqs) {
                const int16_t x[1] = {v};
                EXPECT_EQ(d.Fn(x, 1, f, Fs), std::fabs(double(v))) << d.Name << " v=" << v << " f=" << f;
            }
}

TEST(Detectors, SilenceGivesZero) {
    const std::vector<int16_t> zeros(8191, 0);
    for (const auto& d : Detectors)
        for (double f : DtmfFreqs)
            EXPECT_EQ(d.Fn(zeros.data(), 8191, f, Fs), 0.0) << d.Name << " f=" << f;
}

// An impulse at the last index: the resonator's previous state is 0, so the level is exactly |v|/N;
// SinSos sees one term, |v| (|sin| + |cos|) of the last angle.
TEST(Detectors, ImpulseAtTheLastSample) {
    constexpr int32_t n = 8191;
    std::vector<int16_t> x(n, 0);
    for (int16_t v : {int16_t(32767), int16_t(-32768), int16_t(7)}) {
        x[n - 1] = v;
        for (double f : DtmfFreqs) {
            EXPECT_EQ(CalcGoertzel(x.data(), n, f, Fs), double(std::fabs(v / (long double)n))) << f;
            const long double w = double((x87::TwoPi * f) / Fs);
            const long double theta = (n - 1) * w;
            const double expected = double(std::fabs((long double)v) *
                                           (std::fabs(std::sin(theta)) + std::fabs(std::cos(theta))) / n);
            EXPECT_NEAR(CalcSinCos(x.data(), n, f, Fs), expected, 1e-15 * std::fabs(v)) << f;
        }
    }
}

// An impulse at index 0 meets sin 0 = 0 and cos 0 = 1: exactly |v|/N for every frequency.
TEST(Detectors, ImpulseAtTheFirstSampleCorrelatesExactly) {
    constexpr int32_t n = 8191;
    std::vector<int16_t> x(n, 0);
    x[0] = -32768;
    for (double f : DtmfFreqs)
        EXPECT_EQ(CalcSinCos(x.data(), n, f, Fs), double(32768.0L / n)) << f;
}

// A steady tone at f, a*sin(i w + phi): SinSos lies between a/2 and a/sqrt 2; the
// Goertzel-style level follows (a/2)|r cos psi - sin psi| with the tone's phase psi at the last sample.
TEST(Detectors, SteadyToneFollowsTheExpectedEnvelope) {
    constexpr int32_t n = 8191;
    constexpr double a = 30000;
    std::vector<int16_t> x(n);
    for (double f : DtmfFreqs)
        for (double phi : {0.0, 0.4, 1.3, 2.9}) {
            const double w = 2 * Pi * f / Fs;
            for (int32_t i = 0; i < n; ++i)
                x[i] = int16_t(std::lround(a * std::sin(i * w + phi)));
            const double corr = CalcSinCos(x.data(), n, f, Fs);
            EXPECT_NEAR(corr, a / 2 * (std::fabs(std::cos(phi)) + std::fabs(std::sin(phi))), 0.01 * a) << f;
            const double e = std::exp(-w);
            const double r = (std::cos(w) - e) / std::sin(w);
            const double psi = (n - 1) * w + phi;
            EXPECT_NEAR(CalcGoertzel(x.data(), n, f, Fs),
                        a / 2 * std::fabs(r * std::cos(psi) - std::sin(psi)), 0.01 * a)
                << f << " phi=" << phi;
        }
}

// Full-scale white noise from a seeded generator.
std::vector<int16_t> Noise(int32_t n, uint32_t seed) {
    std::vector<int16_t> x(static_cast<size_t>(n));
    for (auto& s : x)
        s = int16_t((seed = seed * 1664525u + 1013904223u) >> 16);
    return x;
}

TEST(Detectors, InstructionAndLibraryPathsAgree) {
    constexpr int32_t n = 8191;
    const std::vector<int16_t> x = Noise(n, 12345);
    for (double f : DtmfFreqs) {
        const double fast = CalcSinCos(x.data(), n, f, Fs);
        EXPECT_NEAR(fast, CalcSinCosLibm(x.data(), n, f, Fs), 1e-12 * fast) << f;
    }
}

#if defined(__i386__) || defined(__x86_64__)
// Windows starts threads at 53-bit precision. The detectors must give the same results as at 64-bit
// precision, and hand the caller's control word back untouched.
TEST(Detectors, IgnoreAndRestoreTheCallersPrecisionControl) {
    constexpr int32_t n = 8191;
    const std::vector<int16_t> x = Noise(n, 99);

    const unsigned short original = x87::ControlWord();
    const unsigned short extended = (original & ~0x0F00u) | 0x0300u;
    const unsigned short dbl = (original & ~0x0F00u) | 0x0200u;
    for (const auto& d : Detectors)
        for (double f : DtmfFreqs) {
            x87::SetControlWord(extended);
            const double at64 = d.Fn(x.data(), n, f, Fs);
            x87::SetControlWord(dbl);
            const double at53 = d.Fn(x.data(), n, f, Fs);
            const unsigned short after = x87::ControlWord();
            x87::SetControlWord(original);
            EXPECT_EQ(at53, at64) << d.Name << " f=" << f;
            EXPECT_EQ(after, dbl) << d.Name;
        }
}
#endif

} // namespace
