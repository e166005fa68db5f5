// The verdicts at each requirement's edges: a fake receiver answers every signal from the case it
// was made for, with its edge one grid step inside or outside the limit.
#include "Runner.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using TAnswer = std::function<TOutcome(const TCase&)>;

// Each Read skips the signal and returns whatever the answer function gives for the case. It
// counts the call first, so a read that fails still counts in Reads. The tests use that count to
// see how many signals the runner presented.
class TFakeReceiver : public TSubject {
public:
    explicit TFakeReceiver(TAnswer A) : FAnswer(std::move(A)) {}
    std::string Name() const override { return "fake"; }
    bool NeedsWav() const override { return false; }
    TOutcome Read(const TCase& C, const std::string&) override {
        ++Reads;
        return FAnswer(C);
    }
    size_t Reads = 0;

private:
    TAnswer FAnswer;
};

// A successful read that returns exactly the digits D, with no error and no times.
TOutcome Digits(const std::string& D) {
    TOutcome o;
    o.Status = TReadStatus::Read;
    o.Digits = D;
    return o;
}

// An outcome with status S and the reason Error, carrying no digits.
TOutcome Failure(TReadStatus S, const char* Error) {
    TOutcome o;
    o.Status = S;
    o.Error = Error;
    return o;
}

// Accepted (the expected digits), rejected (none), or between: the first digit only.
TOutcome Respond(const TCase& C, bool Accept, bool Reject) {
    // Accept is checked before Reject, so a case that meets both is read in full. A case with an
    // empty Expected reads empty on every path. For Expected "1591", the three outcomes are
    // "1591", "" and "1".
    return Digits(Accept ? C.Expected : Reject ? "" : C.Expected.substr(0, 1));
}

// Runs Fake over Sweeps; false with Error as the runner ends.
bool RunFake(TFakeReceiver& Fake, const TPlan& Plan, std::vector<TSweep> Sweeps, std::vector<TSweepResult>& R,
             std::string& Error, const std::vector<TCase>& TalkOff = {}) {
    // TalkOff defaults to empty, and the talk-off and talk-down verdicts then come back not run.
    TRunOptions o;
    o.Plan = Plan;
    o.Sweeps = std::move(Sweeps);
    o.TalkOff = TalkOff;
    return RunScorecard(Fake, o, R, Error);
}

// The full plan's grid with the four keys 1 5 9 D per step: the same edges, signals a quarter as long.
TPlan FineGrid() {
    TPlan p = FullPlan();
    p.SweepKeys = "159D";
    return p;
}

// The verdicts of sweep S for a receiver, on the full plan's grid.
std::vector<TVerdict> Score(TSweep S, TAnswer A, const std::vector<TCase>& TalkOff = {},
                            const TPlan& Plan = FullPlan()) {
    // ASSERT_* cannot be used in a function that returns a value, so a failed run is flagged with
    // EXPECT_TRUE. An empty list is returned instead, and each caller's ASSERT_EQ on the size or
    // its index then stops the test.
    TFakeReceiver fake(std::move(A));
    std::vector<TSweepResult> r;
    std::string error;
    EXPECT_TRUE(RunFake(fake, Plan, {S}, r, error, TalkOff)) << error;
    // Only one sweep was requested, so r[0] holds all its verdicts.
    return r.empty() ? std::vector<TVerdict>{} : r[0].Verdicts;
}

// Swept offsets are symmetric around the nominal value, so a band test compares magnitudes: -15
// and +15 fall in or out together.
int32_t Abs(int32_t V) {
    return V < 0 ? -V : V;
}

