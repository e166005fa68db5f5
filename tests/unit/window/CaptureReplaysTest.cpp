// Replays by hand of runs the randomized test found failing (RandomizedRegressionsTest.cpp keeps the
// runs themselves): the same faults as plain capture tests, with what the window must do spelt out.
// Memory backend: the device's messages are held back in its queue.
#include "BenchFixture.h"
#include "MemoryQueue.h"

namespace {

using FakeWaveIn::TCall;

// By hand, what the random runs' regression AStartWaitsForTheClosesOfAnEarlierStop plays: a failed start
// leaves the capture not recording; its stop's close messages are late, so the stop's wait ends at once. A
// start then must not open new handles before those closes have come: the old handle's late data messages
// would queue the headers, by then the new handle's, again. It waits for them; when they do not come within
// the stop's limit, the click ends in the open-failure box.
TEST_F(BenchTest, AStartAfterAFailedStartWaitsForTheOldCloses) {
    Create({{"Line In"}});
    FakeWaveIn::FailCall(TCall::PrepareHeader, MMSYSERR_ERROR, 1);
    ClickStart();
    ASSERT_EQ(BoxTexts(), (std::vector<std::string>{Text(MMSYSERR_ERROR), Text(WAVERR_UNPREPARED)}));
    ClearTestBoxes();
    HoldMemoryMessages(
        [](TWindowHandle, const TMessage& m) { return m.Msg == MM_WIM_DATA || m.Msg == MM_WIM_CLOSE; });
    ClickStart(); // raise: both handles reset and closed, their messages late
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
    CountingSleep::Reset();
    ClickStart(); // down: the old closes never come
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u)
        << "no new handle while the old ones' messages are on the way";
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{OpenFailed + Text(WAVERR_STILLPLAYING)}));
    EXPECT_EQ(CountingSleep::Count(), 2001u) << "the stop's limit";
    ClearTestBoxes();
    HoldMemoryMessages(nullptr);
    ReleaseHeldMemoryMessages();
    Settle();
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    EXPECT_EQ(Form->LedDisplay->Position(), 0);
    ClickStart(); // raise: nothing open
    ClickStart(); // down: a clean start
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
    const auto tone = Tone(770, 1209, 14000);
    Feed(tone);
    EXPECT_EQ(Positions(), Expected(tone));
    EXPECT_TRUE(BoxTexts().empty());
}

// By hand, what the regression AStopClickedWhileAStartWaitsWins plays: a failed start leaves both handles
// open and nothing recording, so the stop's wait ends before their close messages come. The next click
// starts and waits for those closes; a click handled in that wait raises the button and asks for a stop,
// which finds nothing open. The stop wins: the start gives up once the closes are in, nothing is opened,
// no box comes, and the button stays up, so that the click after it starts again.
TEST_F(BenchTest, AStopClickedWhileAStartWaitsForOldClosesWins) {
    Create({{"Line In"}});
    FakeWaveIn::FailCall(TCall::Start, MMSYSERR_ERROR, 1);
    ClickStart(); // down: both handles open, the start fails
    ASSERT_EQ(BoxTexts(), (std::vector<std::string>{Text(MMSYSERR_ERROR)}));
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
    ClearTestBoxes();
    HoldCloseMessages();
    ClickStart(); // raise: both closed, their close messages late
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
    CountingSleep::Reset();
    CountingSleep::OnSleep([this](unsigned Count) {
        if (Count == 2) QueueClickStart(); // handled in the start's next wait iteration
        if (Count == 10) ReleaseCloseMessages();
    });
    const unsigned opens = FakeWaveIn::CallCount(TCall::Open);
    ClickStart(); // down: waits for the old closes
    CountingSleep::OnSleep(nullptr);
    EXPECT_GE(CountingSleep::Count(), 10u) << "the closes came inside the start's wait";
    EXPECT_FALSE(Form->sbStart->Down());
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u) << "the start opened the device after the stop";
    EXPECT_EQ(FakeWaveIn::CallCount(TCall::Open), opens);
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts().front();
    Settle();
    ClickStart(); // down: a clean start
    EXPECT_TRUE(Form->sbStart->Down());
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
    const auto tone = Tone(941, 1336, 16000);
    Feed(tone);
    EXPECT_EQ(Positions(), Expected(tone));
    ClickStart(); // raise: one click stops it
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
    EXPECT_EQ(Form->LedDisplay->Position(), 0);
}

// By hand, what the regression ACloseRequestInAStartsBoxEndsTheStart plays, on the first prepare: one box,
// and the window closes with nothing open.
TEST_F(BenchTest, ACloseRequestWhileAStartsBoxIsUpLeavesNothingToStart) {
    Create({{"Line In"}});
    FakeWaveIn::FailCall(TCall::PrepareHeader, MMSYSERR_ERROR, 1);
    SetTestBoxAction([this](const TTestBox&) {
        PostMessageTo(Form->Handle(), Msg::Close, 0, 0);
        ProcessPendingMessages();
    });
    ClickStart();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Text(MMSYSERR_ERROR)}));
    EXPECT_TRUE(Form->Closed());
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
    EXPECT_EQ(FakeWaveIn::CallCount(TCall::AddBuffer), 0u);
    EXPECT_EQ(FakeWaveIn::CallCount(TCall::Start), 0u);
}

// By hand, what the regressions AHandleWhoseResetFailsIsClosedLater and AHandleLeftOpenByAStopIsNotAnalysed
// play: the failed stop shows no box and keeps the capture from resting; the next start
// closes the old handle first, and its capture shows its buffers.
TEST_F(BenchTest, AStopThatCannotCloseKeepsTheHandleForTheNextStop) {
    Create({{"Line In"}});
    ClickStart();
    Feed(Tone(697, 1209, 20000));
    const int32_t level = Form->LedDisplay->Position();
    ASSERT_GT(level, 0);
    FakeWaveIn::FailCall(TCall::Reset, MMSYSERR_NOMEM, FakeWaveIn::CallCount(TCall::Reset) + 1);
    ClickStart(); // raise: the first handle's reset fails, so its close does too
    EXPECT_TRUE(TestBoxes().empty()) << "a failed reset or close goes unnoticed";
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 1u);
    const HWAVEIN kept = FakeWaveIn::OpenHandles().front();
    EXPECT_EQ(FakeWaveIn::QueuedCount(kept), 4u) << "the device still holds the buffers";
    EXPECT_EQ(Form->LedDisplay->Position(), level) << "not at rest while a handle is open";
    const auto ignored = Tone(941, 1477, 9000);
    Feed(ignored);
    EXPECT_NE(Positions(), Expected(ignored)) << "its buffers are not analysed";
    ClickStart(); // down: the start closes the kept handle first
    EXPECT_FALSE(FakeWaveIn::IsOpen(kept));
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
    const auto tone = Tone(852, 1336, 15000);
    Feed(tone);
    EXPECT_EQ(Positions(), Expected(tone));
    FakeWaveIn::FailCall(TCall::Close, MMSYSERR_ERROR, FakeWaveIn::CallCount(TCall::Close) + 1);
    ClickStart(); // raise: the first close fails, the handle stays for the window's end to close
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 1u);
    // The fixture checks that the window's end leaves nothing open and no buffer held.
}

} // namespace
