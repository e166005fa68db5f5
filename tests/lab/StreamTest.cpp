// The lab's stream and its fast paths: the levels from double sums against the detector bank's, the
// vectorised guard figures against the scalar recurrence and the exact sum, the figures made only
// where a decision reads them, each run handed on at the window that ends it, and the converter fed
// in any pieces giving the same samples.
#include "Stream.h"
#include "Lab.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tones;
// The low group and the high group of the frequency table.
const double* const Low = DtmfFreqs;
const double* const High = DtmfFreqs + 4;

// Blocks of N samples of the kinds that stress the sums: full-scale noise, quiet noise (levels of a
// few units, near whole numbers), tone pairs at random levels and small frequency errors, the most
// negative sample throughout, full-scale alternation, an impulse at the end and a step.
std::vector<std::vector<int16_t>> Blocks(int32_t N, double Rate, int Each, uint32_t Seed) {
    std::mt19937 rng(Seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<std::vector<int16_t>> blocks;
    for (int kind = 0; kind < 7; ++kind)
        for (int e = 0; e < (kind < 3 ? Each : 1); ++e) {
            std::vector<int16_t> x(static_cast<size_t>(N));
            const double f1 = Low[rng() % 4] * (1 + 0.02 * u(rng)),
                         f2 = High[rng() % 4] * (1 + 0.02 * u(rng));
            const double a1 = 16000 * (1 + u(rng)), a2 = 16000 * (1 + u(rng)), p = 3 * u(rng);
            for (int32_t i = 0; i < N; ++i) {
                switch (kind) {
                case 0:
                    x[size_t(i)] = ClipToEven(32767 * u(rng));
                    break;
                case 1:
                    x[size_t(i)] = ClipToEven(40 * u(rng));
                    break;
                case 2:
                    x[size_t(i)] =
                        ClipToEven(Sine(a1, f1, i, Rate, p) + Sine(a2, f2, i, Rate) + 200 * u(rng));
                    break;
                case 3:
                    x[size_t(i)] = -32768;
                    break;
                case 4:
                    x[size_t(i)] = i % 2 ? 32767 : -32768;
                    break;
                case 5:
                    x[size_t(i)] = i == N - 1 ? 32767 : 0;
                    break;
                default:
                    x[size_t(i)] = i < N / 2 ? 0 : -32768;
                    break;
                }
            }
            blocks.push_back(x);
        }
    return blocks;
}

TEST(LabLevels, TheBanksLevelsFromDoubleSumsWithinTheirBound) {
    const struct {
        int32_t N;
        double Rate;
        bool Fast;
    } settings[] = {{102, 8000, true},    {144, 8000, true},   {205, 8000, true},   {410, 16000, true},
                    {441, 44100, true},   {960, 48000, true},  {8191, 48000, true}, {8192, 8000, true},
                    {1, 8000, true},      {2, 8000, true},     {3, 48000, true},    {999, 11025, true},
                    {8193, 48000, false}, {20011, 8000, false}};
    for (const auto& s : settings) {
        const std::string tag = std::to_string(s.N) + " at " + std::to_string(int(s.Rate));
        TLevelBank levels(s.N, s.Rate);
        const TDetectorBank bank(s.N, s.Rate);
        EXPECT_EQ(levels.Fast(), s.Fast) << tag;
        double worst = 0; // the largest distance from the bank's result, as a share of the bound
        for (const auto& x : Blocks(s.N, s.Rate, s.N > 2000 ? 4 : 20, uint32_t(s.N))) {
            int32_t sinsos[DtmfFreqCount], goertzel[DtmfFreqCount];
            levels.Levels(x.data(), sinsos, goertzel);
            const TDetectorResults r = bank.Results(x.data());
            for (int k = 0; k < DtmfFreqCount; ++k) {
                ASSERT_EQ(sinsos[k], LevelOf(r.SinSos[k])) << tag << " sinsos " << DtmfFreqs[k];
                ASSERT_EQ(goertzel[k], LevelOf(r.Goertzel[k])) << tag << " goertzel " << DtmfFreqs[k];
            }
            if (!levels.Fast()) continue;
            TDetectorResults e;
            levels.Estimate(x.data(), e);
            for (int k = 0; k < DtmfFreqCount; ++k) {
                worst = std::max(worst, std::fabs(e.SinSos[k] - r.SinSos[k]) / levels.SinSosBound()[k]);
                worst = std::max(worst, std::fabs(e.Goertzel[k] - r.Goertzel[k]) / levels.GoertzelBound()[k]);
            }
        }
        // The bounds are four times what the analysis gives: the sums must stay within a quarter.
        EXPECT_LE(worst, 0.25) << tag;
        if (!levels.Fast()) {
            EXPECT_EQ(levels.BankBlocks(), levels.Blocks()) << tag;
        }
    }
}

TEST(LabLevels, ALevelWhoseBoundHoldsAWholeNumberComesFromTheBank) {
    // At the bench's setting a Goertzel-style result is within a few 1e-4 of the bank's. A last
    // sample of N L makes a result of exactly L, whose level the double sum cannot be sure of: those
    // blocks go to the bank. Quiet noise around them gives levels of a few units.
    const int32_t n = DetectorSamples;
    TLevelBank levels(n, SampleRateHz);
    const TDetectorBank bank(n, SampleRateHz);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<int16_t> x(static_cast<size_t>(n));
    long crafted = 0;
    for (int b = 0; b < 60; ++b) {
        for (int16_t& v : x)
            v = b % 4 == 0 ? 0 : ClipToEven(300 * u(rng));
        if (b % 4 == 0) {
            x.back() = int16_t(n * (1 + b % 3)); // a result of exactly 1, 2 or 3
            ++crafted;
        }
        int32_t sinsos[DtmfFreqCount], goertzel[DtmfFreqCount];
        levels.Levels(x.data(), sinsos, goertzel);
        const TDetectorResults r = bank.Results(x.data());
        for (int k = 0; k < DtmfFreqCount; ++k) {
            ASSERT_EQ(sinsos[k], LevelOf(r.SinSos[k])) << b;
            ASSERT_EQ(goertzel[k], LevelOf(r.Goertzel[k])) << b;
        }
        if (b % 4 == 0) {
            EXPECT_EQ(goertzel[0], 1 + b % 3) << b;
        }
    }
    EXPECT_EQ(levels.Blocks(), 60);
    EXPECT_GE(levels.BankBlocks(), crafted);
    EXPECT_LT(levels.BankBlocks(), crafted + 5);
}

TEST(LabMagnitudes, VectorsAreTheScalarRecurrenceAndWithinTheirAccuracy) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    const struct {
        int32_t N;
        double Rate, Accuracy;
    } cases[] = {{1, 8000, 1e-9},    {7, 8000, 1e-9},    {144, 8000, 1e-9},  {144, 48000, 1e-9},
                 {1000, 8000, 1e-8}, {8192, 8000, 1e-7}, {8192, 48000, 1e-7}};
    for (const auto& c : cases) {
        std::vector<int16_t> x(static_cast<size_t>(c.N));
        for (int32_t i = 0; i < c.N; ++i)
            x[size_t(i)] = ClipToEven(14000 * std::sin(2 * Pi * 770 * 1.01 * i / c.Rate) +
                                      14000 * std::sin(2 * Pi * 1477 * i / c.Rate + 1) + 3000 * u(rng));
        // Lists of every length to 45, so that every way of filling the vectors is taken.
        for (int count = 1; count <= 45; count += (count < 12 ? 1 : 11)) {
            TMagnitudes list;
            std::vector<double> hz;
            for (int j = 0; j < count; ++j) {
                hz.push_back(DtmfFreqs[j % DtmfFreqCount] * (1 + 0.05 * u(rng)));
                EXPECT_EQ(list.Add(hz.back(), c.Rate), j);
            }
            std::vector<double> all(static_cast<size_t>(count)), some(static_cast<size_t>(count), -1);
            list.Compute(x.data(), c.N, all.data());
            std::vector<int> places;
            for (int j = count - 1; j >= 0; j -= 2)
                places.push_back(j);
            list.Compute(x.data(), c.N, places.data(), int(places.size()), some.data());
            for (int j = 0; j < count; ++j) {
                const double coeff = 2 * std::cos(2 * Pi * hz[size_t(j)] / c.Rate);
                const double scalar = TMagnitudes::Magnitude(x.data(), c.N, coeff);
                ASSERT_EQ(all[size_t(j)], scalar) << c.N << " samples, figure " << j << " of " << count;
                if ((count - 1 - j) % 2 == 0) {
                    ASSERT_EQ(some[size_t(j)], scalar) << c.N << " samples, chosen figure " << j;
                } else {
                    ASSERT_EQ(some[size_t(j)], -1) << "a figure not chosen is left alone";
                }
                // The exact magnitude, from sums in extended precision.
                long double re = 0, im = 0;
                const long double w = 2 * 3.14159265358979323846264338327950288L * hz[size_t(j)] / c.Rate;
                for (int32_t i = 0; i < c.N; ++i) {
                    re += x[size_t(i)] * std::cos(w * i);
                    im += x[size_t(i)] * std::sin(w * i);
                }
                const double exact = double(2 * std::sqrt(re * re + im * im) / c.N);
                EXPECT_NEAR(scalar, exact, c.Accuracy)
                    << c.N << " samples at " << c.Rate << ", " << hz[size_t(j)];
            }
        }
    }
}