TEST(Verdicts, FrequencyBandsAtTheirEdges) {
    // Swept, AcceptTenths and RejectTenths share one unit of tenths, shown as 1.5 for 15 in the
    // measured text. The rows move one edge a grid step at a time. Narrowing acceptance from 15 to
    // 14 fails the accept verdict, and rejecting only beyond 36 fails the reject verdict. With 60
    // the reject side reads "none", and with -1 nothing is ever accepted because no magnitude is
    // at most -1.
    const struct {
        int32_t AcceptTenths, RejectTenths; // accepted within, rejected beyond, read in part between
        bool AcceptPass, RejectPass;
        const char* AcceptText; // part of the measured text
        const char* RejectText;
    } table[] = {
        {15, 35, true, true, "697 -1.5/+1.5", "697 -3.6/+3.6"},
        {14, 35, false, true, "1633 -1.4/+1.4", "941 -3.6/+3.6"},
        {15, 36, true, false, "770 -1.5/+1.5", "770 -3.7/+3.7"},
        {30, 30, true, true, "852 -3.0/+3.0", "852 -3.1/+3.1"},
        {60, 60, true, false, "1209 -6.0/+6.0", "1209 none/none"},
        {-1, -1, false, true, "1477 none", "1477 -0.1/+0.1"},
    };
    for (const auto& t : table) {
        const auto v = Score(TSweep::Frequency, [&](const TCase& C) {
            // Offsets between the two limits fall in neither band and are read in part. In the
            // first row, for example, an offset of 20 is read as its first digit only.
            return Respond(C, Abs(C.Swept) <= t.AcceptTenths, Abs(C.Swept) > t.RejectTenths);
        });
        // Every frequency series collapses into two verdicts, the accept verdict first and the
        // reject verdict second.
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].Test, "frequency-accept");
        EXPECT_EQ(v[1].Test, "frequency-reject");
        EXPECT_EQ(v[0].Pass, t.AcceptPass) << t.AcceptTenths << " " << v[0].Measured;
        EXPECT_EQ(v[1].Pass, t.RejectPass) << t.RejectTenths << " " << v[1].Measured;
        EXPECT_NE(v[0].Measured.find(t.AcceptText), std::string::npos) << v[0].Measured;
        EXPECT_NE(v[1].Measured.find(t.RejectText), std::string::npos) << v[1].Measured;
    }
}

// One frequency out of eight that misses its band fails the test and is named.
TEST(Verdicts, FrequencyOneToneNarrowFailsTheWhole) {
    const auto v = Score(TSweep::Frequency, [](const TCase& C) {
        // The same band serves both limits, so no case is read in part. Making series 5 narrow
        // changes the 1336 entry of the measured text, so series 5 is that tone here.
        const int32_t band = C.Series == 5 ? 12 : 20;
        return Respond(C, Abs(C.Swept) <= band, Abs(C.Swept) > band);
    });
    // The reject verdict still passes, because rejection begins beyond 1.2 or 2.0, inside the 3.5
    // limit the first table shows passing.
    EXPECT_FALSE(v[0].Pass);
    EXPECT_TRUE(v[1].Pass);
    EXPECT_NE(v[0].Measured.find("1336 -1.2/+1.2"), std::string::npos) << v[0].Measured;
    EXPECT_NE(v[0].Measured.find("1477 -2.0/+2.0"), std::string::npos) << v[0].Measured;
}

