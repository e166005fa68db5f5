// The lab as a library: its windows against the detectors called directly, its options, and each
// clause of the run rule on windows made to hold or not hold a digit.
#include "Lab.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tones;

TEST(LabWindows, FullWindowsReadTheirSamplesAndEveryStartBeforeTheEndHasAWindow) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> u(-20000, 20000);
    std::vector<int16_t> x(1000);
    for (int16_t& v : x)
        v = int16_t(u(rng));
    const struct {
        int32_t Block, Hop;
        double Rate;
    } settings[] = {{102, 102, 8000}, {205, 80, 8000}, {64, 100, 16000},
                    {1, 1, 8000},     {999, 7, 11025}, {1200, 300, 8000}};
    for (const auto& s : settings) {
        // Pushed in uneven pieces: the windows must not depend on how the input arrives.
        TWindower windower(s.Block, s.Hop, s.Rate);
        std::vector<TWindowLevels> out;
        for (size_t at = 0, piece = 1; at < x.size(); at += piece, piece = piece * 3 % 97 + 1)
            windower.Push(x.data() + at, std::min(piece, x.size() - at), out);
        windower.Finish(out);
        const std::string tag = std::to_string(s.Block) + "/" + std::to_string(s.Hop);
        const size_t span = size_t(std::max(s.Block, s.Hop));
        ASSERT_EQ(out.size(), (x.size() + size_t(s.Hop) - 1) / size_t(s.Hop)) << tag;
        size_t full = 0;
        for (size_t w = 0; w < out.size(); ++w) {
            const size_t start = w * size_t(s.Hop);
            EXPECT_EQ(out[w].Samples, long(std::min(span, x.size() - start))) << tag << " window " << w;
            if (start + span > x.size()) continue;
            ++full;
            const TDetectorResults r = DetectorResultsReference(x.data() + start, s.Block, s.Rate);
            for (int k = 0; k < DtmfFreqCount; ++k) {
                EXPECT_EQ(out[w].Levels.SinSos[k], LevelOf(r.SinSos[k])) << tag << " window " << w;
                EXPECT_EQ(out[w].Levels.Goertzel[k], LevelOf(r.Goertzel[k])) << tag << " window " << w;
            }
            int32_t peak = 0;
            for (size_t i = start; i < start + size_t(s.Hop); ++i)
                peak = std::max(peak, std::abs(int32_t(x[i])));
            EXPECT_EQ(out[w].Levels.Peak, peak) << tag << " window " << w;
        }
        if (span <= x.size()) {
            EXPECT_GT(full, 0u) << tag;
        }
    }
}

TEST(LabOptions, ExplicitSettingsWinOverTheReceiverInAnyOrder) {
    const TLabSetting bench = BenchSetting(), receiver = ReceiverSetting();
    const struct {
        std::vector<std::string> Args;
        double Rate;
        int32_t Block, Hop;
        bool ReceiverRule;
        std::string Error;
    } cases[] = {
        {{}, bench.RateHz, bench.Block, bench.Hop, false, ""},
        {{"--receiver"}, receiver.RateHz, receiver.Block, receiver.Hop, true, ""},
        {{"--rate", "file", "--receiver"}, 0, receiver.Block, receiver.Hop, true, ""},
        {{"--receiver", "--rate=16000", "--block", "410"}, 16000, 410, receiver.Hop, true, ""},
        {{"--hop=1", "--receiver"}, receiver.RateHz, receiver.Block, 1, true, ""},
        {{"--block", "102", "--hop", "102", "--rate", "8000"}, 8000, 102, 102, false, ""},
        {{"--block", "-3"}, 0, 0, 0, false, "--block takes a number of samples from 1 to 1048576, not '-3'"},
        {{"--hop", "12x"}, 0, 0, 0, false, "--hop takes a number of samples from 1 to 1048576, not '12x'"},
        {{"--rate", "3999"}, 0, 0, 0, false, "--rate takes 4000 to 1000000 Hz or 'file', not '3999'"},
        {{"--rate", "nan"}, 0, 0, 0, false, "--rate takes 4000 to 1000000 Hz or 'file', not 'nan'"},
        {{"--rate"}, 0, 0, 0, false, "--rate needs a rate in Hz or 'file'"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"tool"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        TLabOptions options;
        std::string error, tag;
        for (const std::string& a : c.Args)
            tag += a + " ";
        TCommandLine line(int(argv.size()), argv.data());
        while (error.empty() && line.Next())
            EXPECT_TRUE(ParseLabOption(line, options, error)) << tag;
        EXPECT_EQ(error, c.Error) << tag;
        if (!c.Error.empty()) continue;
        const TLabSetting s = ResolveSetting(options);
        EXPECT_EQ(s.RateHz, c.Rate) << tag;
        EXPECT_EQ(s.Block, c.Block) << tag;
        EXPECT_EQ(s.Hop, c.Hop) << tag;
        const TDigitRule& rule = c.ReceiverRule ? receiver.Rule : bench.Rule;
        EXPECT_EQ(s.Rule.StartWindows, rule.StartWindows) << tag;
        EXPECT_EQ(s.Rule.MinShare, rule.MinShare) << tag;
        EXPECT_EQ(s.Rule.MaxTwistDb, rule.MaxTwistDb) << tag;
    }
    // Other arguments are left to the tool.
    std::string other = "--digits", error;
    char* argv[] = {other.data(), other.data()};
    TCommandLine line(2, argv);
    ASSERT_TRUE(line.Next());
    TLabOptions options;
    EXPECT_FALSE(ParseLabOption(line, options, error));
    EXPECT_EQ(error, "");
}

// Windows whose levels are a clean tone pair of the digit, or silence for '.': Pattern has one
// character per window.
TWindowSeries Series(const std::string& Pattern) {
    TWindowSeries s;
    s.RateHz = 800; // windows of 0.125 s
    s.Block = 100;
    s.Hop = 100;
    for (char c : Pattern) {
        TWindowLevels w{};
        w.Samples = 100;
        const char* key = std::strchr(Keys, c);
        if (c != '.' && key != nullptr) {
            const int k = int(key - Keys);
            for (int* levels : {w.Levels.SinSos, w.Levels.Goertzel}) {
                levels[k / 4] = 4000;
                levels[4 + k % 4] = 4000;
            }
            w.Levels.Peak = 16000;
        }
        s.Windows.push_back(w);
    }
    return s;
}

std::string RunsText(const std::vector<TDigitRun>& Runs) {
    std::string t;
    for (const TDigitRun& r : Runs)
        t += std::string(t.empty() ? "" : " ") + r.Digit + "@" + std::to_string(r.FirstWindow) + "+" +
             std::to_string(r.Windows);
    return t;
}

TEST(LabRule, RunsStartAfterKWindowsAndEndAfterMWithoutTheDigit) {
    const struct {
        const char* Pattern;
        int K, M;
        double MinS;
        const char* Runs;
    } cases[] = {
        {"55.55", 1, 1, 0, "5@0+2 5@3+2"},        // one window without the digit ends a run at M = 1
        {"55.55", 1, 2, 0, "5@0+5"},              // ... and not at M = 2
        {"55..55", 1, 2, 0, "5@0+2 5@4+2"},       // two windows end it at M = 2
        {"5.5.5", 2, 2, 0, ""},                   // never two in a row: no run at K = 2
        {"..555.", 2, 1, 0, "5@2+3"},             // the run starts at the first of its K windows
        {"..555.", 4, 1, 0, ""},                  // too short for K = 4
        {"5566", 1, 3, 0, "5@0+2 6@2+2"},         // another digit ends a run at once at K = 1
        {"55655", 2, 3, 0, "5@0+5"},              // one window of another digit does not at K = 2
        {"556655", 2, 3, 0, "5@0+2 6@2+2 5@4+2"}, // ... two do
        {"5.55...555", 1, 1, 0.3, "5@7+3"},       // runs under 0.3 s are dropped: two windows are 0.25 s
        {"5.55...555", 1, 1, 0.2, "5@2+2 5@7+3"}, // ... one is 0.125 s
        {"1", 1, 1, 0, "1@0+1"},
        {"", 1, 1, 0, ""},
    };
    for (const auto& c : cases) {
        TDigitRule rule = BenchSetting().Rule;
        rule.StartWindows = c.K;
        rule.EndWindows = c.M;
        rule.MinDurationS = c.MinS;
        for (TDetector d : {TDetector::SinSos, TDetector::Goertzel}) {
            const auto runs = DigitRuns(Series(c.Pattern), d, rule);
            EXPECT_EQ(RunsText(runs), c.Runs) << c.Pattern << " K=" << c.K << " M=" << c.M;
            for (const TDigitRun& r : runs) {
                EXPECT_EQ(r.Detector, d);
                EXPECT_DOUBLE_EQ(r.StartS, r.FirstWindow * 100 / 800.0);
                EXPECT_DOUBLE_EQ(r.EndS, (r.FirstWindow + r.Windows) * 100 / 800.0);
            }
        }
    }
}

// The receiver's rule judged by the whole block's tone energy share (0.80 to start a run, 0.68 to
// keep one going) instead of the in-band figures: the clauses the next tests make windows for.
TDigitRule EnergyShareRule() {
    TDigitRule r = ReceiverSetting().Rule;
    r.Near = {};
    r.NoiseFloorS = 0;
    r.ClearNearShare = 0;
    r.StreakWindows = 0;
    r.MinTwistDbInRun = r.MaxTwistDbInRun = std::numeric_limits<double>::quiet_NaN();
    r.MinToneEnergyShare = 0.80;
    r.MinToneEnergyShareInRun = 0.68;
    return r;
}

TEST(LabRule, InsideARunAWindowNeedsOnlyTheRunsEnergyShare) {
    // Windows of key 5 (770 and 1336 Hz) with guard figures, whose two tones carry all of the
    // block's energy ('5') or a share between the run's and the start's ('w'), or silence ('.'),
    // at the receiver's rule with K = 2 and M = 1.
    TDigitRule rule = EnergyShareRule();
    rule.StartWindows = 2;
    rule.EndWindows = 1;
    rule.MinDurationS = 0;
    rule.EdgeWithinDb = 0;
    ASSERT_LT(rule.MinToneEnergyShareInRun, rule.MinToneEnergyShare);
    const double between = (rule.MinToneEnergyShare + rule.MinToneEnergyShareInRun) / 2;
    const auto series = [&](std::string Pattern) {
        const std::string marks = Pattern;
        std::replace(Pattern.begin(), Pattern.end(), 'w', '5');
        TWindowSeries s = Series(Pattern);
        for (size_t i = 0; i < marks.size(); ++i) {
            if (marks[i] == '.') continue;
            TWindowLevels& w = s.Windows[i];
            w.HasGuards = true;
            for (int k : {1, 5})
                w.Guards.Nominal[k] = w.Guards.Band[k] = 8000; // a tone of level 4000 at a/2
            w.MeanSquare = 8000.0 * 8000 / (marks[i] == 'w' ? between : 1.0);
        }
        return s;
    };
    const struct {
        const char* Pattern;
        bool OneShare; // the start's share inside a run too
        const char* Runs;
    } cases[] = {
        {"55ww55", false, "5@0+6"},      // the weaker windows keep the run going
        {"55ww55", true, "5@0+2 5@4+2"}, // ... where the start's share would split it
        {"55ww", false, "5@0+4"},        // and lengthen it
        {"ww55w", false, "5@2+3"},       // they do not start one
        {"w5w5w5", false, ""},           // nor count towards K
        {"55w.w", false, "5@0+3"},       // nor start one again after it ended
    };
    for (const auto& c : cases) {
        TDigitRule r = rule;
        if (c.OneShare) r.MinToneEnergyShareInRun = -1;
        for (TDetector d : {TDetector::SinSos, TDetector::Goertzel})
            EXPECT_EQ(RunsText(DigitRuns(series(c.Pattern), d, r)), c.Runs)
                << c.Pattern << (c.OneShare ? " with one share" : "") << ", " << DetectorName(d);
    }
}

// One window of the receiver's setting holding the sum of Tones, {frequency, amplitude, phase}.
struct TTone {
    double Hz, Amplitude, Phase;
};
std::vector<int16_t> Block(const std::vector<TTone>& Tones, int32_t N) {
    std::vector<int16_t> x(static_cast<size_t>(N), 0);
    for (int32_t i = 0; i < N; ++i) {
        double v = 0;
        for (const TTone& t : Tones)
            v += Sine(t.Amplitude, t.Hz, i, 8000, t.Phase);
        x[size_t(i)] = int16_t(std::lrint(v));
    }
    return x;
}
TWindowLevels ReceiverWindow(const std::vector<int16_t>& X) {
    const TLabSetting s = ReceiverSetting();
    TWindower windower(s.Block, s.Block, s.RateHz, FiguresOf(s.Rule));
    std::vector<TWindowLevels> out;
    windower.Push(X.data(), X.size(), out);
    windower.Finish(out);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].HasGuards);
    return out[0];
}