// Two lists in one pass (a block and its windowed copy, as the windower runs them): every figure and
// every half the same bits as each list's own pass, for every split of the lanes between the lists,
// so that the vector holding both inputs is taken at each of its places, and past one pass's lanes.
TEST(LabMagnitudes, TwoListsInOnePassAreEachListsOwnFigures) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    const int32_t n = 144;
    std::vector<int16_t> x(static_cast<size_t>(n));
    std::vector<double> samples(static_cast<size_t>(n)), windowed(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        x[size_t(i)] = ClipToEven(14000 * std::sin(2 * Pi * 852 * i / 8000.0) + 3000 * u(rng));
        samples[size_t(i)] = x[size_t(i)];
        windowed[size_t(i)] = (0.5 - 0.5 * std::cos(2 * Pi * i / n)) * samples[size_t(i)];
    }
    const struct {
        int A, B;
    } cases[] = {{1, 1}, {10, 9}, {10, 10}, {12, 4}, {3, 13}, {20, 15}, {0, 7}, {7, 0}, {40, 24}, {40, 30}};
    for (const auto& c : cases) {
        TMagnitudes a, b;
        for (int j = 0; j < std::max(c.A, 1); ++j)
            a.Add(DtmfFreqs[j % DtmfFreqCount] * (1 + 0.05 * u(rng)), 8000);
        for (int j = 0; j < std::max(c.B, 1); ++j)
            b.Add(DtmfFreqs[j % DtmfFreqCount] * (1 + 0.05 * u(rng)), 8000);
        a.Halves(n);
        std::vector<int> placesA, placesB;
        for (int j = c.A - 1; j >= 0; --j)
            placesA.push_back(j);
        for (int j = 0; j < c.B; ++j)
            placesB.push_back(j);
        const size_t sizeA = size_t(a.Count()), sizeB = size_t(b.Count());
        std::vector<double> outA(sizeA, -1), firstA(sizeA, -1), secondA(sizeA, -1), outB(sizeB, -1);
        std::vector<double> ownA(sizeA, -1), ownFirst(sizeA, -1), ownSecond(sizeA, -1), ownB(sizeB, -1);
        const int halvesOf = std::min(c.A, 4);
        const TMagnitudeRun runA{&a,          samples.data(), placesA.data(), c.A,
                                 outA.data(), halvesOf,       firstA.data(),  secondA.data()};
        const TMagnitudeRun runB{&b, windowed.data(), placesB.data(), c.B, outB.data()};
        TMagnitudes::Compute(runA, runB, n);
        a.Compute(x.data(), n, placesA.data(), c.A, ownA.data(), halvesOf, ownFirst.data(), ownSecond.data());
        b.Compute(windowed.data(), n, placesB.data(), c.B, ownB.data());
        for (size_t j = 0; j < sizeA; ++j) {
            ASSERT_EQ(outA[j], ownA[j]) << c.A << "+" << c.B << ", first list's figure " << j;
            ASSERT_EQ(firstA[j], ownFirst[j]) << c.A << "+" << c.B << ", first half " << j;
            ASSERT_EQ(secondA[j], ownSecond[j]) << c.A << "+" << c.B << ", second half " << j;
        }
        for (size_t j = 0; j < sizeB; ++j)
            ASSERT_EQ(outB[j], ownB[j]) << c.A << "+" << c.B << ", second list's figure " << j;
        if (c.A > 0) {
            EXPECT_GT(firstA[size_t(placesA[0])], 0) << "the halves are made";
        }
        if (c.B > 0) {
            EXPECT_GT(outB[0], 0);
        } else {
            EXPECT_EQ(outB[0], -1) << "a list given no places is left alone";
        }
    }
}

