// The decisions on whole generated sequences: long tones at the bench's setting for both detectors,
// and the telephone cadence at the receiver's setting under what a receiver must take.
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

struct TTones {
    double Rate = 8000, ToneS = 1, PauseS = 1;
    double LowDbm0 = -10, TwistDb = 0, Offset = 0; // Offset: a fraction of each frequency
    double SnrDb = 1000;                           // white noise below the tone pair's power
    double LowScale = 1, HighScale = 1;            // one tone moved on its own, the other kept
    uint32_t Seed = 1;
};

// The digits as tone pairs with random phases, a pause before each; 0 dBm0 is a sine 3.14 dB below
// full scale.
std::vector<int16_t> Sequence(const std::string& Digits, const TTones& T) {
    std::mt19937 rng(T.Seed);
    std::uniform_real_distribution<double> phase(0, 2 * Pi);
    const double a1 = 32768 * std::pow(10, (T.LowDbm0 - 3.14) / 20),
                 a2 = 32768 * std::pow(10, (T.LowDbm0 + T.TwistDb - 3.14) / 20);
    std::normal_distribution<double> noise(0,
                                           std::sqrt((a1 * a1 + a2 * a2) / 2 / std::pow(10, T.SnrDb / 10)));
    std::vector<double> x;
    for (char c : Digits) {
        x.resize(x.size() + size_t(T.PauseS * T.Rate), 0.0);
        const int k = int(std::strchr(Keys, c) - Keys);
        const double w1 = 2 * Pi * LowHz(k) * (1 + T.Offset) * T.LowScale / T.Rate,
                     w2 = 2 * Pi * HighHz(k) * (1 + T.Offset) * T.HighScale / T.Rate, p1 = phase(rng),
                     p2 = phase(rng);
        for (long i = 0; i < long(T.ToneS * T.Rate); ++i)
            x.push_back(a1 * std::sin(w1 * double(i) + p1) + a2 * std::sin(w2 * double(i) + p2));
    }
    x.resize(x.size() + size_t(T.PauseS * T.Rate), 0.0);
    std::vector<int16_t> out;
    for (double v : x)
        out.push_back(ClipToEven(v + noise(rng)));
    return out;
}

std::string Decode(const std::vector<int16_t>& X, double Rate, const TLabSetting& S, TDetector D) {
    std::vector<TDigitRun> runs;
    std::string error, digits;
    EXPECT_TRUE(DecodeDigits(X.data(), X.size(), Rate, S, D, runs, error)) << error;
    for (const TDigitRun& r : runs)
        digits += r.Digit;
    return digits;
}

TEST(LabDecisions, LongTonesAreReadExactlyByBothDetectorsAtTheBenchsSetting) {
    // Every key, then a repeated one that only the pause separates; at 8 kHz (converted, as a
    // telephone recording would be) and at 48 kHz; 1 s tones with 1 s pauses.
    const std::string digits = "123A456B789C*0#D55";
    for (double rate : {8000.0, 48000.0}) {
        TTones t;
        t.Rate = rate;
        t.Seed = uint32_t(rate);
        const std::vector<int16_t> x = Sequence(digits, t);
        for (TDetector d : {TDetector::SinSos, TDetector::Goertzel})
            EXPECT_EQ(Decode(x, rate, BenchSetting(), d), digits) << DetectorName(d) << " at " << rate;
    }
}

TEST(LabDecisions, TheReceiverReadsTheTelephoneCadenceUnderWhatItMustTake) {
    const std::string digits = "123A456B789C*0#D99";
    const struct {
        const char* Name;
        double LowDbm0, TwistDb, Offset, SnrDb;
    } cases[] = {
        {"clean, -10 dBm0", -10, 0, 0, 1000},
        {"-25 dBm0, high 8 dB down, 1.5 % up, 15 dB SNR", -25, -8, 0.015, 15},
        {"-25 dBm0, high 4 dB up, 1.5 % down, 15 dB SNR", -25, 4, -0.015, 15},
        {"-4 dBm0, high 4 dB up, 1.5 % up, 15 dB SNR", -4, 4, 0.015, 15},
        {"-3 dBm0, high 8 dB down, 1.5 % down, 15 dB SNR", -3, -8, -0.015, 15},
    };
    for (const auto& c : cases) {
        TTones t;
        t.ToneS = t.PauseS = 0.04;
        t.LowDbm0 = c.LowDbm0;
        t.TwistDb = c.TwistDb;
        t.Offset = c.Offset;
        t.SnrDb = c.SnrDb;
        EXPECT_EQ(Decode(Sequence(digits, t), 8000, ReceiverSetting(), TDetector::SinSos), digits) << c.Name;
    }
    // Tones 4 % off are not DTMF: the receiver takes none of them.
    TTones off;
    off.ToneS = off.PauseS = 0.06;
    for (double offset : {0.04, -0.04}) {
        off.Offset = offset;
        EXPECT_EQ(Decode(Sequence(digits, off), 8000, ReceiverSetting(), TDetector::SinSos), "") << offset;
    }
}

TEST(LabDecisions, TheReceiverReadsNoHighToneBeyondThreeAndAHalfPerCent) {
    // One high tone moved, its low partner at nominal, as a receiver's frequency test does: within
    // 1.5 % the key is read, from 4 % on nothing, and never the neighbouring key. A high tone off
    // its detector reads as a twist well below the one a receiver must take.
    const struct {
        const char* Digits;
        double Offset;
        const char* Read;
    } cases[] = {
        {"159D", 0.015, "159D"}, {"159D", -0.015, "159D"}, {"147*", -0.04, ""}, {"147*", -0.06, ""},
        {"2580", -0.04, ""},     {"2580", 0.04, ""},       {"369#", 0.04, ""},  {"369#", -0.05, ""},
        {"ABCD", -0.04, ""},     {"ABCD", 0.06, ""},
    };
    for (const auto& c : cases) {
        TTones t;
        t.ToneS = t.PauseS = 0.05;
        t.LowDbm0 = -4;
        t.HighScale = 1 + c.Offset;
        EXPECT_EQ(Decode(Sequence(c.Digits, t), 8000, ReceiverSetting(), TDetector::SinSos), c.Read)
            << c.Digits << ", high tone " << c.Offset * 100 << " %";
    }
}

TEST(LabDecisions, TheReceiverReadsNoLowToneThreeAndAHalfPerCentOff) {
    // One low tone moved, its high partner at nominal: each low tone's four keys, at each offset
    // on both sides. At 144 samples a low tone 3.5 % off is only a few dB down on SinSos's
    // level, which swings with the phase: the guards decide.
    const struct {
        double Percent;
        bool Read;
    } offsets[] = {{-4, false}, {-3.5, false}, {-1.5, true}, {1.5, true}, {3.5, false}, {4, false}};
    for (int row = 0; row < 4; ++row)
        for (const auto& o : offsets) {
            const std::string keys(DtmfKeys[row], 4);
            TTones t;
            t.ToneS = t.PauseS = 0.05;
            t.LowDbm0 = -4;
            t.LowScale = 1 + o.Percent / 100;
            t.Seed = uint32_t(row * 100 + 50 + std::lrint(o.Percent * 10));
            EXPECT_EQ(Decode(Sequence(keys, t), 8000, ReceiverSetting(), TDetector::SinSos),
                      o.Read ? keys : "")
                << DtmfFreqs[row] << " Hz tone " << o.Percent << " %";
        }
}

} // namespace
