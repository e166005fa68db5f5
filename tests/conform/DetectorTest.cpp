// The bench's detectors on the scorecard, through the lab: what the lab's settings were measured to
// do holds here too. At the bench's own setting a 170.7 ms window cannot resolve a 50 ms tone; at
// --receiver the correlation reads what a telephone receiver must.
#include "Detector.h"
#include "Runner.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::map<std::string, TVerdict> Card(TDetector D, const TLabSetting& S, std::vector<TSweep> Sweeps) {
    TDetectorSubject subject(D, S, "test");
    TRunOptions o;
    o.Plan = ShortPlan();
    o.Sweeps = Sweeps;
    std::vector<TSweepResult> r;
    std::string error;
    EXPECT_TRUE(RunScorecard(subject, o, r, error)) << error;
    std::map<std::string, TVerdict> card;
    for (const TSweepResult& s : r)
        for (const TVerdict& v : s.Verdicts)
            card[v.Test] = v;
    return card;
}

TEST(Detectors, CorrelationAtReceiverPassesWhatAReceiverMust) {
    // Tones 3.5 % off and tones of 23 ms rejected too (the speech is the analyser's test).
    const auto card = Card(TDetector::SinSos, ReceiverSetting(),
                           {TSweep::Decode, TSweep::Frequency, TSweep::Twist, TSweep::Level, TSweep::Duration,
                            TSweep::Pause, TSweep::Interruption, TSweep::Noise});
    for (const char* test : {"decode", "frequency-accept", "frequency-reject", "twist", "level", "duration",
                             "pause", "interruption", "noise"}) {
        ASSERT_TRUE(card.count(test)) << test;
        EXPECT_TRUE(card.at(test).Pass) << test << ": " << card.at(test).Measured;
    }
    EXPECT_EQ(card.at("decode").Measured, "16 of 16 read right");
}

TEST(Detectors, BenchSettingCannotResolveFiftyMillisecondTones) {
    for (TDetector d : {TDetector::SinSos, TDetector::Goertzel}) {
        const auto card = Card(d, BenchSetting(), {TSweep::Decode, TSweep::Duration});
        EXPECT_FALSE(card.at("decode").Pass) << DetectorName(d);
        EXPECT_FALSE(card.at("duration").Pass) << DetectorName(d) << ": " << card.at("duration").Measured;
    }
}

} // namespace