// Windows of random levels (mostly digit-like: two strong levels, one in each group).
TEST(LabStream, MayHoldDigitHoldsWhereverTheRuleReadsADigit) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> level(0, 9000), k(0, 3);
    long digits = 0;
    for (const TDigitRule& rule : {BenchSetting().Rule, ReceiverSetting().Rule}) {
        TDigitRule noGuards = rule;
        noGuards.GuardOffset = 0;
        for (int t = 0; t < 20000; ++t) {
            int32_t levels[DtmfFreqCount];
            for (int32_t& l : levels)
                l = level(rng) / (t % 3 + 1) / 8;
            levels[k(rng)] = level(rng);
            levels[4 + k(rng)] = level(rng);
            const int32_t peak = 1 + level(rng) * 3;
            const double meanSquare = 1 + double(level(rng)) * level(rng) / (1 + t % 5);
            const TDigitReading r = ReadDigit(levels, peak, meanSquare, noGuards);
            int low = -1, high = -1;
            const bool may = MayHoldDigit(levels, peak, meanSquare, rule, low, high);
            EXPECT_EQ(low, r.Low);
            EXPECT_EQ(high, r.High);
            if (r.IsDigit) {
                ++digits;
                ASSERT_TRUE(may) << "a window read as a digit, not let through";
            }
        }
    }
    EXPECT_GT(digits, 1000);
}