// 2 |sum x e^(-j w i)| / N, summed directly.
double DirectAmplitude(const std::vector<int16_t>& X, double Hz) {
    double re = 0, im = 0;
    for (size_t i = 0; i < X.size(); ++i) {
        re += X[i] * std::cos(2 * Pi * Hz * double(i) / 8000);
        im += X[i] * std::sin(2 * Pi * Hz * double(i) / 8000);
    }
    return 2 * std::hypot(re, im) / double(X.size());
}

// The amplitude of X's component at Hz under a Hann window, 2 |sum h x e^(-j w i)| / sum h, summed
// directly.
double HannAmplitude(const std::vector<int16_t>& X, double Hz) {
    double re = 0, im = 0, sum = 0;
    for (size_t i = 0; i < X.size(); ++i) {
        const double h = 0.5 - 0.5 * std::cos(2 * Pi * double(i) / double(X.size()));
        re += h * X[i] * std::cos(2 * Pi * Hz * double(i) / 8000);
        im += h * X[i] * std::sin(2 * Pi * Hz * double(i) / 8000);
        sum += h;
    }
    return 2 * std::hypot(re, im) / sum;
}

TEST(LabGuards, MagnitudesAreTheBlocksComponentsAndDoNotSwingWithThePhase) {
    const TLabSetting s = ReceiverSetting();
    const double g = s.Rule.GuardOffset, b = s.Rule.BandOffset;
    double lowest = 1e9, highest = 0;
    int32_t levelLowest = 1 << 30, levelHighest = 0;
    for (int step = 0; step < 16; ++step) {
        const double phase = 2 * Pi * step / 16;
        const std::vector<int16_t> x = Block({{852, 8000, phase}, {1336, 8000, 2 * phase + 1}}, s.Block);
        const TWindowLevels w = ReceiverWindow(x);
        for (int k = 0; k < DtmfFreqCount; ++k) {
            const double f = DtmfFreqs[k];
            EXPECT_NEAR(w.Guards.Nominal[k], DirectAmplitude(x, f), 1e-6 * 8000) << f;
            EXPECT_NEAR(w.Guards.Below[k], DirectAmplitude(x, f * (1 - g)), 1e-6 * 8000) << f;
            EXPECT_NEAR(w.Guards.Above[k], DirectAmplitude(x, f * (1 + g)), 1e-6 * 8000) << f;
            const double band = std::max(
                {DirectAmplitude(x, f), DirectAmplitude(x, f * (1 - b)), DirectAmplitude(x, f * (1 + b))});
            EXPECT_NEAR(w.Guards.Band[k], band, 1e-6 * 8000) << f;
        }
        lowest = std::min(lowest, w.Guards.Nominal[2]);
        highest = std::max(highest, w.Guards.Nominal[2]);
        levelLowest = std::min(levelLowest, w.Levels.SinSos[2]);
        levelHighest = std::max(levelHighest, w.Levels.SinSos[2]);
    }
    // SinSos's level of the same tone swings by about 3 dB (a/2 to a/sqrt(2)); the
    // magnitude stays within 0.5 dB of the amplitude.
    EXPECT_GT(double(levelHighest) / levelLowest, 1.3);
    EXPECT_GT(lowest, 8000 * 0.944);
    EXPECT_LT(highest, 8000 * 1.059);
}

TEST(LabGuards, EachGuardClauseOfTheReceiverDecides) {
    // Single windows of the receiver's setting; each case that fails is read with its clause
    // switched off, so that it is that clause which decides. (A high tone 3.5 % off is a bin off
    // at 144 samples and fails the twist and the energy share too.)
    // GoesOn: whether the window keeps a run of its digit going, by the looser energy share of a run.
    enum TClause { None, Guard, Energy };
    const struct {
        const char* Name;
        std::vector<TTone> Tones;
        char Digit;
        TClause Fails;
        bool GoesOn;
    } cases[] = {
        {"key 5 at nominal", {{770, 6000, 0.3}, {1336, 6000, 1.1}}, '5', None, true},
        {"key 5, both 1.5 % up", {{770 * 1.015, 6000, 0.3}, {1336 * 1.015, 6000, 2.0}}, '5', None, true},
        {"key 0, both 1.5 % down", {{941 * 0.985, 6000, 2.5}, {1336 * 0.985, 6000, 0.4}}, '0', None, true},
        {"key 5, low tone 3.5 % up", {{770 * 1.035, 6000, 0.3}, {1336, 6000, 1.1}}, '5', Guard, false},
        {"key 1, low tone 3.5 % down", {{697 * 0.965, 6000, 1.7}, {1209, 6000, 0.2}}, '1', Guard, false},
        // Guards at 5 %: a tone is nearer a guard than its own frequency from about 2.5 % off.
        {"key 5, low tone 2.2 % up", {{770 * 1.022, 6000, 0.3}, {1336, 6000, 1.1}}, '5', None, true},
        {"key 5, low tone 2.8 % up", {{770 * 1.028, 6000, 0.3}, {1336, 6000, 1.1}}, '5', Guard, false},
        {"key 9, high tone 2.2 % down", {{852, 6000, 0.8}, {1477 * 0.978, 6000, 2.2}}, '9', None, true},
        {"key 9, high tone 2.8 % down", {{852, 6000, 0.8}, {1477 * 0.972, 6000, 2.2}}, '9', Guard, false},
        {"key 4 among a voice's harmonics",
         {{770, 6000, 0.3},
          {1209, 6000, 1.1},
          {450, 3400, 0.5},
          {600, 3400, 2.1},
          {1050, 3400, 1.3},
          {2000, 3400, 0.7}},
         '4',
         Energy,
         false},
        // A share of about 72 / (72 + 4.7^2) = 0.77: enough to go on, not to start.
        {"key 8 and a tone at 2000 Hz",
         {{852, 6000, 0.9}, {1336, 6000, 0.2}, {2000, 4700, 1.4}},
         '8',
         Energy,
         true},
    };
    const TDigitRule rule = EnergyShareRule();
    for (const auto& c : cases) {
        const TWindowLevels w = ReceiverWindow(Block(c.Tones, ReceiverSetting().Block));
        const TDigitReading r = ReadDigit(w, TDetector::SinSos, rule);
        EXPECT_EQ(r.Digit, c.Digit) << c.Name;
        EXPECT_EQ(r.IsDigit, c.Fails == None) << c.Name;
        const bool guardsHold = r.LowGuardDb >= rule.MinGuardDb && r.HighGuardDb >= rule.MinGuardDb;
        EXPECT_EQ(guardsHold, c.Fails != Guard) << c.Name << ": " << r.LowGuardDb << ", " << r.HighGuardDb;
        EXPECT_EQ(r.ToneEnergyShare >= rule.MinToneEnergyShare, c.Fails != Energy)
            << c.Name << ": " << r.ToneEnergyShare;
        EXPECT_EQ(r.GoesOn, c.GoesOn) << c.Name << ": " << r.ToneEnergyShare;
        if (c.Fails == None) continue;
        TDigitRule off = rule;
        (c.Fails == Guard ? off.MinGuardDb : off.MinToneEnergyShare) = -1e9;
        EXPECT_TRUE(ReadDigit(w, TDetector::SinSos, off).IsDigit) << c.Name << " with its clause off";
    }
    // A rule with guards reads nothing from a window without their figures.
    TWindowLevels bare = ReceiverWindow(Block(cases[0].Tones, ReceiverSetting().Block));
    bare.HasGuards = false;
    EXPECT_FALSE(ReadDigit(bare, TDetector::SinSos, rule).IsDigit);
}