// Sweeps with one edge: accepted on one side of it, rejected or in part on the other.
TEST(Verdicts, OneEdgeSweepsAtTheirEdges) {
    // Accept takes the swept value in the sweep's own unit: dB of twist, dBm0, ms or dB of SNR, as
    // the texts show. Each passing row is followed by rows that pull one edge in by a step, and
    // each of those fails. In the noise rows, a hole at 20 dB above a lowest accepted SNR of -3
    // still passes and is only noted. At 15 dB, a single first digit read gives "1 of 112 right".
    const struct {
        TSweep Sweep;
        std::function<bool(int32_t)> Accept;
        bool Pass;
        const char* Text;
    } table[] = {
        {TSweep::Twist, [](int32_t K) { return K >= -8 && K <= 4; }, true,
         "high group 8 dB below to 4 dB above"},
        {TSweep::Twist, [](int32_t K) { return K >= -7 && K <= 4; }, false, "7 dB below to 4 dB above"},
        {TSweep::Twist, [](int32_t K) { return K >= -8 && K <= 3; }, false, "8 dB below to 3 dB above"},
        {TSweep::Level, [](int32_t K) { return K <= 0 && K >= -25; }, true, "from +0 to -25 dBm0"},
        {TSweep::Level, [](int32_t K) { return K <= -1 && K >= -40; }, false, "from -1 to -40 dBm0"},
        {TSweep::Level, [](int32_t K) { return K <= 3 && K >= -24; }, false, "from +3 to -24 dBm0"},
        {TSweep::Pause, [](int32_t K) { return K >= 40; }, true, "two digits from 40 ms"},
        {TSweep::Pause, [](int32_t K) { return K >= 41; }, false, "two digits from 41 ms"},
        {TSweep::Interruption, [](int32_t K) { return K <= 10; }, true, "gaps up to 10 ms bridged"},
        {TSweep::Interruption, [](int32_t K) { return K <= 9; }, false, "gaps up to 9 ms bridged"},
        {TSweep::Noise, [](int32_t K) { return K >= 15; }, true, "lowest SNR with every digit read: 15 dB"},
        {TSweep::Noise, [](int32_t K) { return K >= 16; }, false,
         "read: 16 dB; at 15 dB 1 of 112 right, 1 read"},
        {TSweep::Noise, [](int32_t K) { return K != 20 && K >= -3; }, true,
         "lowest SNR with every digit read: -3 dB (not all read at 1 higher SNRs)"},
        {TSweep::Noise, [](int32_t K) { return K >= 30; }, false, "every digit read: 30 dB; at 15 dB"},
        {TSweep::Noise, [](int32_t) { return false; }, false, "no SNR with every digit read"},
    };
    for (const auto& t : table) {
        // Reject is always false, so every case outside the accepted side is read in part as its
        // first digit, never as nothing.
        const auto v = Score(t.Sweep, [&](const TCase& C) { return Respond(C, t.Accept(C.Swept), false); });
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].Test, SweepName(t.Sweep));
        EXPECT_EQ(v[0].Pass, t.Pass) << v[0].Test << ": " << v[0].Measured;
        EXPECT_NE(v[0].Measured.find(t.Text), std::string::npos) << v[0].Measured;
    }
}

// A level break inside the range fails even when the widest accepted range looks right elsewhere.
TEST(Verdicts, LevelHoleInsideTheRangeFails) {
    // Every level but -12 dBm0 is read in full. The text reports the longer unbroken run, -13 down
    // to -50, which misses the top of the required span.
    const auto v = Score(TSweep::Level, [](const TCase& C) { return Respond(C, C.Swept != -12, false); });
    EXPECT_FALSE(v[0].Pass);
    EXPECT_NE(v[0].Measured.find("from -13 to -50 dBm0"), std::string::npos) << v[0].Measured;
}

// Accepted from AcceptFrom ms and rejected up to RejectUpTo ms; durations in between are read in
// part. The last row leaves no gap, 23 rejected and 24 accepted, and still passes.
TEST(Verdicts, DurationAtBothEdges) {
    const struct {
        int32_t AcceptFrom, RejectUpTo;
        bool Pass;
        const char* Text;
    } table[] = {{40, 23, true, "accepted from 40 ms, rejected up to 23 ms"},
                 {41, 23, false, "accepted from 41 ms, rejected up to 23 ms"},
                 {40, 22, false, "accepted from 40 ms, rejected up to 22 ms"},
                 {24, 23, true, "accepted from 24 ms, rejected up to 23 ms"}};
    for (const auto& t : table) {
        const auto v = Score(TSweep::Duration, [&](const TCase& C) {
            return Respond(C, C.Swept >= t.AcceptFrom, C.Swept <= t.RejectUpTo);
        });
        EXPECT_EQ(v[0].Pass, t.Pass) << v[0].Measured;
        EXPECT_EQ(v[0].Measured, t.Text);
    }
}