// A clean digit sequence: each key Tone seconds, then Gap seconds of a little noise.
std::vector<int16_t> Sequence(const std::string& Digits, double Rate, double Tone, double Gap) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1, 1), phase(0, 2 * Pi);
    std::vector<int16_t> x;
    for (char c : Digits) {
        const int k = int(std::strchr(Keys, c) - Keys);
        const double p1 = phase(rng), p2 = phase(rng);
        for (long i = 0; i < long(Tone * Rate); ++i)
            x.push_back(ClipToEven(
                5000 * (Sine(1, LowHz(k), double(i), Rate, p1) + Sine(1, HighHz(k), double(i), Rate, p2)) +
                100 * u(rng)));
        for (long i = 0; i < long(Gap * Rate); ++i)
            x.push_back(ClipToEven(100 * u(rng)));
    }
    return x;
}

struct TCollected : TStreamSink {
    std::vector<TWindowLevels> Windows;
    std::vector<TDigitReading> Readings[2];
    std::vector<TDigitRun> Runs;
    std::vector<size_t> RunAt; // how many samples had been pushed when each run came
    size_t Pushed = 0;
    void Window(long, const TWindowLevels& W, const TDigitReading* R) override {
        Windows.push_back(W);
        if (R == nullptr) return;
        Readings[0].push_back(R[0]);
        Readings[1].push_back(R[1]);
    }
    void Run(const TDigitRun& R) override {
        Runs.push_back(R);
        RunAt.push_back(Pushed);
    }
};