// A clean digit sequence at Rate: each key Tone seconds, then Gap seconds of silence.
std::vector<int16_t> Sequence(const std::string& Digits, double Rate, double Tone, double Gap, double Amp) {
    std::vector<int16_t> x;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 2 * Pi);
    for (char c : Digits) {
        const int k = int(std::strchr(Keys, c) - Keys);
        const double p1 = u(rng), p2 = u(rng);
        for (long i = 0; i < long(Tone * Rate); ++i)
            x.push_back(int16_t(std::lrint(
                Amp * (Sine(1, LowHz(k), double(i), Rate, p1) + Sine(1, HighHz(k), double(i), Rate, p2)))));
        x.resize(x.size() + size_t(Gap * Rate), 0);
    }
    return x;
}

// One window of the receiver's windowing with Rule's figures (its noise floor off: on a window
// alone the floor would be the window's own residual).
TWindowLevels WindowFor(const std::vector<TTone>& Tones, TDigitRule& Rule) {
    Rule.NoiseFloorS = 0;
    const TLabSetting s = ReceiverSetting();
    TWindower windower(s.Block, s.Block, s.RateHz, FiguresOf(Rule));
    std::vector<TWindowLevels> out;
    const std::vector<int16_t> x = Block(Tones, s.Block);
    windower.Push(x.data(), x.size(), out);
    windower.Finish(out);
    EXPECT_EQ(out.size(), 1u);
    return out[0];
}

TEST(LabRule, APairClearInItsBandsStartsFromItsOwnNotchedShare) {
    // Key 5 with a voice's fundamental at 300 Hz below the groups: the notched share falls below
    // the start's, while each tone holds its band.
    TDigitRule rule = ReceiverSetting().Rule;
    const TWindowLevels w = WindowFor({{770, 6000, 0.3}, {1336, 6000, 1.1}, {300, 7000, 0.7}}, rule);
    const TDigitReading r = ReadDigit(w, TDetector::SinSos, rule);
    ASSERT_EQ(r.Digit, '5');
    const double near = std::min(r.LowNearShare, r.HighNearShare);
    const double margin = std::min(r.LowMarginDb, r.HighMarginDb),
                 guard = std::min(r.LowGuardDb, r.HighGuardDb);
    ASSERT_LT(r.NotchedShare, rule.MinNotchedShareInRun) << "the window is made for the clause";
    ASSERT_GE(r.NotchedShare, rule.ClearNotchedShare);
    ASSERT_GE(near, rule.ClearNearShare);
    ASSERT_GE(margin, rule.ClearMarginDb);
    ASSERT_GE(guard, rule.ClearGuardDb);
    EXPECT_TRUE(r.IsDigit);
    EXPECT_TRUE(r.GoesOn);
    // Each threshold at the window's own figure holds; a hair above, it decides alone.
    const auto reads = [&](TDigitRule R) {
        const TDigitReading d = ReadDigit(w, TDetector::SinSos, R);
        EXPECT_EQ(d.IsDigit, d.GoesOn);
        return d.IsDigit;
    };
    const struct {
        const char* Name;
        double TDigitRule::*Field;
        double Figure, Above;
    } edges[] = {
        {"notched share", &TDigitRule::ClearNotchedShare, r.NotchedShare, r.NotchedShare * (1 + 1e-9)},
        {"near share", &TDigitRule::ClearNearShare, near, near * (1 + 1e-9)},
        {"margin", &TDigitRule::ClearMarginDb, margin, margin + 1e-6},
        {"guard", &TDigitRule::ClearGuardDb, guard, guard + 1e-6},
    };
    for (const auto& e : edges) {
        TDigitRule at = rule, above = rule;
        at.*e.Field = e.Figure;
        above.*e.Field = e.Above;
        EXPECT_TRUE(reads(at)) << e.Name << " at the window's own";
        EXPECT_FALSE(reads(above)) << e.Name << " above it";
    }
    TDigitRule off = rule;
    off.ClearNearShare = 0;
    EXPECT_FALSE(reads(off)) << "without the clause";
    // A third tone within the low group's band takes the low tone's near share below the clause's.
    TDigitRule other = ReceiverSetting().Rule;
    const TWindowLevels voiced = WindowFor({{770, 6000, 0.3}, {1336, 6000, 1.1}, {1000, 3000, 0.7}}, other);
    const TDigitReading v = ReadDigit(voiced, TDetector::SinSos, other);
    EXPECT_LT(v.LowNearShare, other.ClearNearShare);
    EXPECT_FALSE(v.IsDigit && v.NotchedShare < other.MinNotchedShare);
}

TEST(LabRule, InsideARunTheTwistMayReachTheRunsLimits) {
    // Key 5 with its high tone 18 dB below the low one (GSM 06.10 drops it so for a while), and
    // 11 dB above: beyond the start's twist, within the run's.
    for (double db : {-18.0, 11.0}) {
        TDigitRule rule = ReceiverSetting().Rule;
        const TWindowLevels w =
            WindowFor({{770, 4000, 0.3}, {1336, 4000 * std::pow(10, db / 20), 1.1}}, rule);
        const TDigitReading r = ReadDigit(w, TDetector::SinSos, rule);
        ASSERT_EQ(r.Digit, '5') << db;
        ASSERT_TRUE(r.TwistDb < rule.MinTwistDb || r.TwistDb > rule.MaxTwistDb) << db;
        EXPECT_FALSE(r.IsDigit) << db;
        EXPECT_TRUE(r.GoesOn) << db << ": " << r.TwistDb;
        TDigitRule at = rule, beyond = rule, same = rule;
        (db < 0 ? at.MinTwistDbInRun : at.MaxTwistDbInRun) = r.TwistDb;
        (db < 0 ? beyond.MinTwistDbInRun : beyond.MaxTwistDbInRun) = r.TwistDb + (db < 0 ? 1e-6 : -1e-6);
        same.MinTwistDbInRun = same.MaxTwistDbInRun = std::numeric_limits<double>::quiet_NaN();
        EXPECT_TRUE(ReadDigit(w, TDetector::SinSos, at).GoesOn) << db << " at the limit";
        EXPECT_FALSE(ReadDigit(w, TDetector::SinSos, beyond).GoesOn) << db << " beyond it";
        EXPECT_FALSE(ReadDigit(w, TDetector::SinSos, same).GoesOn) << db << " with the start's twist";
    }
}