// DigitsRight counts the longest common subsequence. Inserting a "5" therefore keeps 160 right but
// adds one wrong or extra digit. Overwriting the fourth digit with "9" loses one right digit and
// adds one wrong, giving 159 with 1 extra. Both cases fail.
TEST(Verdicts, DecodeCountsWhatIsRightAndWhatIsExtra) {
    const struct {
        std::function<std::string(const std::string&)> Read;
        bool Pass;
        const char* Text;
    } table[] = {
        {[](const std::string& E) { return E; }, true, "160 of 160 read right"},
        {[](const std::string& E) { return E.substr(1); }, false, "159 of 160 read right"},
        {[](const std::string& E) { return E.substr(0, 80) + "5" + E.substr(80); }, false,
         "160 of 160 read right, 1 wrong or extra"},
        {[](const std::string& E) { return E.substr(0, 3) + "9" + E.substr(4); }, false,
         "159 of 160 read right, 1 wrong or extra"},
        {[](const std::string&) { return ""; }, false, "0 of 160 read right"},
    };
    for (const auto& t : table) {
        const auto v = Score(TSweep::Decode, [&](const TCase& C) { return Digits(t.Read(C.Expected)); });
        EXPECT_EQ(v[0].Pass, t.Pass) << v[0].Measured;
        EXPECT_EQ(v[0].Measured, t.Text);
    }
}

TEST(Verdicts, TalkOffCountsDigitsPerHour) {
    TCase speech;
    speech.Name = "talk-off-1";
    // SignalRateHz × 360 samples of silence make six minutes of audio.
    speech.Samples.assign(size_t(SignalRateHz) * 360, 0); // six minutes
    const auto none = Score(TSweep::TalkOff, [](const TCase&) { return Digits(""); }, {speech});
    EXPECT_TRUE(none[0].Pass);
    EXPECT_EQ(none[0].Measured, "0 digits in 6.0 min of audio (0 per hour)");
    const auto some = Score(TSweep::TalkOff, [](const TCase&) { return Digits("7#"); }, {speech});
    EXPECT_FALSE(some[0].Pass);
    // 2 digits in 6 minutes is 0.1 hour, so 2 / 0.1 = 20 per hour.
    EXPECT_EQ(some[0].Measured, "2 digits in 6.0 min of audio (20 per hour)");
    // With no talk-off audio, the verdict is marked not run and also does not pass.
    const auto nothing = Score(TSweep::TalkOff, [](const TCase&) { return Digits(""); });
    EXPECT_FALSE(nothing[0].Pass);
    EXPECT_FALSE(nothing[0].Ran);
}

// A subject that fails on a signal fails that sweep with the reason; its other signals are not run,
// and the next sweep runs as usual.
TEST(Verdicts, FailureFailsTheSweepAndSkipsItsRest) {
    TFakeReceiver fake([](const TCase& C) {
        return C.Name == "level-m10dBm0" ? Failure(TReadStatus::Failed, "no result within 10 s (killed)")
                                         : Digits(C.Expected);
    });
    std::vector<TSweepResult> r;
    std::string error;
    // The run as a whole still succeeds, because a failed read becomes the sweep's verdict rather
    // than a run error. From +3 down to -10 dBm0 in 1 dB steps there are 14 reads, the failing one
    // included. The 40 level signals left make 54 in the sweep.
    ASSERT_TRUE(RunFake(fake, ShortPlan(), {TSweep::Level, TSweep::Pause}, r, error));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_FALSE(r[0].Verdicts[0].Pass);
    EXPECT_EQ(r[0].Verdicts[0].Measured,
              "decoder failed on level-m10dBm0: no result within 10 s (killed) (40 signals not run)");
    EXPECT_TRUE(r[1].Verdicts[0].Pass);
    EXPECT_EQ(fake.Reads, 14u + 51u); // +3 .. -10 dBm0, then the whole pause sweep
}