// The receiver's rule on X, read by the stream (which makes figures only where they can decide)
// and from windows with every figure: the same decisions, and Digits read. Its pauses are quiet
// unless Voiced.
void ExpectTheSameDecisions(const std::vector<int16_t>& x, const std::string& Digits, bool Voiced = false) {
    const TLabSetting s = ReceiverSetting();
    TWindowSeries all;
    all.RateHz = s.RateHz;
    all.Block = s.Block;
    all.Hop = s.Hop;
    TWindowFigures figures = FiguresOf(s.Rule);
    figures.Tones = true;
    TWindower everything(s.Block, s.Hop, s.RateHz, figures);
    everything.Push(x.data(), x.size(), all.Windows);
    everything.Finish(all.Windows);

    TCollected got;
    TStreamSetup setup;
    setup.Setting = s;
    setup.InputRateHz = 8000;
    setup.Readings = setup.Tones = setup.Runs[0] = setup.Runs[1] = true;
    TLabStream stream;
    std::string error;
    ASSERT_TRUE(stream.Open(setup, got, error)) << error;
    ASSERT_TRUE(stream.Push(x.data(), x.size(), error) && stream.Finish(error)) << error;
    ASSERT_EQ(got.Windows.size(), all.Windows.size());
    long without = 0;
    for (size_t w = 0; w < all.Windows.size(); ++w) {
        without += got.Windows[w].HasGuards ? 0 : 1;
        for (int d = 0; d < 2; ++d) {
            const TDigitReading r = ReadDigit(all.Windows[w], TDetector(d), s.Rule);
            EXPECT_EQ(got.Readings[d][w].IsDigit, r.IsDigit) << w;
            EXPECT_EQ(got.Readings[d][w].GoesOn, r.GoesOn) << w;
            // A steady pair counts only after a window that may hold the same digit, which has its
            // figures at the pair's frequencies.
            if (w > 0) {
                const TDigitReading p = ReadDigit(all.Windows[w - 1], TDetector(d), s.Rule);
                if (p.MayHold && p.Digit == r.Digit) {
                    EXPECT_EQ(got.Readings[d][w].Steady, r.Steady) << w;
                }
            }
            EXPECT_EQ(got.Readings[d][w].Digit, r.Digit) << w;
        }
    }
    if (!Voiced) {
        EXPECT_GT(without, long(all.Windows.size() / 4)) << "the pauses need no figures";
    }
    std::vector<TDigitRun> expected;
    for (TDetector d : {TDetector::SinSos, TDetector::Goertzel})
        for (const TDigitRun& r : DigitRuns(all, d, s.Rule))
            expected.push_back(r);
    ASSERT_EQ(got.Runs.size(), expected.size());
    std::string digits;
    for (const TDigitRun& r : got.Runs) {
        const auto same = std::find_if(expected.begin(), expected.end(), [&](const TDigitRun& e) {
            return e.Detector == r.Detector && e.FirstWindow == r.FirstWindow && e.Windows == r.Windows &&
                   e.Digit == r.Digit;
        });
        EXPECT_NE(same, expected.end()) << r.Digit << " at " << r.FirstWindow;
        if (r.Detector == TDetector::SinSos) digits += r.Digit;
    }
    EXPECT_EQ(digits, Digits);
}

// Digits under a "voice" as loud as they are where the rule looks: a 2400 Hz tone louder than either
// tone and a weaker one at 1000 Hz, within the low group's band, sounding 0.2 s in every 0.3 s (so
// that the noise floor does not take them), gliding as a voice's harmonics do.
std::vector<int16_t> UnderAVoice(const std::string& Digits) {
    std::vector<int16_t> x = Sequence(Digits, 8000, 0.06, 0.05);
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / 8000, glide = 1 + 0.03 * std::sin(2 * Pi * 3 * t);
        phase += 2 * Pi * glide / 8000;
        if (std::fmod(t, 0.3) < 0.2)
            x[i] = ClipToEven(x[i] + 6400 * std::sin(2400 * phase) + 2500 * std::sin(1000 * phase + 0.5));
    }
    return x;
}