TEST(LabRule, InsideARunTheMarginsMayReachTheRunsLimit) {
    // Key 5 with a weaker tone two places from one of its own in the same group (941 Hz beside
    // 770 Hz, 1633 Hz beside 1336 Hz), so that the group's margin lies between the run's and the
    // start's: the window keeps a run going and does not start one. The receiver asks the same
    // margins in a run as at its start: the clause on its rule with 5 dB to start and 4 in a run.
    TDigitRule receiver = ReceiverSetting().Rule;
    receiver.MinMarginDb = 5;
    receiver.MinMarginDbInRun = 4;
    const double between = (InRunMargin(receiver) + receiver.MinMarginDb) / 2;
    const struct {
        const char* Name;
        std::vector<TTone> Tones;
    } cases[] = {
        {"low group", {{770, 6000, 0.3}, {1336, 6000, 1.1}, {941, 6000 * std::pow(10, -between / 20), 1.3}}},
        {"high group",
         {{770, 6000, 0.3}, {1336, 6000, 1.1}, {1633, 6000 * std::pow(10, -between / 20), 1.2}}},
    };
    for (const auto& c : cases) {
        TDigitRule rule = receiver;
        const TWindowLevels w = WindowFor(c.Tones, rule);
        const TDigitReading r = ReadDigit(w, TDetector::SinSos, rule);
        ASSERT_EQ(r.Digit, '5') << c.Name;
        const double margin = std::min(r.LowMarginDb, r.HighMarginDb);
        ASSERT_GE(margin, InRunMargin(rule)) << c.Name << " is made for the clause";
        ASSERT_LT(margin, rule.MinMarginDb) << c.Name << " is made for the clause";
        EXPECT_FALSE(r.IsDigit) << c.Name;
        EXPECT_TRUE(r.GoesOn) << c.Name << ": " << margin;
        // Each limit at the window's own margin holds; a hair above, it decides.
        TDigitRule runAt = rule, runAbove = rule, startAt = rule, startAbove = rule, same = rule;
        runAt.MinMarginDbInRun = margin;
        runAbove.MinMarginDbInRun = margin + 1e-6;
        startAt.MinMarginDb = margin;
        startAbove.MinMarginDb = margin + 1e-6;
        same.MinMarginDbInRun = -1;
        EXPECT_TRUE(ReadDigit(w, TDetector::SinSos, runAt).GoesOn) << c.Name << " at the run's limit";
        EXPECT_FALSE(ReadDigit(w, TDetector::SinSos, runAbove).GoesOn) << c.Name << " above it";
        EXPECT_TRUE(ReadDigit(w, TDetector::SinSos, startAt).IsDigit) << c.Name << " at the start's limit";
        EXPECT_FALSE(ReadDigit(w, TDetector::SinSos, startAbove).IsDigit) << c.Name << " above it";
        EXPECT_FALSE(ReadDigit(w, TDetector::SinSos, same).GoesOn) << c.Name << " with the start's margins";
    }
}

// Readings of key 5 for the run tracker, from a pattern: 'S' holds the start's rule, 'g' only keeps
// a run going, 'e' neither but may hold the digit (an edge), '.' nothing; 'P' is a steady pair, 'K'
// one that also keeps a run going. Each has both tones at 1000 (under the Hann window too) and its
// half windows at Half[window] dB of that (0 where not given).
std::vector<TDigitReading> Readings(const std::string& Pattern, const std::vector<double>& HalfDb = {}) {
    std::vector<TDigitReading> out;
    for (size_t i = 0; i < Pattern.size(); ++i) {
        const char c = Pattern[i];
        TDigitReading r;
        r.Digit = '5';
        r.Low = 1;
        r.High = 5;
        r.MayHold = c != '.';
        r.IsDigit = c == 'S';
        r.GoesOn = c == 'S' || c == 'g' || c == 'K';
        r.Steady = c == 'P' || c == 'K';
        r.LowTone = r.HighTone = r.LowWindowed = r.HighWindowed = 1000;
        const double half = 1000 * std::pow(10, (i < HalfDb.size() ? HalfDb[i] : 0) / 20);
        r.LowFirstHalf = r.LowSecondHalf = r.HighFirstHalf = r.HighSecondHalf = half;
        out.push_back(r);
    }
    return out;
}

// The runs a tracker makes of Readings at the receiver's windows (18 ms every 9 ms).
std::string TrackedRuns(const std::vector<TDigitReading>& Readings, const TDigitRule& Rule) {
    TRunTracker tracker(TDetector::SinSos, Rule);
    std::vector<TDigitRun> out;
    TDigitRun run;
    for (size_t i = 0; i < Readings.size(); ++i)
        if (tracker.Add(long(i), Readings[i], 0.009 * double(i), 0.009 * double(i) + 0.018, run))
            out.push_back(run);
    if (tracker.Finish(run)) out.push_back(run);
    return RunsText(out);
}

TEST(LabRule, AShortRunCountsTheHalfWindowsBesideItWithinTheEdgeLimit) {
    // Two windows that start a run (27 ms, short of the 30 ms minimum) between windows that do not
    // hold the digit: the run counts a half window (9 ms) beside it whose tones are within the
    // edge limit of the run's; the one before gives its first half, the one after its second.
    const TDigitRule rule = ReceiverSetting().Rule;
    ASSERT_GT(rule.EdgeWithinDb, 0);
    const double in = -rule.EdgeWithinDb + 0.01, out = -rule.EdgeWithinDb - 0.01;
    const struct {
        const char* Pattern;
        std::vector<double> HalfDb;
        const char* Runs;
    } cases[] = {
        {".eSSe....", {0, in, 0, 0, out}, "5@2+2"},     // the half before within the limit
        {".eSSe....", {0, out, 0, 0, in}, "5@2+2"},     // the half after
        {".eSSe....", {0, out, 0, 0, out}, ""},         // neither: 27 ms is too short
        {"..SS.....", {}, ""},                          // no edge that may hold the digit
        {".gSS.....", {0, out}, "5@2+2"},               // one keeping the digit counts whatever its halves
        {".eSSSe...", {0, out, 0, 0, 0, out}, "5@2+3"}, // 36 ms needs no edge
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrackedRuns(Readings(c.Pattern, c.HalfDb), rule), c.Runs)
            << c.Pattern << " " << (c.HalfDb.size() > 1 ? c.HalfDb[1] : 0.0);
}

TEST(LabRule, TheNoiseFloorIsTheLeastOverItsSpan) {
    // White noise, then noise 10 dB louder: the floor stays at the quiet noise's until the last
    // quiet window has left the span (the receiver's, 3 s), then follows the loud noise.
    const TLabSetting s = ReceiverSetting();
    ASSERT_GT(s.Rule.NoiseFloorS, 0);
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 1);
    const size_t quiet = 8000 * 2, loud = size_t(8000 * (s.Rule.NoiseFloorS + 1));
    std::vector<int16_t> x(quiet + loud);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = int16_t(std::lrint(noise(rng) * (i < quiet ? 300 : 950)));
    TWindower windower(s.Block, s.Hop, s.RateHz, FiguresOf(s.Rule));
    std::vector<TWindowLevels> w;
    windower.Push(x.data(), x.size(), w);
    windower.Finish(w);
    // The window that starts where the loud noise does, and the windows a hair before and after
    // the span has passed it (the floor takes the mean of four windows' values: a few windows).
    const long first = long(quiet / size_t(s.Hop)), span = std::lround(s.Rule.NoiseFloorS * 8000 / s.Hop);
    const double quietFloor = w[size_t(first - 10)].Guards.FloorMeanSquare;
    ASSERT_GT(quietFloor, 0);
    const auto floorAt = [&](long W) { return w[size_t(W)].Guards.FloorMeanSquare / quietFloor; };
    EXPECT_LT(floorAt(first + span / 3), 2) << "a third of the span on";
    EXPECT_LT(floorAt(first + span - 8), 2) << "a hair before the span has passed";
    EXPECT_GT(floorAt(first + span + 8), 5) << "a hair after";
}

TEST(LabRule, AStreakOfWindowsKeepingADigitOpensItsRun) {
    // Readings of key 5 ('S' holds the start's rule, 'g' only keeps a run going) and of key 6 ('T',
    // 'h'), '.' neither, at the receiver's K = 2 and M = 3, with no minimum duration.
    const auto runs = [](const std::string& Pattern, int32_t Streak) {
        TDigitRule rule = ReceiverSetting().Rule;
        rule.MinDurationS = 0;
        rule.StreakWindows = Streak;
        TRunTracker tracker(TDetector::SinSos, rule);
        std::vector<TDigitRun> out;
        TDigitRun run;
        for (size_t i = 0; i < Pattern.size(); ++i) {
            const char c = Pattern[i];
            TDigitReading r;
            r.Digit = (c == 'T' || c == 'h') ? '6' : '5';
            r.Low = 1;
            r.High = r.Digit == '6' ? 6 : 5;
            r.MayHold = c != '.';
            r.IsDigit = c == 'S' || c == 'T';
            r.GoesOn = r.MayHold;
            if (tracker.Add(long(i), r, 0.009 * double(i), 0.009 * double(i) + 0.018, run))
                out.push_back(run);
        }
        if (tracker.Finish(run)) out.push_back(run);
        return RunsText(out);
    };
    const struct {
        const char* Pattern;
        int32_t Streak;
        const char* Runs;
    } cases[] = {
        {"gSgg.", 4, "5@0+4"},            // four windows, one of them starting: from the first
        {"gSgg.", 0, ""},                 // no streaks: never two starts in a row
        {"gSg...", 4, ""},                // three are too few
        {"gggg..", 4, ""},                // and four need one that starts
        {"SgSg..", 4, "5@0+4"},           // starts apart
        {"ggSS..", 4, "5@0+4"},           // a streak as long as the K windows: from its first
        {"SS....", 4, "5@0+2"},           // K windows alone, as before
        {"SSS.hTh..", 4, "5@0+3"},        // another digit's three windows make no run
        {"SSS.hThh..", 4, "5@0+3 6@4+4"}, // its four do, from their first
        {"SSShhTh..", 4, "5@0+3 6@3+4"},  // ... from within the first run's last windows
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs(c.Pattern, c.Streak), c.Runs) << c.Pattern << " streak " << c.Streak;
}