// A subject that cannot be started at all ends the run at once with its reason.
TEST(Verdicts, NotStartedEndsTheRun) {
    // Every read reports NotStarted, so the first signal of the first sweep ends everything.
    // RunFake returns false with the outcome's Error, and the level sweep never runs.
    TFakeReceiver fake([](const TCase&) {
        return Failure(TReadStatus::NotStarted, "cannot start x: No such file or directory");
    });
    std::vector<TSweepResult> r;
    std::string error;
    EXPECT_FALSE(RunFake(fake, ShortPlan(), {TSweep::Decode, TSweep::Level}, r, error));
    EXPECT_EQ(error, "cannot start x: No such file or directory");
    EXPECT_EQ(fake.Reads, 1u);
}

TEST(Verdicts, DigitsRightIsTheLongestCommonSubsequence) {
    const struct {
        const char *Expected, *Read;
        size_t Right;
    } table[] = {{"1234", "1234", 4}, {"1234", "", 0},    {"1234", "1324", 3},
                 {"1122", "12", 2},   {"12", "1D1D2", 2}, {"", "55", 0}};
    // "1324" against "1234" shares "124", giving 3. The D's in "1D1D2" drop out, leaving "12",
    // giving 2. An empty Expected matches nothing.
    for (const auto& t : table)
        EXPECT_EQ(DigitsRight(t.Expected, t.Read), t.Right) << t.Expected << " / " << t.Read;
}

// The new tests with one edge each: accepted up to or from the limit, read in part beyond it.
TEST(Verdicts, ChannelSweepsAtTheirEdges) {
    // These rows run on FineGrid; Series picks the tone, frequency or codec the texts name. Dial
    // tone passes at +10 dB on both tones, and one tone at +9 dB fails. For the third tone, the
    // worst frequency at -18 dB is named. For cycles, a series 0 read in part at 93 ms fails the
    // cycle. The codec rows pass with series 4 upward read in part, but series 3 or 1 read in part
    // fails.
    const struct {
        TSweep Sweep;
        std::function<bool(const TCase&)> Accept;
        bool Pass;
        const char* Text;
    } table[] = {
        {TSweep::DialTone, [](const TCase& C) { return C.Swept <= 10; }, true,
         "350+440 Hz +10 dB, 425 Hz +10 dB"},
        {TSweep::DialTone, [](const TCase& C) { return C.Swept <= (C.Series == 1 ? 9 : 25); }, false,
         "350+440 Hz +25 dB, 425 Hz +9 dB"},
        {TSweep::DialTone, [](const TCase&) { return false; }, false, "350+440 Hz not at -20 dB"},
        {TSweep::ThirdTone, [](const TCase& C) { return C.Swept <= -16; }, true,
         "every digit read up to -16 dB at every frequency"},
        {TSweep::ThirdTone, [](const TCase& C) { return C.Swept <= (C.Series == 2000 ? -18 : -10); }, false,
         "up to -18 dB at every frequency (the worst: 2000 Hz)"},
        {TSweep::Cycle, [](const TCase& C) { return C.Swept >= 93; }, true,
         "93 ms cycle: 24 of 24 right; every cycle from 93 ms read right"},
        {TSweep::Cycle, [](const TCase& C) { return C.Swept >= 80 && C.Series != 0; }, false,
         "93 ms cycle: 1 of 24 right"},
        {TSweep::Cycle, [](const TCase& C) { return C.Swept >= 90 || C.Series == 0; }, true,
         "every cycle from 90 ms"},
        {TSweep::Codec, [](const TCase& C) { return C.Series < 4; }, true,
         "GSM 06.10 160 of 160, IMA ADPCM 1 of 160"},
        {TSweep::Codec, [](const TCase& C) { return C.Series != 3; }, false,
         "GSM 06.10 1 of 160, IMA ADPCM 160 of 160"},
        {TSweep::Codec, [](const TCase& C) { return C.Series != 1; }, false, "G.711 A-law 1 of 160"},
    };
    for (const auto& t : table) {
        const auto v = Score(
            t.Sweep, [&](const TCase& C) { return Respond(C, t.Accept(C), false); }, {}, FineGrid());
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].Test, SweepName(t.Sweep));
        EXPECT_EQ(v[0].Pass, t.Pass) << v[0].Test << ": " << v[0].Measured;
        EXPECT_NE(v[0].Measured.find(t.Text), std::string::npos) << v[0].Measured;
    }
}