TEST(LabStream, FiguresOnlyWhereReadChangeNoDecision) {
    // Digits with a voice-like third tone in some.
    std::vector<int16_t> x = Sequence("1472580369*#ABCD", 8000, 0.06, 0.05);
    for (size_t i = 0; i < x.size(); i += 3)
        x[i] = ClipToEven(x[i] + Sine(2500, 2000, double(i), 8000) * (i % 7000 < 3000));
    ExpectTheSameDecisions(x, "1472580369*#ABCD");
    // A third tone at 1000 Hz as loud as the tones, with each key, lifts the 941 Hz tone's upper
    // guard: the guard that a tone on its frequency may have lower reads the tone's offset from the
    // window before, which the stream has only where that window may hold a digit.
    std::vector<int16_t> y = Sequence("*0#D*0#D", 8000, 0.06, 0.05);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = ClipToEven(y[i] + Sine(5300, 1000, double(i), 8000) * (i % 880 < 480));
    ExpectTheSameDecisions(y, "*0#D*0#D");
    // Steady pairs read where the looser margins and shares let the figures through.
    const std::vector<int16_t> z = UnderAVoice("1472580369*#ABCD");
    TWindowSeries series;
    const TLabSetting s = ReceiverSetting();
    series.RateHz = s.RateHz;
    series.Block = s.Block;
    series.Hop = s.Hop;
    TWindower windower(s.Block, s.Hop, s.RateHz, FiguresOf(s.Rule));
    windower.Push(z.data(), z.size(), series.Windows);
    windower.Finish(series.Windows);
    TDigitRule off = s.Rule;
    off.SteadyPairWindows = 0;
    std::string with, without;
    for (const TDigitRun& r : DigitRuns(series, TDetector::SinSos, s.Rule))
        with += r.Digit;
    for (const TDigitRun& r : DigitRuns(series, TDetector::SinSos, off))
        without += r.Digit;
    EXPECT_LT(without.size(), with.size()) << "the signal is made for the steady pairs";
    ExpectTheSameDecisions(z, with, true);
}

// The runs of the receiver's rule on X where the sink sees no readings (no dB figures, and on windows
// whose levels refuse both readings no guards) and where it does: the same to the bit. Windows
// refused by their levels alone come in X's pauses unless Voiced.
void ExpectTheSameRuns(const std::vector<int16_t>& x, bool Voiced) {
    const TLabSetting s = ReceiverSetting();
    TCollected got[2];
    for (int readings = 0; readings < 2; ++readings) {
        TStreamSetup setup;
        setup.Setting = s;
        setup.InputRateHz = 8000;
        setup.Tones = setup.Runs[0] = setup.Runs[1] = true;
        setup.Readings = readings == 1;
        TLabStream stream;
        std::string error;
        ASSERT_TRUE(stream.Open(setup, got[readings], error)) << error;
        ASSERT_TRUE(stream.Push(x.data(), x.size(), error) && stream.Finish(error)) << error;
    }
    const auto guardless = [](const TCollected& C) {
        long n = 0;
        for (const TWindowLevels& w : C.Windows)
            if (w.HasGuards && *std::max_element(w.Guards.Nominal, w.Guards.Nominal + DtmfFreqCount) > 0 &&
                *std::max_element(w.Guards.Below, w.Guards.Below + DtmfFreqCount) == 0)
                ++n;
        return n;
    };
    if (!Voiced) {
        EXPECT_GT(guardless(got[0]), 10) << "windows refused by their levels alone";
    }
    EXPECT_EQ(guardless(got[1]), 0);
    ASSERT_EQ(got[0].Runs.size(), got[1].Runs.size());
    EXPECT_GE(got[0].Runs.size(), Voiced ? 10u : 16u);
    for (size_t i = 0; i < got[0].Runs.size(); ++i) {
        const TDigitRun &a = got[0].Runs[i], &b = got[1].Runs[i];
        EXPECT_EQ(a.Detector, b.Detector) << i;
        EXPECT_EQ(a.Digit, b.Digit) << i;
        EXPECT_EQ(a.FirstWindow, b.FirstWindow) << i;
        EXPECT_EQ(a.Windows, b.Windows) << i;
        EXPECT_EQ(a.StartS, b.StartS) << i;
        EXPECT_EQ(a.EndS, b.EndS) << i;
        EXPECT_EQ(a.LowAmplitude, b.LowAmplitude) << i;
        EXPECT_EQ(a.HighAmplitude, b.HighAmplitude) << i;
    }
}

