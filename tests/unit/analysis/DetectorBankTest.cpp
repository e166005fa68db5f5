// The detector bank against the reference at the settings people study: the Goertzel-style results bit
// for bit, SinSos levels to the integer; and the bank's step sines and cosines against quad
// precision over its whole range of block lengths and rates.
#include "DetectorBank.h"
#include "DetectorSteps.h"
#include "Tones.h"
#include "X87.h"

#include <gtest/gtest.h>

#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using namespace tones;
using TSignal = std::vector<int16_t>;

TSignal Tone(int32_t n, double fs, double f, double a, double phase) {
    TSignal x(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        x[size_t(i)] = Clip(Sine(a, f, i, fs, phase));
    return x;
}

struct TSignalKind {
    const char* Name;
    std::function<TSignal(int32_t N, double Fs)> Make;
};

const TSignalKind Signals[] = {
    {"697+1336 Hz",
     [](int32_t n, double fs) {
         TSignal x = Tone(n, fs, 697, 14000, 0.3), y = Tone(n, fs, 1336, 14000, 2.1);
         for (size_t i = 0; i < x.size(); ++i)
             x[i] = int16_t(x[i] + y[i]);
         return x;
     }},
    {"1633 Hz full scale", [](int32_t n, double fs) { return Tone(n, fs, 1633, 32767, 1.0); }},
    {"1000 Hz, between the frequencies", [](int32_t n, double fs) { return Tone(n, fs, 1000, 20000, 0); }},
    {"941 Hz + 1.5 %", [](int32_t n, double fs) { return Tone(n, fs, 941 * 1.015, 9000, 0.7); }},
    {"noise",
     [](int32_t n, double) {
         std::mt19937 rng(static_cast<uint32_t>(n));
         TSignal x(static_cast<size_t>(n));
         for (auto& s : x)
             s = int16_t(rng());
         return x;
     }},
    {"-32768 throughout", [](int32_t n, double) { return TSignal(size_t(n), int16_t(-32768)); }},
    {"32767, -32768 alternating",
     [](int32_t n, double) {
         TSignal x(static_cast<size_t>(n));
         for (size_t i = 0; i < x.size(); ++i)
             x[i] = i % 2 ? int16_t(-32768) : int16_t(32767);
         return x;
     }},
    {"-32768 at the last sample",
     [](int32_t n, double) {
         TSignal x(static_cast<size_t>(n), 0);
         x.back() = -32768;
         return x;
     }},
};

struct TSetting {
    int32_t N;
    double Fs;
};

// Telephone blocks, the bench's own, odd lengths and rates, one sample, and blocks past the 8192 steps
// that the bank tables (where the anchors turn the table).
const TSetting Settings[] = {{102, 8000},   {205, 8000},   {410, 16000}, {960, 48000},  {8191, 48000},
                             {1, 48000},    {1, 8000},     {2, 11025},   {3, 44100},    {441, 44100},
                             {1103, 11025}, {4999, 22050}, {8192, 8000}, {8193, 48000}, {20011, 8000}};

__attribute__((noinline)) TDetectorResults Under53BitPrecision(const TDetectorBank& Bank, const int16_t* X) {
    const unsigned short original = x87::ControlWord();
    x87::SetControlWord((original & ~0x0F00u) | 0x0200u);
    const TDetectorResults r = Bank.Results(X);
    x87::SetControlWord(original);
    return r;
}

TEST(DetectorBank, SameResultsAsTheReferenceAtEverySetting) {
    double worstRelative = 0;
    for (const TSetting& s : Settings) {
        const TDetectorBank bank(s.N, s.Fs);
        ASSERT_TRUE(bank.Fast()) << s.N << " at " << s.Fs;
        for (const TSignalKind& kind : Signals) {
            const TSignal x = kind.Make(s.N, s.Fs);
            const TDetectorResults ref = DetectorResultsReference(x.data(), s.N, s.Fs);
            for (const TDetectorResults& fast : {bank.Results(x.data()), Under53BitPrecision(bank, x.data())})
                for (int32_t k = 0; k < DtmfFreqCount; ++k) {
                    const auto where = [&] {
                        return testing::Message()
                               << s.N << " samples at " << s.Fs << " Hz, " << kind.Name << ", "
                               << DtmfFreqs[k] << " Hz: " << fast.SinSos[k] << " vs " << ref.SinSos[k];
                    };
                    ASSERT_EQ(std::memcmp(&fast.Goertzel[k], &ref.Goertzel[k], sizeof(double)), 0) << where();
                    ASSERT_EQ(LevelOf(fast.SinSos[k]), LevelOf(ref.SinSos[k])) << where();
                    const double diff = std::fabs(fast.SinSos[k] - ref.SinSos[k]);
                    worstRelative = std::max(worstRelative, diff / std::max(ref.SinSos[k], 1.0));
                }
        }
    }
    EXPECT_LT(worstRelative, 1e-12);
    std::printf("SinSos results differ by at most %.3g relative\n", worstRelative);
}

// One sample gives its magnitude and one at the end its magnitude over N: exact at every setting.
TEST(DetectorBank, SingleSamplesHaveExactAnswers) {
    for (const TSetting& s : Settings) {
        const TDetectorBank bank(s.N, s.Fs);
        TSignal x(static_cast<size_t>(s.N), 0);
        x[0] = -32768;
        const TDetectorResults first = bank.Results(x.data());
        for (int32_t k = 0; k < DtmfFreqCount; ++k)
            EXPECT_EQ(first.SinSos[k], double(32768.0L / s.N)) << s.N << " at " << s.Fs;
        std::fill(x.begin(), x.end(), 0);
        x.back() = 32767;
        const TDetectorResults last = bank.Results(x.data());
        for (int32_t k = 0; k < DtmfFreqCount; ++k)
            EXPECT_EQ(last.Goertzel[k], double(32767.0L / s.N)) << s.N << " at " << s.Fs;
    }
}

__attribute__((noinline)) double StepAngle(double F, double Fs) {
    return steps::SinSosStepAngle(F, Fs);
}

// Largest error of the bank's step sines and cosines at the given indexes, in units of 2^-64, against
// quad precision (i * w is exact there: 20 + 53 bits).
double WorstStepErrorUlps(const TDetectorBank& Bank, const std::vector<int32_t>& Indexes) {
    double worst = 0;
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        const double w = x87::WithExtendedPrecision(StepAngle, DtmfFreqs[k], Bank.RateHz());
        for (int32_t i : Indexes) {
            const __float128 angle = __float128(i) * w;
            long double s, c;
            Bank.StepSinCos(i, k, s, c);
            worst = std::max({worst, double(fabsq(__float128(s) - sinq(angle)) * 0x1p64Q),
                              double(fabsq(__float128(c) - cosq(angle)) * 0x1p64Q)});
        }
    }
    return worst;
}