// Both tones off together: each way its own band, and each must hold.
TEST(Verdicts, FrequencyBothAtItsEdges) {
    const struct {
        int32_t Same, Opposite, RejectBeyond; // accepted within, rejected beyond (both ways)
        bool Pass;
        const char* Text;
    } table[] = {
        {15, 15, 35, true, "same way -1.5/+1.5, nothing from -3.6/+3.6; opposite ways -1.5/+1.5"},
        {15, 14, 35, false, "opposite ways -1.4/+1.4"},
        {15, 15, 36, false, "nothing from -3.7/+3.7"},
        {25, 20, 25, true, "same way -2.5/+2.5, nothing from -2.6/+2.6; opposite ways -2.0/+2.0"},
    };
    for (const auto& t : table) {
        const auto v = Score(
            TSweep::FrequencyBoth,
            [&](const TCase& C) {
                // Series 0 shifts both tones the same way and every other series shifts them
                // opposite ways. Each gets its own accept band, while one reject limit covers
                // both.
                const int32_t band = C.Series == 0 ? t.Same : t.Opposite;
                return Respond(C, Abs(C.Swept) <= band, Abs(C.Swept) > t.RejectBeyond);
            },
            {}, FineGrid());
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].Pass, t.Pass) << v[0].Measured;
        EXPECT_NE(v[0].Measured.find(t.Text), std::string::npos) << v[0].Measured;
    }
}

// Nothing at -55 dBm0 and below; the dynamic range over this sweep alone and, run with the level
// sweep, over both.
TEST(Verdicts, LevelRejectAndDynamicRangeAtTheirEdges) {
    // The range on this sweep alone runs from -25 down to ReadDownTo, so -54 gives 29 dB and -60
    // gives 35 dB. The rows put the pass at 35 dB, with 34 failing. Reading at -55 breaks the
    // reject verdict, which requires nothing from -55 down.
    const struct {
        int32_t ReadDownTo; // read right from -25 down to here, nothing below
        bool RejectPass, RangePass;
        const char* RejectText;
        const char* RangeText;
    } table[] = {
        {-54, true, false, "nothing read from -55 dBm0 down", "29 dB (read right from -25 to -54 dBm0)"},
        {-55, false, false, "nothing read from -56 dBm0 down", "30 dB"},
        {-60, false, true, "nothing read from -61 dBm0 down", "35 dB (read right from -25 to -60 dBm0)"},
        {-59, false, false, "from -60 dBm0 down", "34 dB"},
    };
    for (const auto& t : table) {
        const auto v = Score(
            TSweep::LevelReject,
            [&](const TCase& C) { return Respond(C, C.Swept >= t.ReadDownTo, C.Swept < t.ReadDownTo); }, {},
            FineGrid());
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].Test, "level-reject");
        EXPECT_EQ(v[1].Test, "dynamic-range");
        EXPECT_EQ(v[0].Pass, t.RejectPass) << v[0].Measured;
        EXPECT_EQ(v[1].Pass, t.RangePass) << v[1].Measured;
        EXPECT_NE(v[0].Measured.find(t.RejectText), std::string::npos) << v[0].Measured;
        EXPECT_NE(v[1].Measured.find(t.RangeText), std::string::npos) << v[1].Measured;
    }
    // With the level sweep: its top counts too, and a level read wrong in either breaks the span.
    const struct {
        std::function<bool(const TCase&)> Accept;
        bool Pass;
        const char* Text;
    } joined[] = {
        {[](const TCase& C) { return C.Swept >= -54; }, true, "57 dB (read right from +3 to -54 dBm0)"},
        {[](const TCase& C) { return C.Swept >= -54 && C.Swept != -20; }, false,
         "33 dB (read right from -21 to -54 dBm0)"},
        {[](const TCase& C) { return C.Swept >= -54 && C.Swept != -12; }, true,
         "41 dB (read right from -13 to -54"},
        {[](const TCase& C) { return C.Swept >= -54 && C.Name != "level-m30dBm0"; }, false,
         "32 dB (read right from +3 to -29 dBm0)"},
    };
    for (const auto& t : joined) {
        // Reject is the negation of Accept, so no case is read in part. The last row picks the
        // level sweep's -30 dBm0 case by name, so the reject sweep's own -30 case is still read.
        TFakeReceiver fake([&](const TCase& C) { return Respond(C, t.Accept(C), !t.Accept(C)); });
        std::vector<TSweepResult> r;
        std::string error;
        ASSERT_TRUE(RunFake(fake, FineGrid(), {TSweep::Level, TSweep::LevelReject}, r, error)) << error;
        ASSERT_EQ(r.size(), 2u);
        // LevelReject runs second, and its second verdict is the dynamic range over both sweeps.
        // That range takes the longest unbroken run. A hole at -12 leaves -13 to -54 (41 dB),
        // which passes. A hole at -20 leaves -21 to -54 (33 dB), which fails.
        const TVerdict& range = r[1].Verdicts[1];
        EXPECT_EQ(range.Test, "dynamic-range");
        EXPECT_NE(range.Measured.find(t.Text), std::string::npos) << range.Measured;
        EXPECT_EQ(range.Pass, t.Pass) << range.Measured;
    }
}