TEST(LabStream, RunsWithoutReadingsAreTheRunsWithThem) {
    // Where the sink sees no readings, the stream skips the dB figures and, on windows whose levels
    // refuse both readings, the guards: the runs must be the same to the bit. Digits with a lone tone
    // (one group's, no pair: its twist refuses it) over some of them and in some pauses, and noise.
    std::vector<int16_t> x = Sequence("1472580369*#ABCD", 8000, 0.06, 0.05);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1, 1);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = ClipToEven(x[i] + Sine(3000, 941, double(i), 8000) * (i % 9000 < 4000) + 300 * u(rng));
    ExpectTheSameRuns(x, false);
    // Steady pairs under a voice, whose level steps read the windowed tones.
    ExpectTheSameRuns(UnderAVoice("1472580369*#ABCD"), true);
}

TEST(LabStream, EachRunComesAtTheWindowThatEndsIt) {
    // Pushed a few samples at a time: a run ends M windows after its last one (or where the input
    // ends), and comes as soon as that window's samples are in, not later.
    const std::vector<int16_t> x = Sequence("159#", 8000, 0.08, 0.3);
    const TLabSetting s = ReceiverSetting();
    TCollected got;
    TStreamSetup setup;
    setup.Setting = s;
    setup.InputRateHz = 8000;
    setup.Runs[0] = true;
    TLabStream stream;
    std::string error;
    ASSERT_TRUE(stream.Open(setup, got, error)) << error;
    for (size_t at = 0; at < x.size(); at += 17) {
        const size_t n = std::min<size_t>(17, x.size() - at);
        got.Pushed = at + n;
        ASSERT_TRUE(stream.Push(x.data() + at, n, error)) << error;
    }
    ASSERT_TRUE(stream.Finish(error)) << error;
    ASSERT_EQ(got.Runs.size(), 4u);
    const long m = s.Rule.EndWindows;
    for (size_t i = 0; i < got.Runs.size(); ++i) {
        const TDigitRun& r = got.Runs[i];
        EXPECT_EQ(r.Digit, "159#"[i]);
        // The window that ends it is full once its last sample is in.
        const size_t ending = size_t(r.FirstWindow + r.Windows - 1 + m) * size_t(s.Hop) + size_t(s.Block);
        EXPECT_GE(got.RunAt[i], ending) << i;
        EXPECT_LT(got.RunAt[i], ending + 17) << i << ": came later than the samples that end it";
        // 80 ms tones: well within the tone's end plus 60 ms.
        const double toneEndS = 0.3 * double(i + 1) + 0.08 * double(i + 1) - 0.3;
        EXPECT_LT(double(got.RunAt[i]) / 8000 - toneEndS, 0.060) << i;
    }
}

TEST(LabStream, TheConverterInAnyPiecesGivesTheSameSamples) {
    const std::vector<int16_t> x = Sequence("5D", 8000, 0.3, 0.2);
    // The pull stream the reader uses, whole.
    std::vector<int16_t> pulled;
    {
        size_t next = 0;
        TRateStream stream;
        std::string error;
        auto source = [&](float* Out, long Max, std::string&) {
            long n = 0;
            for (; n < Max && next < x.size(); ++n)
                Out[n] = float(x[next++]);
            return n;
        };
        ASSERT_TRUE(stream.Open(8000, 48000, source, error)) << error;
        int16_t chunk[1000];
        for (long got; (got = stream.Read(chunk, 1000, error)) > 0;)
            pulled.insert(pulled.end(), chunk, chunk + got);
    }
    for (size_t piece : {size_t(1), size_t(160), size_t(4096), size_t(50000)}) {
        TRatePush push;
        std::string error;
        ASSERT_TRUE(push.Open(8000, 48000, error)) << error;
        std::vector<int16_t> pushed;
        const auto out = [&](const int16_t* X, size_t Count) { pushed.insert(pushed.end(), X, X + Count); };
        std::vector<float> f(x.begin(), x.end());
        for (size_t at = 0; at < f.size(); at += piece)
            ASSERT_TRUE(push.Push(f.data() + at, std::min(piece, f.size() - at), out, error)) << error;
        ASSERT_TRUE(push.Finish(out, error)) << error;
        EXPECT_EQ(pushed, pulled) << "in pieces of " << piece;
    }
    EXPECT_NEAR(double(pulled.size()), 6.0 * double(x.size()), 2);
}

} // namespace
