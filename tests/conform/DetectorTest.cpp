// The bench's detectors on the scorecard, through the lab: what the lab's settings were measured to
// do holds here too. At the bench's own setting a 170.7 ms window cannot resolve a 50 ms tone; at
// --receiver SinSos reads what a telephone receiver must.
#include "Detector.h"
#include "Runner.h"
#include "TalkOff.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::map<std::string, TVerdict> Card(TDetector D, const TLabSetting& S, std::vector<TSweep> Sweeps,
                                     const std::vector<TCase>& Speech = {}) {
    TDetectorSubject subject(D, S, "test");
    TRunOptions o;
    o.Plan = ShortPlan();
    o.Sweeps = Sweeps;
    o.TalkOff = Speech;
    std::vector<TSweepResult> r;
    std::string error;
    EXPECT_TRUE(RunScorecard(subject, o, r, error)) << error;
    std::map<std::string, TVerdict> card;
    for (const TSweepResult& s : r)
        for (const TVerdict& v : s.Verdicts)
            card[v.Test] = v;
    return card;
}

TEST(Detectors, SinSosAtReceiverPassesWhatAReceiverMust) {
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

// The recognised suites' tests that SinSos at --receiver passes, on the short plan, talk-off and
// talk-down with the speech of both engines: dial tone up to 10 dB above each tone, nothing from
// -55 dBm0 down, every digit after G.711, G.726 and GSM 06.10, every key under the speech (the first
// stretch's first digit, 1, was lost before the steady pairs: the speech lies 4 to 5 dB below its
// tones in the high group's band and outside the pair).
TEST(Detectors, SinSosAtReceiverPassesTheSuitesTests) {
    std::string why;
    const std::vector<TCase> speech = TalkOffSpeech(true, false, why);
    ASSERT_FALSE(speech.empty()) << why;
    bool festival = false, espeak = false;
    for (const TCase& c : speech)
        festival = festival || c.Name.find("festival") != std::string::npos,
        espeak = espeak || c.Name.find("espeak") != std::string::npos;
    EXPECT_TRUE(festival && espeak) << "the speech of both engines";
    const auto card = Card(TDetector::SinSos, ReceiverSetting(),
                           {TSweep::FrequencyBoth, TSweep::Level, TSweep::LevelReject, TSweep::Cycle,
                            TSweep::DialTone, TSweep::ThirdTone, TSweep::Codec, TSweep::Echo,
                            TSweep::TalkDown, TSweep::Timing, TSweep::TalkOff},
                           speech);
    for (const char* test : {"frequency-both", "level", "level-reject", "dynamic-range", "cycle", "dial-tone",
                             "third-tone", "codec", "echo", "talk-down", "timing", "talk-off"}) {
        ASSERT_TRUE(card.count(test)) << test;
        EXPECT_TRUE(card.at(test).Pass) << test << ": " << card.at(test).Measured;
    }
}

TEST(Detectors, BenchSettingCannotResolveFiftyMillisecondTones) {
    for (TDetector d : {TDetector::SinSos, TDetector::Goertzel}) {
        const auto card = Card(d, BenchSetting(), {TSweep::Decode, TSweep::Duration});
        EXPECT_FALSE(card.at("decode").Pass) << DetectorName(d);
        EXPECT_FALSE(card.at("duration").Pass) << DetectorName(d) << ": " << card.at("duration").Measured;
    }
}

} // namespace