TEST(LabRule, SteadyPairsInARowOneKeepingTheDigitOpenItsRun) {
    // Readings of key 5 at the receiver's rule (no minimum duration): 'P' a steady pair by its own
    // thresholds, 'K' one that also keeps the digit going, 'S' one that holds the start's rule but is
    // no steady pair, 'e' one that may hold the digit only, '.' nothing; each with its windowed tones
    // at 1000, or at the dB given for that window. A steady pair counts from the window before it
    // when that shows the digit with both tones within the rule's level step (SteadyPairWithinDb). Steady
    // pairs open a run; only windows that keep the digit going keep it.
    const TDigitRule base = ReceiverSetting().Rule;
    ASSERT_EQ(base.SteadyPairWindows, 3);
    ASSERT_TRUE(base.SteadyPairKept);
    const double in = base.SteadyPairWithinDb - 0.01, out = base.SteadyPairWithinDb + 0.01;
    const auto runs = [&](const std::string& Pattern, const std::vector<double>& LevelDb, bool Kept,
                          int32_t Windows) {
        TDigitRule rule = base;
        rule.MinDurationS = 0;
        rule.SteadyPairKept = Kept;
        rule.SteadyPairWindows = Windows;
        std::vector<TDigitReading> readings = Readings(Pattern);
        for (size_t i = 0; i < LevelDb.size(); ++i)
            readings[i].LowWindowed = readings[i].HighWindowed = 1000 * std::pow(10, LevelDb[i] / 20);
        return TrackedRuns(readings, rule);
    };
    const struct {
        const char* Name;
        const char* Pattern;
        std::vector<double> LevelDb;
        bool Kept;
        int32_t Windows;
        const char* Runs;
    } cases[] = {
        {"three, one keeping", "ePKP....", {}, true, 3, "5@1+3"},
        {"two are too few", "ePK.....", {}, true, 3, ""},
        {"three, none keeping", "ePPP....", {}, true, 3, ""},
        {"... where none need keep", "ePPP....", {}, false, 3, "5@1+3"},
        {"the clause off", "ePKP....", {}, true, 0, ""},
        {"the first after nothing has no step", ".PKP....", {}, true, 3, ""},
        {"... the next three do", ".PKPP...", {}, true, 3, "5@2+3"},
        {"a level step within the limit", "ePKP....", {0, 0, 0, in}, true, 3, "5@1+3"},
        {"... beyond it", "ePKP....", {0, 0, 0, out}, true, 3, ""},
        {"a step down beyond it", "ePKP....", {0, 0, 0, -out}, true, 3, ""},
        {"they keep no run going, nor open another", "ePKPPPP...", {}, true, 3, "5@1+3"},
        {"a run of K windows open as they come", "SSKPP...", {}, true, 3, "5@0+3"},
        {"... and as three without one keeping", "SSPPP...", {}, true, 3, "5@0+2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs(c.Pattern, c.LevelDb, c.Kept, c.Windows), c.Runs) << c.Name << ": " << c.Pattern;
}

TEST(LabRule, ALongerRowOfSteadyPairsOpensItsRunWithoutOneKeeping) {
    // Readings as above ('P' a steady pair, 'e' a window that may hold the digit, '.' nothing), the
    // steady pairs' low tone off by the fraction given for that window: the receiver's rule opens a
    // run on a row of its SteadyPairUnkeptWindows none of which keeps the digit, where each window's
    // steps summed lie within its limit.
    const TDigitRule base = ReceiverSetting().Rule;
    ASSERT_EQ(base.SteadyPairUnkeptWindows, 5);
    const double limit = base.SteadyPairUnkeptSumOffset;
    ASSERT_GT(limit, 0);
    ASSERT_LT(limit, base.SteadyPairSumOffset);
    const double in = limit * (1 - 1e-9), out = limit * (1 + 1e-9);
    const auto runs = [&](const std::string& Pattern, const std::vector<double>& Off, int32_t Windows) {
        TDigitRule rule = base;
        rule.MinDurationS = 0;
        rule.SteadyPairUnkeptWindows = Windows;
        rule.SteadyPairUntwistedWindows = 0; // (its own case below)
        std::vector<TDigitReading> readings = Readings(Pattern);
        for (size_t i = 0; i < Off.size(); ++i)
            readings[i].LowOffsetHz = Off[i] * DtmfFreqs[readings[i].Low];
        return TrackedRuns(readings, rule);
    };
    const struct {
        const char* Name;
        const char* Pattern;
        std::vector<double> Off;
        int32_t Windows;
        const char* Runs;
    } cases[] = {
        {"five", "ePPPPP....", {}, 5, "5@1+5"},
        {"four are too few", "ePPPP.....", {}, 5, ""},
        {"the clause off", "ePPPPP....", {}, 0, ""},
        {"a step within the limit", "ePPPPP....", {0, 0, 0, in, 0, -in}, 5, "5@1+5"},
        {"... one beyond it", "ePPPPP....", {0, 0, 0, out}, 5, ""},
        {"... the row's last beyond it", "ePPPPP....", {0, 0, 0, 0, 0, -out}, 5, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs(c.Pattern, c.Off, c.Windows), c.Runs) << c.Name << ": " << c.Pattern;
}

TEST(LabRule, ARowWithOneToneStillOpensItsRunWithoutOneKeeping) {
    // Key 5's windows that are steady pairs but for their steps ('P'; 'e' may hold the digit, '.'
    // nothing), each tone off by the fraction given for that window (a steady pair where the steps
    // are within its own limits): the receiver's rule opens a run on a row of its
    // SteadyPairOneToneWindows where the same tone stepped within SteadyPairOneToneOffset on each and
    // the other within SteadyPairOtherOffset, none of them keeping the digit going.
    const TDigitRule base = ReceiverSetting().Rule;
    ASSERT_EQ(base.SteadyPairOneToneWindows, 5);
    const double tight = base.SteadyPairOneToneOffset, other = base.SteadyPairOtherOffset;
    ASSERT_GT(tight, 0);
    ASSERT_GT(other, base.SteadyPairOffset);
    const auto in = [](double L) { return L * (1 - 1e-9); };
    const auto out = [](double L) { return L * (1 + 1e-9); };
    const auto runs = [&](const std::string& Pattern, const std::vector<double>& Low,
                          const std::vector<double>& High, int32_t Windows) {
        TDigitRule rule = base;
        rule.MinDurationS = 0;
        rule.SteadyPairOneToneWindows = Windows;
        rule.SteadyPairUntwistedWindows = 0; // (its own case below)
        std::vector<TDigitReading> readings = Readings(Pattern);
        for (size_t i = 0; i < readings.size(); ++i) {
            TDigitReading& r = readings[i];
            const double low = i < Low.size() ? Low[i] : 0, high = i < High.size() ? High[i] : 0;
            r.LowOffsetHz = low * DtmfFreqs[r.Low];
            r.HighOffsetHz = high * DtmfFreqs[r.High];
            r.SteadyButSteps = r.Steady;
            r.Steady = r.Steady && std::fabs(low) <= base.SteadyPairOffset &&
                       std::fabs(high) <= base.SteadyPairOffset &&
                       std::fabs(low) + std::fabs(high) <= base.SteadyPairSumOffset;
        }
        return TrackedRuns(readings, rule);
    };
    // A steady pair's step, past the sum a row of steady pairs opens its run within.
    const double loose = 0.0075;
    ASSERT_GT(loose, base.SteadyPairUnkeptSumOffset);
    ASSERT_LT(loose + tight, base.SteadyPairSumOffset);
    const struct {
        const char* Name;
        const char* Pattern;
        std::vector<double> Low, High;
        int32_t Windows;
        const char* Runs;
    } cases[] = {
        {"five, the high tone still",
         "ePPPPP....",
         {0, loose, -loose, loose, -loose, loose},
         {0, tight / 2, -tight / 2, 0, tight / 2, 0},
         5,
         "5@1+5"},
        {"four are too few", "ePPPP.....", {0, loose, -loose, loose, -loose}, {}, 5, ""},
        {"the clause off", "ePPPPP....", {0, loose, -loose, loose, -loose, loose}, {}, 0, ""},
        {"the still tone at its limit",
         "ePPPPP....",
         {0, loose, loose, loose, loose, loose},
         {0, 0, in(tight), 0, -in(tight), 0},
         5,
         "5@1+5"},
        {"... beyond it", "ePPPPP....", {0, loose, loose, loose, loose, loose}, {0, 0, out(tight)}, 5, ""},
        {"the other past a steady pair's, within its limit",
         "ePPPPP....",
         {0, loose, loose, in(other), loose, -in(other)},
         {},
         5,
         "5@1+5"},
        {"... beyond it", "ePPPPP....", {0, loose, loose, out(other), loose, loose}, {}, 5, ""},
        {"the low tone still", "ePPPPP....", {}, {0, loose, loose, -loose, loose, loose}, 5, "5@1+5"},
        {"the still tone changes",
         "ePPPPP....",
         {0, 0, 0, loose, loose, loose},
         {0, loose, loose, 0, 0, 0},
         5,
         ""},
        {"both glide within a steady pair's limits",
         "ePPPPP....",
         {0, 0.005, 0.005, 0.005, 0.005, 0.005},
         {0, 0.005, 0.005, 0.005, 0.005, 0.005},
         5,
         ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs(c.Pattern, c.Low, c.High, c.Windows), c.Runs) << c.Name << ": " << c.Pattern;
}

TEST(LabRule, ARowOfSteadyPairsWithoutTheVoicesTiltOpensItsRunWithoutOneKeeping) {
    // Key 5's steady pairs ('P'; 'K' one that keeps the digit going, 'e' a window that may hold it,
    // '.' nothing), each with the twist given for that window (0 dB where none is given): the
    // receiver's rule opens a run on a row of its SteadyPairUntwistedWindows none of which keeps the
    // digit, where the twist on each is at least SteadyPairUntwistedDb.
    const TDigitRule base = ReceiverSetting().Rule;
    ASSERT_EQ(base.SteadyPairUntwistedWindows, 4);
    const double limit = base.SteadyPairUntwistedDb;
    ASSERT_LT(limit, 0);
    ASSERT_GT(limit, base.MinTwistDb);
    const double in = limit + 1e-9, out = limit - 1e-9;
    const auto runs = [&](const std::string& Pattern, const std::vector<double>& TwistDb, int32_t Windows) {
        TDigitRule rule = base;
        rule.MinDurationS = 0;
        rule.SteadyPairUntwistedWindows = Windows;
        rule.SteadyPairUnkeptWindows = 0; // (which a row of five still pairs would open)
        std::vector<TDigitReading> readings = Readings(Pattern);
        for (size_t i = 0; i < TwistDb.size(); ++i)
            readings[i].TwistDb = TwistDb[i];
        return TrackedRuns(readings, rule);
    };
    const struct {
        const char* Name;
        const char* Pattern;
        std::vector<double> TwistDb;
        int32_t Windows;
        const char* Runs;
    } cases[] = {
        {"four", "ePPPP.....", {}, 4, "5@1+4"},
        {"three are too few", "ePPP......", {}, 4, ""},
        {"the clause off", "ePPPP.....", {}, 0, ""},
        {"the high tone above the low", "ePPPP.....", {0, 6, 3, 6, 8}, 4, "5@1+4"},
        {"each at the limit", "ePPPP.....", {0, in, in, in, in}, 4, "5@1+4"},
        {"... one beyond it", "ePPPP.....", {0, 0, out, 0, 0}, 4, ""},
        {"... the row's last", "ePPPP.....", {0, 0, 0, 0, out}, 4, ""},
        {"... the row's first, whatever follows", "ePPPPP....", {0, out, 0, 0, 0, 0}, 4, ""},
        {"a longer row opens once", "ePPPPPPPP.....", {}, 4, "5@1+4"},
        {"one keeping the digit: the row of three opens it as ever",
         "ePKP......",
         {0, out, out, out},
         4,
         "5@1+3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runs(c.Pattern, c.TwistDb, c.Windows), c.Runs) << c.Name << ": " << c.Pattern;
}

TEST(LabRule, ASteadyPairHasBothTonesOnTheirFrequencies) {
    // Key 5, its tones 0.5 % up and 0.2 % down, under a 2400 Hz tone louder than either (outside the
    // groups' bands, as a voice's upper harmonics) and a weaker one at 1000 Hz (within the low
    // group's, so that the pair is not clear in its bands), through the receiver's windowing: a
    // window wholly inside keeps no run going by the notched share, but is a steady pair; each threshold
    // at the window's own figure holds, a hair beyond it does not. The signal's first window has no
    // offsets, and tones 1 % off are no steady pair.
    const TLabSetting s = ReceiverSetting();
    TDigitRule rule = s.Rule;
    rule.NoiseFloorS = 0;
    const auto windows = [&](double LowOff, double HighOff) {
        const std::vector<int16_t> x = Block({{770 * (1 + LowOff), 5000, 0.3},
                                              {1336 * (1 + HighOff), 5000, 1.1},
                                              {2400, 6400, 0.7},
                                              {1000, 2500, 0.2}},
                                             720);
        TWindower windower(s.Block, s.Hop, s.RateHz, FiguresOf(rule));
        std::vector<TWindowLevels> out;
        windower.Push(x.data(), x.size(), out);
        windower.Finish(out);
        return out;
    };
    const std::vector<TWindowLevels> w = windows(0.005, -0.002);
    ASSERT_GT(w.size(), 5u);
    const TDigitReading r = ReadDigit(w[4], TDetector::SinSos, rule);
    ASSERT_EQ(r.Digit, '5');
    ASSERT_LT(r.NotchedShare, rule.MinNotchedShareInRun) << "the window is made for the clause";
    EXPECT_FALSE(r.GoesOn);
    EXPECT_TRUE(r.Steady);
    const double offset = std::max(std::fabs(r.LowOffsetHz) / 770, std::fabs(r.HighOffsetHz) / 1336);
    ASSERT_GT(offset, 0.004);
    ASSERT_LT(offset, 0.006);
    const double near = std::min(r.LowNearShare, r.HighNearShare),
                 margin = std::min(r.LowMarginDb, r.HighMarginDb),
                 sum = std::fabs(r.LowOffsetHz) / 770 + std::fabs(r.HighOffsetHz) / 1336;
    const struct {
        const char* Name;
        double TDigitRule::*Field;
        double At, Beyond;
    } edges[] = {
        {"offset", &TDigitRule::SteadyPairOffset, offset * (1 + 1e-9), offset * (1 - 1e-9)},
        {"margin", &TDigitRule::SteadyPairMarginDb, margin, margin + 1e-6},
        {"near share", &TDigitRule::SteadyPairNearShare, near, near * (1 + 1e-9)},
        {"notched share", &TDigitRule::SteadyPairNotchedShare, r.NotchedShare, r.NotchedShare * (1 + 1e-9)},
        {"offsets summed", &TDigitRule::SteadyPairSumOffset, sum * (1 + 1e-9), sum * (1 - 1e-9)},
    };
    for (const auto& e : edges) {
        TDigitRule at = rule, beyond = rule;
        at.*e.Field = e.At;
        beyond.*e.Field = e.Beyond;
        EXPECT_TRUE(ReadDigit(w[4], TDetector::SinSos, at).Steady) << e.Name << " at the window's own";
        EXPECT_FALSE(ReadDigit(w[4], TDetector::SinSos, beyond).Steady) << e.Name << " beyond it";
    }
    TDigitRule off = rule;
    off.SteadyPairWindows = 0;
    EXPECT_FALSE(ReadDigit(w[4], TDetector::SinSos, off).Steady) << "without the clause";
    EXPECT_FALSE(ReadDigit(w[0], TDetector::SinSos, rule).Steady) << "the first window";
    EXPECT_FALSE(ReadDigit(windows(0.01, 0)[4], TDetector::SinSos, rule).Steady) << "the low tone 1 % up";
    EXPECT_FALSE(ReadDigit(windows(0, -0.01)[4], TDetector::SinSos, rule).Steady) << "the high tone 1 % down";
    // Both tones 0.6 % up, as a voice's harmonics glide: each within its own limit, not both together.
    const TLabSetting shifted = ReceiverSetting();
    ASSERT_LT(0.006, shifted.Rule.SteadyPairOffset);
    ASSERT_GT(0.012, shifted.Rule.SteadyPairSumOffset);
    const TWindowLevels both = windows(0.006, 0.006)[4];
    TDigitRule anySum = rule;
    anySum.SteadyPairSumOffset = 0;
    EXPECT_TRUE(ReadDigit(both, TDetector::SinSos, anySum).Steady) << "each tone on its own";
    EXPECT_FALSE(ReadDigit(both, TDetector::SinSos, rule).Steady) << "both tones 0.6 % up";
}

TEST(LabGuards, EachWindowsOffsetIsItsTonesFrequencyAsItsPhaseTurns) {
    // Key pairs 0.3 s long, their tones off by the fractions given, through the receiver's windowing
    // with every figure at every frequency: on the windows wholly inside the tones, each tone's
    // offset from window to window is its frequency's, a little blurred by the other tone and the
    // key's neighbours; the first window has none.
    const TLabSetting s = ReceiverSetting();
    const struct {
        int Low, High;
        double LowOff, HighOff;
    } cases[] = {{1, 5, 0, 0}, {1, 5, 0.01, -0.012}, {0, 7, -0.015, 0.015}, {3, 4, 0.017, -0.02}};
    for (const auto& c : cases) {
        const double low = DtmfFreqs[c.Low] * (1 + c.LowOff), high = DtmfFreqs[c.High] * (1 + c.HighOff);
        const std::vector<int16_t> x = Block({{low, 5000, 0.3}, {high, 5000, 2.1}}, 2400);
        TWindower windower(s.Block, s.Hop, s.RateHz, FiguresOf(s.Rule));
        std::vector<TWindowLevels> out;
        windower.Push(x.data(), x.size(), out);
        windower.Finish(out);
        ASSERT_GT(out.size(), 30u);
        EXPECT_TRUE(std::isnan(out[0].Guards.StepOffsetHz[c.Low]));
        double lowSum = 0, highSum = 0;
        int n = 0;
        for (size_t w = 1; w * 72 + 144 <= x.size(); ++w, ++n) {
            const TGuardLevels& g = out[w].Guards;
            EXPECT_NEAR(g.StepOffsetHz[c.Low], low - DtmfFreqs[c.Low], 1.2) << low << " window " << w;
            EXPECT_NEAR(g.StepOffsetHz[c.High], high - DtmfFreqs[c.High], 1.2) << high << " window " << w;
            lowSum += g.StepOffsetHz[c.Low];
            highSum += g.StepOffsetHz[c.High];
        }
        EXPECT_NEAR(lowSum / n, low - DtmfFreqs[c.Low], 0.3) << low;
        EXPECT_NEAR(highSum / n, high - DtmfFreqs[c.High], 0.3) << high;
    }
}

TEST(LabRule, ARunWhoseToneSitsOffItsFrequencyIsDropped) {
    // Four readings of key 5 (770 + 1336 Hz) that start a run, then one without it, each with its
    // tones' magnitudes and offsets from the window before: a run's offset is the steps' mean
    // weighted by each tone's energy, the first window's (no step within the run) left out, and a
    // step with no figure (NaN) too. 1.7 % of 770 Hz is 13.09 Hz, of 1336 Hz 22.71 Hz.
    constexpr double None = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* Name;
        double LowHz[4], HighHz[4], LowTone[4];
        double MaxOffset;
        bool Read;
    } cases[] = {
        {"low tone 13.0 Hz up", {0, 13.0, 13.0, 13.0}, {}, {3000, 3000, 3000, 3000}, 0.017, true},
        {"low tone 13.2 Hz up", {0, 13.2, 13.2, 13.2}, {}, {3000, 3000, 3000, 3000}, 0.017, false},
        {"low tone 13.0 Hz down", {0, -13.0, -13.0, -13.0}, {}, {3000, 3000, 3000, 3000}, 0.017, true},
        {"low tone 13.2 Hz down", {0, -13.2, -13.2, -13.2}, {}, {3000, 3000, 3000, 3000}, 0.017, false},
        {"high tone 22.6 Hz up", {}, {0, 22.6, 22.6, 22.6}, {3000, 3000, 3000, 3000}, 0.017, true},
        {"high tone 22.8 Hz up", {}, {0, 22.8, 22.8, 22.8}, {3000, 3000, 3000, 3000}, 0.017, false},
        {"high tone 22.8 Hz down", {}, {0, -22.8, -22.8, -22.8}, {3000, 3000, 3000, 3000}, 0.017, false},
        {"off, and the clause unused", {0, 30, 30, 30}, {0, 30, 30, 30}, {3000, 3000, 3000, 3000}, 0, true},
        // The weak first step counts for a ninth of each of the others: (30 + 9 x 11 x 2) / 19 = 12.
        {"weighted by energy", {0, 30, 11, 11}, {}, {3000, 1000, 3000, 3000}, 0.017, true},
        {"the same, equal", {0, 30, 11, 11}, {}, {3000, 3000, 3000, 3000}, 0.017, false},
        {"the first window's own offset", {40, 0, 0, 0}, {}, {3000, 3000, 3000, 3000}, 0.017, true},
        {"a step with no figure", {0, 13.0, None, 13.0}, {}, {3000, 3000, 3000, 3000}, 0.017, true},
        {"a step with no figure, off", {0, 13.2, None, 13.2}, {}, {3000, 3000, 3000, 3000}, 0.017, false},
    };
    for (const auto& c : cases) {
        TDigitRule rule = ReceiverSetting().Rule;
        rule.MinDurationS = 0;
        rule.MaxToneOffset = c.MaxOffset;
        TRunTracker tracker(TDetector::SinSos, rule);
        std::vector<TDigitRun> out;
        TDigitRun run;
        for (long i = 0; i < 5; ++i) {
            TDigitReading r;
            r.Digit = '5';
            r.Low = 1;
            r.High = 5;
            r.MayHold = r.IsDigit = r.GoesOn = i < 4;
            if (i < 4) {
                r.LowOffsetHz = c.LowHz[i];
                r.HighOffsetHz = c.HighHz[i];
                r.LowTone = c.LowTone[i];
                r.HighTone = 3000;
            }
            if (tracker.Add(i, r, 0.009 * double(i), 0.009 * double(i) + 0.018, run)) out.push_back(run);
        }
        if (tracker.Finish(run)) out.push_back(run);
        EXPECT_EQ(RunsText(out), c.Read ? "5@0+4" : "") << c.Name;
    }
}

TEST(LabGuards, AToneOnItsFrequencyMayHaveItsGuardsLower) {
    // Key 0 (941 + 1336 Hz) through the receiver's windowing: a third tone at 1000 Hz, as loud as
    // the tones, lifts the 941 Hz tone's upper guard (988 Hz) to within 2 dB of it in some windows
    // (the two beat) while the tone stays on its frequency; a tone 2.7 % down is as near its lower
    // guard, and its phase turns 2.7 % off. In each, the first window whose low guard alone fails the
    // strict guard by less than 2 dB is read (the first of all where it has no offset): at the
    // clause's own figures it holds, a hair beyond them it does not.
    const struct {
        const char* Name;
        std::vector<TTone> Tones;
        bool FirstWindow; // the signal's first window, whose tones have no offset yet
        bool Read;        // under the receiver's rule
    } cases[] = {
        {"a third tone as loud",
         {{941, 5000, 0.3}, {1336, 5000, 1.1}, {1000, 5000 * 1.059, 2.0}},
         false,
         true},
        {"the same, the first window",
         {{941, 5000, 0.3}, {1336, 5000, 1.1}, {1000, 5000 * 1.059, 2.0}},
         true,
         false},
        {"the low tone 2.7 % down", {{941 * 0.973, 5000, 0.3}, {1336, 5000, 1.1}}, false, false},
    };
    for (const auto& c : cases) {
        TDigitRule rule = ReceiverSetting().Rule;
        rule.NoiseFloorS = 0;
        const TLabSetting s = ReceiverSetting();
        TWindower windower(s.Block, s.Hop, s.RateHz, FiguresOf(rule));
        std::vector<TWindowLevels> out;
        const std::vector<int16_t> x = Block(c.Tones, 1600);
        windower.Push(x.data(), x.size(), out);
        windower.Finish(out);
        TDigitRule noGuards = rule;
        noGuards.MinGuardDb = -1e9;
        size_t at = 0;
        for (; !c.FirstWindow && at + 2 < x.size() / size_t(s.Hop); ++at) {
            const TDigitReading r = ReadDigit(out[at], TDetector::SinSos, rule);
            if (!std::isnan(r.LowOffsetHz) && r.LowGuardDb < rule.MinGuardDb &&
                r.LowGuardDb > rule.MinGuardDb - rule.SteadyGuardDb &&
                ReadDigit(out[at], TDetector::SinSos, noGuards).IsDigit)
                break;
        }
        ASSERT_LT(at + 2, x.size() / size_t(s.Hop)) << c.Name << ": no window made for the clause";
        const TWindowLevels& w = out[at];
        const TDigitReading r = ReadDigit(w, TDetector::SinSos, rule);
        ASSERT_EQ(r.Digit, '0') << c.Name;
        ASSERT_LT(r.LowGuardDb, rule.MinGuardDb) << c.Name;
        ASSERT_GT(r.LowGuardDb, rule.MinGuardDb - rule.SteadyGuardDb) << c.Name;
        ASSERT_GE(r.HighGuardDb, rule.MinGuardDb) << c.Name;
        ASSERT_TRUE(ReadDigit(w, TDetector::SinSos, noGuards).IsDigit) << c.Name;
        EXPECT_EQ(r.IsDigit, c.Read) << c.Name << ": window " << at << ", offset " << r.LowOffsetHz << " Hz";
        EXPECT_EQ(r.GoesOn, c.Read) << c.Name;
        TDigitRule strict = rule, loose = rule;
        strict.SteadyGuardDb = 0;
        EXPECT_FALSE(ReadDigit(w, TDetector::SinSos, strict).IsDigit) << c.Name << " without the clause";
        if (std::isnan(r.LowOffsetHz)) {
            loose.SteadyGuardOffset = 1;
            EXPECT_FALSE(ReadDigit(w, TDetector::SinSos, loose).IsDigit)
                << c.Name << ": no offset, no clause";
            continue;
        }
        // The offset and the guard at the window's own figures, and a hair beyond them.
        const double offset = std::fabs(r.LowOffsetHz) / DtmfFreqs[3];
        const struct {
            const char* Name;
            double TDigitRule::*Field;
            double At, Beyond;
        } edges[] = {
            {"offset", &TDigitRule::SteadyGuardOffset, offset * (1 + 1e-9), offset * (1 - 1e-9)},
            {"guard", &TDigitRule::SteadyGuardDb, rule.MinGuardDb - r.LowGuardDb + 1e-9,
             rule.MinGuardDb - r.LowGuardDb - 1e-6},
        };
        for (const auto& e : edges) {
            TDigitRule within = rule, beyond = rule;
            within.SteadyGuardOffset = beyond.SteadyGuardOffset =
                std::max(rule.SteadyGuardOffset, offset * (1 + 1e-9));
            within.*e.Field = e.At;
            beyond.*e.Field = e.Beyond;
            const TDigitReading a = ReadDigit(w, TDetector::SinSos, within),
                                b = ReadDigit(w, TDetector::SinSos, beyond);
            EXPECT_TRUE(a.IsDigit && a.GoesOn) << c.Name << ": " << e.Name << " at the window's own";
            EXPECT_FALSE(b.IsDigit || b.GoesOn) << c.Name << ": " << e.Name << " beyond it";
        }
    }
}

TEST(LabRule, ATwistedPairAmongAVoicesHarmonicLinesStartsNoRun) {
    // Single windows of the receiver's windowing, key 7 (852 + 1209 Hz) with its high tone below the
    // low one, and a line at one of the places where a voice with harmonics on the pair has its
    // others: midway (1030.5 Hz) and half the pair's distance beyond either tone (673.5 and 1387.5
    // Hz). Key 1's line beyond its low tone (441 Hz) lies below the groups' bands, at a dial tone's,
    // and does not count; a pair not twisted is read whatever line sits beside it.
    const double low = 8000, weak = 8000 * std::pow(10.0, -10.0 / 20),
                 line = weak * std::pow(10.0, -4.0 / 20);
    const struct {
        const char* Name;
        std::vector<TTone> Tones;
        char Digit;
        bool Read; // under the receiver's rule
    } cases[] = {
        {"key 7 twisted, no line", {{852, low, 0.3}, {1209, weak, 1.1}}, '7', true},
        {"key 7 twisted, a line midway",
         {{852, low, 0.3}, {1209, weak, 1.1}, {1030.5, line, 2.0}},
         '7',
         false},
        {"key 7 twisted, a line below", {{852, low, 0.3}, {1209, weak, 1.1}, {673.5, line, 0.6}}, '7', false},
        {"key 7 twisted, a line above",
         {{852, low, 0.3}, {1209, weak, 1.1}, {1387.5, line, 1.7}},
         '7',
         false},
        {"key 1 twisted, its line below the bands",
         {{697, low, 0.3}, {1209, weak, 1.1}, {441, line, 2.0}},
         '1',
         true},
        {"key 7 not twisted, a line midway",
         {{852, 6000, 0.3}, {1209, 5000, 1.1}, {1030.5, 3000, 2.0}},
         '7',
         true},
    };
    for (const auto& c : cases) {
        TDigitRule rule = ReceiverSetting().Rule;
        const TWindowLevels w = WindowFor(c.Tones, rule);
        const TDigitReading r = ReadDigit(w, TDetector::SinSos, rule);
        ASSERT_EQ(r.Digit, c.Digit) << c.Name;
        TDigitRule off = rule;
        off.HarmonicLineDb = 0;
        const TDigitReading without = ReadDigit(w, TDetector::SinSos, off);
        ASSERT_TRUE(without.IsDigit) << c.Name << ": the window is made for the clause";
        EXPECT_EQ(r.IsDigit, c.Read) << c.Name << ": twist " << r.TwistDb << " dB, line " << r.HarmonicDb
                                     << " dB";
        // The clause is the start's: a run goes on.
        EXPECT_TRUE(r.GoesOn) << c.Name;
        if (c.Read) continue;
        // At the window's own line and twist the start holds; a hair beyond either it does not.
        ASSERT_LT(r.TwistDb, rule.HarmonicTwistDb) << c.Name;
        const struct {
            const char* Name;
            double TDigitRule::*Field;
            double At, Beyond;
        } edges[] = {
            {"line", &TDigitRule::HarmonicLineDb, r.HarmonicDb, r.HarmonicDb + 1e-6},
            {"twist", &TDigitRule::HarmonicTwistDb, r.TwistDb, r.TwistDb + 1e-6},
        };
        for (const auto& e : edges) {
            TDigitRule at = rule, beyond = rule;
            at.*e.Field = e.At;
            beyond.*e.Field = e.Beyond;
            EXPECT_TRUE(ReadDigit(w, TDetector::SinSos, at).IsDigit)
                << c.Name << ": " << e.Name << " at its own";
            EXPECT_FALSE(ReadDigit(w, TDetector::SinSos, beyond).IsDigit)
                << c.Name << ": " << e.Name << " beyond";
        }
    }
    // Either start: the line midway refuses the pair as a steady pair too (its tones on their
    // frequencies since the previous window), not only as a window that holds it.
    const TLabSetting s = ReceiverSetting();
    TDigitRule rule = s.Rule;
    rule.NoiseFloorS = 0;
    const std::vector<int16_t> x = Block({{852, low, 0.3}, {1209, weak, 1.1}, {1030.5, line, 2.0}}, 720);
    TWindower windower(s.Block, s.Hop, s.RateHz, FiguresOf(rule));
    std::vector<TWindowLevels> w;
    windower.Push(x.data(), x.size(), w);
    windower.Finish(w);
    ASSERT_GT(w.size(), 5u);
    TDigitRule off = rule;
    off.HarmonicLineDb = 0;
    ASSERT_TRUE(ReadDigit(w[4], TDetector::SinSos, off).Steady) << "the window is made for the clause";
    EXPECT_FALSE(ReadDigit(w[4], TDetector::SinSos, rule).Steady);
}

TEST(LabRule, The350HzLineIsADialTonesOnlyWith440Hz) {
    // Key 5 (770 + 1336 Hz) with a line at 350 Hz twice as loud as each tone, which takes the
    // notched share below even a clear pair's where it counts against the pair. With 440 Hz 3 dB
    // below it, it is a dial tone's and goes; 15 dB below, it stays. (The stronger of the 425 and
    // 440 Hz figures holds 350 Hz's own leakage, 12 dB down, and 440 Hz's, so that it stays only
    // from about 12 dB.) A 425 Hz dial tone leaks into 350 Hz 12 dB down: that figure goes with it.
    const double tone = 6000, at350 = 12000;
    const struct {
        const char* Name;
        std::vector<TTone> Tones;
        bool Read;
    } cases[] = {
        {"350 Hz alone", {{770, tone, 0.3}, {1336, tone, 1.1}, {350, at350, 0.5}}, false},
        {"350 Hz with 440 Hz 3 dB below",
         {{770, tone, 0.3},
          {1336, tone, 1.1},
          {350, at350, 0.5},
          {440, at350 * std::pow(10.0, -3.0 / 20), 2.2}},
         true},
        {"350 Hz with 440 Hz 15 dB below",
         {{770, tone, 0.3},
          {1336, tone, 1.1},
          {350, at350, 0.5},
          {440, at350 * std::pow(10.0, -15.0 / 20), 2.2}},
         false},
        {"425 Hz alone", {{770, tone, 0.3}, {1336, tone, 1.1}, {425, at350, 0.5}}, true},
    };
    for (const auto& c : cases) {
        TDigitRule rule = ReceiverSetting().Rule, always = rule;
        always.DialPairDb = 0;
        const TDigitReading r = ReadDigit(WindowFor(c.Tones, rule), TDetector::SinSos, rule),
                            before = ReadDigit(WindowFor(c.Tones, always), TDetector::SinSos, always);
        ASSERT_EQ(r.Digit, '5') << c.Name;
        ASSERT_TRUE(before.IsDigit) << c.Name << ": read where 350 Hz always goes";
        EXPECT_EQ(r.IsDigit, c.Read) << c.Name << ": notched share " << r.NotchedShare;
        EXPECT_EQ(r.GoesOn, c.Read) << c.Name;
        EXPECT_EQ(r.NotchedShare >= rule.ClearNotchedShare, c.Read) << c.Name << ": " << r.NotchedShare;
        // The limit at the window's own 350 Hz line over the stronger of 425 and 440 Hz (under the
        // Hann window, summed directly) lets it go; a hair below, it stays.
        const std::vector<int16_t> x = Block(c.Tones, ReceiverSetting().Block);
        const double over =
            20 * std::log10(HannAmplitude(x, 350) / std::max(HannAmplitude(x, 425), HannAmplitude(x, 440)));
        TDigitRule at = rule, below = rule;
        at.DialPairDb = over + 1e-6;
        below.DialPairDb = over - 1e-6;
        EXPECT_TRUE(ReadDigit(WindowFor(c.Tones, at), TDetector::SinSos, at).IsDigit)
            << c.Name << ": " << over;
        EXPECT_EQ(ReadDigit(WindowFor(c.Tones, below), TDetector::SinSos, below).IsDigit, over <= 0)
            << c.Name << ": " << over;
    }
}

TEST(LabDecode, ConvertsToTheSettingsRateAndRefusesWhatDoesNotFit) {
    // 40 ms tones and pauses at 8 kHz, read at 16 kHz after conversion and at the file's own rate.
    const std::vector<int16_t> x = Sequence("147*2580", 8000, 0.04, 0.04, 5000);
    TLabSetting s = ReceiverSetting();
    std::vector<TDigitRun> runs;
    std::string error;
    for (double rate : {0.0, 8000.0, 16000.0}) {
        s.RateHz = rate;
        s.Block = rate == 16000 ? 320 : 160;
        s.Hop = rate == 16000 ? 160 : 80;
        ASSERT_TRUE(DecodeDigits(x.data(), x.size(), 8000, s, TDetector::SinSos, runs, error)) << error;
        std::string digits;
        for (const TDigitRun& r : runs)
            digits += r.Digit;
        EXPECT_EQ(digits, "147*2580") << "at " << rate;
    }
    const struct {
        int32_t Block, Hop;
        double Rate, InputRate;
        const char* Error;
    } bad[] = {
        {0, 80, 8000, 8000, "--block takes 1 to 1048576 samples"},
        {160, MaxWindowSamples + 1, 8000, 8000, "--hop takes 1 to 1048576 samples"},
        {160, 80, 8000, 0, "the input's rate must be above 0 Hz"},
        {160, 80, -5, 8000, "--rate takes a rate in Hz or 'file'"},
    };
    for (const auto& b : bad) {
        s.Block = b.Block;
        s.Hop = b.Hop;
        s.RateHz = b.Rate;
        runs.assign(1, TDigitRun{});
        EXPECT_FALSE(DecodeDigits(x.data(), x.size(), b.InputRate, s, TDetector::Goertzel, runs, error));
        EXPECT_EQ(error, b.Error);
        EXPECT_TRUE(runs.empty());
    }
}

} // namespace