TEST(DetectorBank, StepSinesAndCosinesStayWithinAFewUlps) {
    const struct {
        int32_t N;
        double Fs;
        int32_t Stride; // every Stride-th index, and the last
        double Ulps;
    } cases[] = {
        {8191, 48000, 3, 3},            // the bench's own, by the narrow reduction
        {8192, 8000, 3, 3},             // angles up to 10 500 rad: the wide reduction
        {MaxBankSamples, 1, 211, 4},    // the largest steps (10 260 rad), 2^20 samples
        {MaxBankSamples, 1e9, 211, 4},  // the smallest steps (4.4e-6 rad)
        {MaxBankSamples, 8000, 211, 4}, // a long telephone block
    };
    for (const auto& c : cases) {
        const TDetectorBank bank(c.N, c.Fs);
        ASSERT_TRUE(bank.Fast());
        std::vector<int32_t> indexes;
        for (int32_t i = 0; i < c.N; i += c.Stride)
            indexes.push_back(i);
        indexes.push_back(c.N - 1);
        const double worst = x87::WithExtendedPrecision(WorstStepErrorUlps, std::cref(bank), indexes);
        EXPECT_LE(worst, c.Ulps) << c.N << " at " << c.Fs;
        std::printf("steps of %d samples at %g Hz: worst error %.2f units of 2^-64\n", c.N, c.Fs, worst);
    }
}

// Outside the range its angles are argued for, the bank hands the work to the reference.
TEST(DetectorBank, OutsideItsRangeTheReferenceAnswers) {
    const TSignal x = Tone(64, 0.5, 697, 10000, 0.2);
    const TDetectorBank slow(64, 0.5);
    EXPECT_FALSE(slow.Fast());
    const TDetectorResults got = slow.Results(x.data()), ref = DetectorResultsReference(x.data(), 64, 0.5);
    EXPECT_EQ(std::memcmp(&got, &ref, sizeof got), 0);
    EXPECT_FALSE(TDetectorBank(MaxBankSamples + 1, 48000).Fast());
    EXPECT_TRUE(TDetectorBank(MaxBankSamples, 48000).Fast());
}

} // namespace