// Echoes: every digit once; an echo that stands apart from its tone may be read, counted apart, but
// nothing else.
TEST(Verdicts, EchoCountsEchoesApart) {
    // Only the 150 ms case is reported with echoes, so reading MayRead in place of the digits
    // where it is given still passes. An extra "7" after every signal fails, and so does any digit
    // added or lost at the 20 ms case.
    const struct {
        std::function<std::string(const TCase&)> Read;
        bool Pass;
        const char* Text;
    } table[] = {
        {[](const TCase& C) { return C.Expected; }, true,
         "20 ms -12 dB: 160 of 160 read; 150 ms -6 dB: 160 of 160 read"},
        {[](const TCase& C) { return C.MayRead.empty() ? C.Expected : C.MayRead; }, true,
         "150 ms -6 dB: 160 of 160 read, 160 echoes read as digits"},
        {[](const TCase& C) { return C.Expected + "7"; }, false,
         "20 ms -12 dB: 160 of 160 read, 1 wrong or extra"},
        {[](const TCase& C) { return C.Swept == 20 ? C.MayRead + C.Expected.substr(1) : C.Expected; }, false,
         "20 ms -12 dB: 159 of 160 read"},
        {[](const TCase& C) { return C.Swept == 20 ? "1" + C.Expected : C.Expected; }, false,
         "1 wrong or extra"},
    };
    for (const auto& t : table) {
        const auto v = Score(TSweep::Echo, [&](const TCase& C) { return Digits(t.Read(C)); });
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].Pass, t.Pass) << v[0].Measured;
        EXPECT_NE(v[0].Measured.find(t.Text), std::string::npos) << v[0].Measured;
    }
}

TEST(Verdicts, TalkDownNeedsEveryDigitAndNothingElse) {
    TCase speech;
    speech.Name = "talk-off-1";
    // The single speech case, 8000 × 60 samples of noise.Next() scaled by 1000, is what the sweep
    // cuts into 8 stretches numbered by Swept.
    TNoise noise(3);
    for (int i = 0; i < 8000 * 60; ++i)
        speech.Samples.push_back(int16_t(1000 * noise.Next()));
    // Dropping two digits from stretch 3 gives 510 of 512, and an extra digit at stretch 8 gives 1
    // wrong. Either fails, and the text names the stretch concerned.
    const struct {
        std::function<std::string(const TCase&)> Read;
        bool Pass;
        const char* Text;
    } table[] = {
        {[](const TCase& C) { return C.Expected; }, true, "512 of 512 read right over 8 stretches of speech"},
        {[](const TCase& C) { return C.Swept == 3 ? C.Expected.substr(2) : C.Expected; }, false,
         "510 of 512 read right over 8 stretches of speech (worst: talk-down-3)"},
        {[](const TCase& C) { return C.Swept == 8 ? C.Expected + "9" : C.Expected; }, false,
         "512 of 512 read right over 8 stretches of speech, 1 wrong or extra (worst: talk-down-8)"},
    };
    for (const auto& t : table) {
        const auto v = Score(TSweep::TalkDown, [&](const TCase& C) { return Digits(t.Read(C)); }, {speech});
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].Pass, t.Pass) << v[0].Measured;
        EXPECT_EQ(v[0].Measured, t.Text);
    }
    const auto none = Score(TSweep::TalkDown, [](const TCase& C) { return Digits(C.Expected); });
    // Without speech the sweep is not run and cannot pass.
    EXPECT_FALSE(none[0].Ran);
    EXPECT_FALSE(none[0].Pass);
}

// Each burst's start and end within 10 ms; a subject that tells no times is not judged.
TEST(Verdicts, TimingAtItsEdges) {
    // The shifts are in seconds. Offsets of exactly ±10 ms pass, while +10.5 ms on the start or
    // +11 ms on the end fails.
    const struct {
        double StartS, EndS; // added to every burst's true times
        bool Pass;
        const char* Text;
    } table[] = {
        {0.010, -0.010, true,
         "start +10.0 ms on average, worst +10.0 ms; end -10.0 ms on average, worst -10.0 ms"},
        {0.0105, 0, false, "start +10.5 ms on average"},
        {0, 0.011, false, "end +11.0 ms on average, worst +11.0 ms"},
        {-0.003, 0.004, true, "start -3.0 ms"},
    };
    for (const auto& t : table) {
        const auto v = Score(TSweep::Timing, [&](const TCase& C) {
            TOutcome o = Digits(C.Expected);
            o.HasTimes = true;
            // Each burst is a start and end pair in seconds, shifted by the row's StartS and EndS.
            for (const auto& b : C.Bursts)
                o.Times.push_back({b.first + t.StartS, b.second + t.EndS});
            return o;
        });
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].Pass, t.Pass) << v[0].Measured;
        EXPECT_NE(v[0].Measured.find(t.Text), std::string::npos) << v[0].Measured;
    }
    // One burst late by 12 ms is the worst, and fails.
    const auto late = Score(TSweep::Timing, [](const TCase& C) {
        TOutcome o = Digits(C.Expected);
        o.HasTimes = true;
        o.Times = C.Bursts;
        // Only the eighth burst moves, so the average stays small but the worst is +12 ms. That
        // needs C.Bursts to hold at least eight bursts.
        o.Times[7].first += 0.012;
        return o;
    });
    EXPECT_FALSE(late[0].Pass);
    EXPECT_NE(late[0].Measured.find("worst +12.0 ms"), std::string::npos) << late[0].Measured;
    const auto wrong = Score(TSweep::Timing, [](const TCase& C) {
        // Times is left empty, so the verdict fails on the digits alone, reporting 159 of 160.
        TOutcome o = Digits(C.Expected.substr(1));
        o.HasTimes = true;
        return o;
    });
    EXPECT_FALSE(wrong[0].Pass);
    EXPECT_NE(wrong[0].Measured.find("not read right (159 of 160)"), std::string::npos) << wrong[0].Measured;
    // Digits leaves HasTimes false, so the timing sweep is marked not run with that reason.
    const auto decoder = Score(TSweep::Timing, [](const TCase& C) { return Digits(C.Expected); });
    EXPECT_FALSE(decoder[0].Ran);
    EXPECT_EQ(decoder[0].Measured, "not run: the subject gives no times");
}

} // namespace
