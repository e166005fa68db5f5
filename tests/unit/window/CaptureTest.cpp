// Recording control through the real window: clicks, device picks and close requests as queued input,
// the device's buffers from the fake, failures on cue, and the waits counted instead of slept.
#include "BenchFixture.h"

#include <cstring>

namespace {

using FakeWaveIn::TCall;

// The handles the window opened, in order.
std::vector<HWAVEIN> Opened() {
    std::vector<HWAVEIN> h;
    for (const auto& p : FakeWaveIn::Posted())
        if (p.Msg == MM_WIM_OPEN) h.push_back(p.Handle);
    return h;
}

TEST_F(BenchTest, CaptureCycleShowsEveryBufferAndStops) {
    Create();
    ClickStart();
    EXPECT_TRUE(Form->sbStart->Down());
    const auto handles = Opened();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(FakeWaveIn::QueuedCount(handles[0]), 4u);
    EXPECT_TRUE(FakeWaveIn::IsStarted(handles[0]));
    EXPECT_EQ(FakeWaveIn::QueuedCount(handles[1]), 0u) << "the second handle only opens and closes";
    EXPECT_FALSE(FakeWaveIn::IsStarted(handles[1]));

    const std::vector<std::vector<int16_t>> buffers = {Tone(770, 1336, 20000), Tone(941, 1633, 9000),
                                                       std::vector<int16_t>(BufferSamples, -32768)};
    for (const auto& buffer : buffers) {
        Feed(buffer);
        EXPECT_EQ(Positions(), Expected(buffer));
        EXPECT_EQ(FakeWaveIn::QueuedCount(handles[0]), 4u) << "the buffer went back to the device";
    }
    EXPECT_EQ(FakeWaveIn::LostBytes(), 0u);

    const std::vector<int32_t> shown = Positions();
    ClickStart();
    EXPECT_FALSE(Form->sbStart->Down());
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
    std::vector<int32_t> after = shown;
    after[0] = 0; // the level bar drops, the detector bars keep their values
    EXPECT_EQ(Positions(), after);

    // The next capture shows its buffers again.
    ClickStart();
    const auto tone = Tone(697, 1209, 15000);
    Feed(tone, 0);
    EXPECT_EQ(Positions(), Expected(tone));
}

TEST_F(BenchTest, AShortBufferOverwritesOnlyTheStartOfTheAnalysisCopy) {
    Create();
    ClickStart();
    const auto loud = Tone(852, 1477, 30000);
    Feed(loud);
    // A reset returns the partly filled buffer: 8 bytes new, the rest still the loud tone's.
    const std::vector<int16_t> four = {1, 2, 3, 4};
    FakeWaveIn::FeedSamples(0, four.data(), four.size());
    HoldCloseMessages(); // keep the window recording while the reset's buffers come back
    ClickStart();
    // Buffers returned by a stop are not analysed.
    EXPECT_EQ(Positions()[1], Expected(loud)[1]);
    ReleaseCloseMessages();
    Settle();
}

TEST_F(BenchTest, APickWhileIdleIsTakenOverByTheNextStart) {
    Create();
    Pick(1);
    EXPECT_EQ(Form->CbWaveInDevice->ItemIndex(), 1);
    ClickStart();
    ASSERT_EQ(Opened().size(), 2u);
    for (HWAVEIN h : Opened())
        EXPECT_EQ(FakeWaveIn::DeviceOf(h), 1u);
    const auto tone = Tone(697, 1477, 12000);
    Feed(tone, 1);
    EXPECT_EQ(Positions(), Expected(tone));
}

TEST_F(BenchTest, APickDuringCaptureMovesItToTheNewDevice) {
    Create();
    ClickStart();
    Feed(Tone(770, 1209, 20000), 0);
    ASSERT_GT(Form->LedDisplay->Position(), 0);
    Pick(1);
    EXPECT_EQ(Form->LedDisplay->Position(), 0) << "the old device's second close message set it back";
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
    ASSERT_EQ(Opened().size(), 4u);
    for (size_t i = 2; i < Opened().size(); ++i)
        EXPECT_EQ(FakeWaveIn::DeviceOf(Opened()[i]), 1u);
    const auto tone = Tone(941, 1336, 16000);
    Feed(tone, 1);
    EXPECT_EQ(Positions(), Expected(tone));
    EXPECT_TRUE(Form->sbStart->Down());
}

TEST_F(BenchTest, NoDeviceMeansTheOpenFails) {
    Create({});
    ClickStart();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{OpenFailed + Text(MMSYSERR_BADDEVICEID)}));
    EXPECT_EQ(TestBoxes().at(0).Caption, "Warning");
    EXPECT_TRUE(Form->sbStart->Down());
    CountingSleep::Reset();
    ClickStart(); // the stop path, with nothing open
    EXPECT_FALSE(Form->sbStart->Down());
    EXPECT_EQ(CountingSleep::Count(), 1u) << "one wait iteration";
}

// A failure of each wave-in call during a start or a re-queue: its box, and what the window does next.
// Two devices, so the device list made two format queries: a start's opens are Open calls 3 and 4.
TEST_F(BenchTest, EveryFailureShowsItsBoxAndLeavesASaneState) {
    struct {
        const char* Case;
        TCall Call;
        unsigned Nth;
        MMRESULT Code;
        std::vector<std::string> Boxes;
        bool Analysed;         // a buffer fed after the start reaches the bars
        size_t OpenAfterStart; // handles open after the start
    } const cases[] = {
        {"first open", TCall::Open, 3, MMSYSERR_ALLOCATED, {OpenFailed + Text(MMSYSERR_ALLOCATED)}, false, 0},
        {"second open", TCall::Open, 4, MMSYSERR_NOMEM, {OpenFailed + Text(MMSYSERR_NOMEM)}, false, 1},
        {"prepare",
         TCall::PrepareHeader,
         2,
         MMSYSERR_NOMEM,
         {Text(MMSYSERR_NOMEM), Text(WAVERR_UNPREPARED)},
         false,
         2},
        {"add", TCall::AddBuffer, 4, MMSYSERR_INVALPARAM, {Text(MMSYSERR_INVALPARAM)}, false, 2},
        {"start", TCall::Start, 1, MMSYSERR_NOTSUPPORTED, {Text(MMSYSERR_NOTSUPPORTED)}, false, 2},
        {"re-queue", TCall::AddBuffer, 5, MMSYSERR_ERROR, {Text(MMSYSERR_ERROR)}, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        SetUp();
        Create();
        FakeWaveIn::FailCall(c.Call, c.Code, c.Nth);
        ClickStart();
        const auto tone = Tone(852, 1633, 18000);
        Feed(tone);
        EXPECT_EQ(BoxTexts(), c.Boxes);
        EXPECT_EQ(FakeWaveIn::OpenHandleCount(), c.OpenAfterStart);
        EXPECT_EQ(Positions() == Expected(tone), c.Analysed);
        EXPECT_TRUE(Form->sbStart->Down()) << "no failure changes the button";
        // After a failed re-queue the other buffers still circulate, not analysed.
        if (c.Call == TCall::AddBuffer && c.Nth == 5) {
            const auto before = Positions();
            Feed(Tone(697, 1209, 30000));
            EXPECT_EQ(Positions(), before);
        }
        // The next click stops and closes whatever is open, and comes to rest; the click after it
        // starts a capture that shows its buffers again.
        ClickStart();
        EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
        EXPECT_EQ(Form->LedDisplay->Position(), 0);
        ClickStart();
        const auto next = Tone(770, 1477, 11000);
        Feed(next);
        EXPECT_EQ(Positions(), Expected(next));
        Destroy();
    }
}

TEST_F(BenchTest, ADeviceThatCannotBeOpenedCanBeLeftAgain) {
    FakeWaveIn::TDevice broken{"Broken"};
    broken.OpenResult = MMSYSERR_ALLOCATED;
    Create({{"Line In"}, broken});
    ClickStart();
    Pick(1); // during capture: the stop happens, the open fails
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{OpenFailed + Text(MMSYSERR_ALLOCATED)}));
    ClickStart(); // raise: a stop with nothing open
    Pick(0);      // idle: taken over
    ClickStart();
    const auto tone = Tone(697, 1336, 14000);
    Feed(tone, 0);
    EXPECT_EQ(Positions(), Expected(tone));
}

TEST_F(BenchTest, ASingleOpenDeviceStopsWithItsOneCloseMessage) {
    FakeWaveIn::TDevice single{"Single"};
    single.MaxOpens = 1;
    Create({single});
    ClickStart();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{OpenFailed + Text(MMSYSERR_ALLOCATED)}));
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 1u);
    EXPECT_EQ(FakeWaveIn::QueuedCount(Opened().at(0)), 0u) << "the first handle has no buffers";
    ClickStart();
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
    EXPECT_EQ(CountingSleep::Count(), 1u) << "its one close message ends the wait";
}

// The waits count iterations: each handles every pending message, then sleeps once.
TEST_F(BenchTest, WaitsRunTheirIterationLimits) {
    struct {
        const char* Case;
        bool Running;
        bool CloseMessagesCome;
        std::function<void(BenchTest&)> Act;
        unsigned Sleeps;
    } const cases[] = {
        {"stop, the close messages come at once", true, true, [](BenchTest& t) { t.ClickStart(); }, 1},
        {"stop, the close messages never come", true, false, [](BenchTest& t) { t.ClickStart(); }, 2001},
        {"close request, idle", false, true, [](BenchTest& t) { t.Form->Close(); }, 1},
        {"close request, closes never come", true, false, [](BenchTest& t) { t.Form->Close(); }, 2001 + 3001},
        {"device change, closes never come", true, false, [](BenchTest& t) { t.Pick(1); }, 2001 + 3001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        SetUp();
        Create();
        if (c.Running) ClickStart();
        if (!c.CloseMessagesCome) HoldCloseMessages();
        CountingSleep::Reset();
        c.Act(*this);
        EXPECT_EQ(CountingSleep::Count(), c.Sleeps);
        ReleaseCloseMessages();
        Settle();
        Destroy();
    }
}

TEST_F(BenchTest, AfterAWaitRanOutStartDoesNothingUntilTheClosesCome) {
    Create();
    ClickStart();
    HoldCloseMessages();
    ClickStart(); // stop: the wait runs out
    const unsigned opens = FakeWaveIn::CallCount(TCall::Open);
    ClickStart(); // still recording as far as the window knows
    EXPECT_EQ(FakeWaveIn::CallCount(TCall::Open), opens);
    ReleaseCloseMessages();
    Settle();
    ClickStart(); // raise
    ClickStart(); // and start again
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
}

TEST_F(BenchTest, AClickDuringAStopsWaitDoesNothing) {
    Create();
    ClickStart();
    HoldCloseMessages();
    CountingSleep::OnSleep([this](unsigned n) {
        if (n == 1) QueueClickStart();
        if (n == 10) FakeWaveIn::ReleaseHeldMessages();
    });
    const unsigned opens = FakeWaveIn::CallCount(TCall::Open);
    ClickStart();
    EXPECT_EQ(FakeWaveIn::CallCount(TCall::Open), opens) << "the nested start found capture still running";
    EXPECT_TRUE(Form->sbStart->Down()) << "the button is down while nothing runs";
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
    EXPECT_EQ(CountingSleep::Count(), 11u);
}

TEST_F(BenchTest, AClosedWindowStopsCapture) {
    Create();
    ClickStart();
    PostMessageTo(Form->Handle(), Msg::Close, 0, 0);
    Settle();
    EXPECT_TRUE(Form->Closed());
    EXPECT_TRUE(App->Terminated());
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
}

// A failed re-queue's box is up: the window takes no input (a pick is dropped), while the device's
// messages still reach it; once the box is dismissed the window no longer analyses, and the next click
// stops the capture.
TEST_F(BenchTest, WhileABoxIsUpTheWindowTakesNoInputButItsMessages) {
    Create();
    ClickStart();
    FakeWaveIn::FailCall(TCall::AddBuffer, MMSYSERR_ERROR, 5);
    const auto second = Tone(941, 1209, 8000);
    SetTestBoxAction([&](const TTestBox&) {
        QueuePick(1);
        // Further buffers come back and are analysed while the box is up.
        FakeWaveIn::FeedSamples(0, second.data(), second.size());
        ProcessPendingMessages();
        EXPECT_EQ(Positions(), Expected(second));
    });
    Feed(Tone(697, 1209, 9000), 0);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Text(MMSYSERR_ERROR)}));
    EXPECT_EQ(Opened().size(), 2u) << "the pick never reached the list";
    EXPECT_EQ(Form->CbWaveInDevice->ItemIndex(), 0);
    SetTestBoxAction(nullptr);
    const auto before = Positions();
    Feed(Tone(770, 1633, 20000), 0);
    EXPECT_EQ(Positions(), before) << "after the box the bars stand still";
    ClickStart();
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
}

// Handles still open when the window goes (a failed re-queue, a failed second open) are reset and
// closed first; the fixture checks that nothing is open and no buffer is held afterwards.
TEST_F(BenchTest, DestroyingTheWindowClosesWhatIsOpen) {
    struct {
        const char* Case;
        TCall Call;
        unsigned Nth;
    } const cases[] = {{"failed re-queue", TCall::AddBuffer, 5}, {"failed second open", TCall::Open, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        SetUp();
        Create();
        FakeWaveIn::FailCall(c.Call, MMSYSERR_ERROR, c.Nth);
        ClickStart();
        Feed(Tone(770, 1336, 10000));
        EXPECT_GT(FakeWaveIn::OpenHandleCount(), 0u);
        Destroy();
    }
}

// A device whose reset and close keep failing as the window goes still holds the four buffers and may
// write into them at any time: their memory (the window object's) is never handed back, so the device's
// writes land where nothing else lives (under ASan a write into freed memory ends the test) and a window
// made later never shares it.
TEST_F(BenchTest, ACloseThatKeepsFailingAtExitLeavesItsBuffersToTheDevice) {
    Create({{"Line In"}});
    ClickStart();
    Feed(Tone(852, 1209, 15000));
    FakeWaveIn::FailCall(TCall::Reset, MMSYSERR_NOMEM, FakeWaveIn::CallCount(TCall::Reset) + 1, true);
    FakeWaveIn::FailCall(TCall::Close, MMSYSERR_ERROR, FakeWaveIn::CallCount(TCall::Close) + 1, true);
    const void* gone = Form;
    const size_t size = sizeof(TMainNoltForm);
    App.reset();
    Form = nullptr;
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 2u) << "neither handle closed";
    const HWAVEIN first = FakeWaveIn::OpenHandles().front();
    EXPECT_EQ(FakeWaveIn::QueuedCount(first), 4u);
    EXPECT_TRUE(FakeWaveIn::HoldsMemory(gone, size));
    const auto tone = Tone(697, 1477, 20000);
    FakeWaveIn::FeedSamples(0, tone.data(), tone.size());
    Settle(); // its data message finds no window
    EXPECT_EQ(FakeWaveIn::QueuedCount(first), 3u) << "the device recorded into a buffer of the gone window";

    Create({{"Line In"}});
    EXPECT_FALSE(FakeWaveIn::HoldsMemory(Form, sizeof(TMainNoltForm)))
        << "the new window was given memory the device still writes into";
    // The old handles go now, so that the fixture's end finds only what the new window opened.
    FakeWaveIn::ClearFailures();
    for (HWAVEIN h : FakeWaveIn::OpenHandles()) {
        EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    }
}

// Capture running with the button raised (a pick nested in a stop's wait started it again), then a
// failed re-queue: the next click asks for a start while the old handles still hold the buffers. The
// start closes them first; no header ever goes to a second handle (the fixture checks the device).
TEST_F(BenchTest, AStartWithHandlesStillOpenClosesThemFirst) {
    Create();
    ClickStart();
    HoldCloseMessages();
    CountingSleep::OnSleep([this](unsigned n) {
        if (n == 1) QueuePick(1);
        if (n == 2) {
            ReleaseCloseMessages();
        }
    });
    ClickStart(); // raise: stop; the pick inside its wait starts capture on device 1
    CountingSleep::OnSleep(nullptr);
    EXPECT_FALSE(Form->sbStart->Down());
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
    FakeWaveIn::FailCall(TCall::AddBuffer, MMSYSERR_ERROR, FakeWaveIn::CallCount(TCall::AddBuffer) + 1);
    Feed(Tone(697, 1633, 12000), 1);
    ASSERT_EQ(TestBoxes().size(), 1u);
    ClickStart(); // down: a start while the old handles are open
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
    const auto tone = Tone(852, 1209, 17000);
    Feed(tone, 1);
    EXPECT_EQ(Positions(), Expected(tone));
}

} // namespace

namespace {

// While idle only a pick is taken over: an edit of the field (which leaves no item selected) keeps the
// device, so the next start does not open the wave mapper while the field shows other text.
TEST_F(BenchTest, AnEditWhileIdleKeepsTheDeviceTheNextStartOpens) {
    Create();
    Pick(1);
    TestType(Form->CbWaveInDevice, "x");
    Settle();
    ASSERT_EQ(Form->CbWaveInDevice->ItemIndex(), -1);
    ClickStart();
    ASSERT_EQ(Opened().size(), 2u);
    for (HWAVEIN h : Opened())
        EXPECT_EQ(FakeWaveIn::DeviceOf(h), 1u);
}

// During capture an edit that leaves no item selected moves the capture to device number -1, the
// wave mapper (device 0 here), as the list's index says.
TEST_F(BenchTest, AnEditDuringCaptureOpensTheWaveMapper) {
    Create();
    ClickStart();
    Pick(1);
    ASSERT_EQ(FakeWaveIn::DeviceOf(Opened().back()), 1u);
    TestType(Form->CbWaveInDevice, "x");
    Settle();
    ASSERT_EQ(Opened().size(), 6u);
    EXPECT_EQ(FakeWaveIn::DeviceOf(Opened()[4]), 0u);
    EXPECT_EQ(FakeWaveIn::DeviceOf(Opened()[5]), 0u);
}

// A start that finds earlier handles still open or closing: it waits for their closes and starts in
// the same click; a handle that will not close, or closes that do not come within the stop's limit,
// end the click in the open-failure box, with nothing new opened.
TEST_F(BenchTest, AStartAfterEarlierHandlesStartsOnceTheyAreClosedOrSaysWhy) {
    struct {
        const char* Case;
        bool CloseKeepsFailing;
        bool ClosesComeDuringTheWait;
        std::vector<std::string> Boxes;
        size_t OpenAfter;
    } const cases[] = {
        {"the closes come during the wait", false, true, {}, 2},
        {"the closes never come", false, false, {OpenFailed + Text(WAVERR_STILLPLAYING)}, 0},
        {"a handle will not close", true, true, {OpenFailed + Text(MMSYSERR_NOMEM)}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        SetUp();
        Create({{"Line In"}});
        // A failed start leaves both handles open and the capture not recording.
        FakeWaveIn::FailCall(TCall::Start, MMSYSERR_ERROR, 1);
        ClickStart();
        ClickStart(); // raise
        ClearTestBoxes();
        ClickStart(); // down: a clean start
        ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
        FakeWaveIn::FailCall(TCall::AddBuffer, MMSYSERR_ERROR, FakeWaveIn::CallCount(TCall::AddBuffer) + 1);
        Feed(Tone(697, 1209, 9000)); // a failed re-queue: not recording, both handles open
        ClearTestBoxes();
        if (c.CloseKeepsFailing)
            FakeWaveIn::FailCall(TCall::Close, MMSYSERR_NOMEM, FakeWaveIn::CallCount(TCall::Close) + 1, true);
        HoldCloseMessages();
        if (c.ClosesComeDuringTheWait)
            CountingSleep::OnSleep([](unsigned n) {
                if (n == 5) FakeWaveIn::ReleaseHeldMessages();
            });
        Form->sbStart->SetDown(false); // as after a capture that a pick restarted with the button raised
        const unsigned opens = FakeWaveIn::CallCount(TCall::Open);
        ClickStart();
        CountingSleep::OnSleep(nullptr);
        EXPECT_EQ(BoxTexts(), c.Boxes);
        EXPECT_EQ(FakeWaveIn::OpenHandleCount(), c.OpenAfter);
        EXPECT_EQ(FakeWaveIn::CallCount(TCall::Open) - opens, c.Boxes.empty() ? 2u : 0u);
        if (c.Boxes.empty()) {
            const auto tone = Tone(852, 1336, 15000);
            Feed(tone);
            EXPECT_EQ(Positions(), Expected(tone));
        }
        FakeWaveIn::ClearFailures();
        ReleaseCloseMessages();
        Settle();
        Destroy();
    }
}

// A stop nested inside a failure's box that comes to rest there stands once the box goes: the next
// capture's buffers are analysed again.
TEST_F(BenchTest, ARestReachedInsideAFailureBoxStands) {
    Create();
    ClickStart();
    FakeWaveIn::FailCall(TCall::AddBuffer, MMSYSERR_ERROR, FakeWaveIn::CallCount(TCall::AddBuffer) + 1);
    SetTestBoxAction([this](const TTestBox&) {
        PostMessageTo(Form->Handle(), Msg::Close, 0, 0); // still recording: the close request stops
        ProcessPendingMessages();
    });
    Feed(Tone(697, 1209, 9000));
    SetTestBoxAction(nullptr);
    ASSERT_TRUE(Form->Closed());
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
    // Shown again, with the button raised, the window starts a capture that shows its buffers.
    Form->ShowForm();
    Form->sbStart->SetDown(false);
    Settle();
    ClickStart();
    ASSERT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
    const auto tone = Tone(941, 1477, 12000);
    Feed(tone);
    EXPECT_EQ(Positions(), Expected(tone));
}

// A buffer handed back outside a reset with fewer bytes than its length (none, a few, an odd count)
// overwrites only the start of the analysis copy; one whose header claims more than the buffer holds
// is read to the buffer's end and no further.
TEST_F(BenchTest, AReturnedBufferOfAnyCountIsReadWithinTheBuffer) {
    struct {
        const char* Case;
        size_t FedBytes;
        long ClaimedBytes; // -1: the count the device filled
    } const cases[] = {
        {"no bytes", 0, -1},
        {"8 bytes", 8, -1},
        {"an odd count", 9, -1},
        {"a claim beyond the buffer", 100, 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        SetUp();
        Create();
        ClickStart();
        // Four full buffers: buffer i holds tone i, the analysis copy the last one.
        std::vector<std::vector<int16_t>> tones;
        for (int i = 0; i < 4; ++i) {
            tones.push_back(Tone(DtmfFreqs[i], DtmfFreqs[4 + i], 6000 + 5000 * i));
            Feed(tones.back());
        }
        std::vector<unsigned char> fresh(c.FedBytes);
        for (size_t i = 0; i < fresh.size(); ++i)
            fresh[i] = static_cast<unsigned char>(0x35 + 71 * i);
        FakeWaveIn::FeedBytes(0, fresh.data(), fresh.size());
        FakeWaveIn::ReturnPartlyFilled(0, c.ClaimedBytes);
        Settle();
        // A claim reads the whole of buffer 0 (tone 0 behind the new bytes); otherwise the copy keeps
        // the last buffer's samples behind them.
        std::vector<int16_t> block = c.ClaimedBytes > long(BufferBytes) ? tones[0] : tones[3];
        if (!fresh.empty()) std::memcpy(block.data(), fresh.data(), fresh.size());
        EXPECT_EQ(Positions(), Expected(block));
        EXPECT_EQ(FakeWaveIn::QueuedCount(Opened().at(0)), 4u) << "the buffer went back to the device";
        Destroy();
    }
}

// Any program can post a data message to the window: a header that is not one of the window's is
// neither analysed nor queued.
TEST_F(BenchTest, ADataMessageForAnotherHeaderIsIgnored) {
    Create();
    ClickStart();
    Feed(Tone(770, 1336, 20000));
    const auto shown = Positions();
    std::vector<int16_t> loud(BufferSamples, 30000);
    WAVEHDR foreign{};
    foreign.lpData = reinterpret_cast<LPSTR>(loud.data());
    foreign.dwBufferLength = foreign.dwBytesRecorded = DWORD(BufferBytes);
    const unsigned adds = FakeWaveIn::CallCount(TCall::AddBuffer);
    PostMessageTo(Form->Handle(), MM_WIM_DATA, reinterpret_cast<uintptr_t>(Opened().at(0)),
                  reinterpret_cast<intptr_t>(&foreign));
    Settle();
    EXPECT_EQ(Positions(), shown);
    EXPECT_EQ(FakeWaveIn::CallCount(TCall::AddBuffer), adds);
}

// After a failed re-queue the window is not recording: a device change does not restart, and a close
// request neither resets nor closes; the window's end does, so that nothing holds its buffers.
TEST_F(BenchTest, AfterAFailedRequeueAPickAndACloseRequestLeaveTheDeviceAlone) {
    Create();
    ClickStart();
    FakeWaveIn::FailCall(TCall::AddBuffer, MMSYSERR_ERROR, FakeWaveIn::CallCount(TCall::AddBuffer) + 1);
    Feed(Tone(852, 1209, 10000));
    ASSERT_EQ(TestBoxes().size(), 1u);
    const unsigned opens = FakeWaveIn::CallCount(TCall::Open);
    Pick(1);
    EXPECT_EQ(FakeWaveIn::CallCount(TCall::Open), opens);
    Form->Close();
    EXPECT_TRUE(Form->Closed());
    EXPECT_EQ(FakeWaveIn::CallCount(TCall::Reset), 0u);
    EXPECT_EQ(FakeWaveIn::CallCount(TCall::Close), 0u);
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 2u);
    // The fixture checks that the window's end leaves nothing open and no buffer held.
}

// A stop with nothing open (the button raised after a failed open) makes no wave-in call; the caption
// stays "Start" whatever the clicks did.
TEST_F(BenchTest, AStopWhileIdleCallsNothingAndTheCaptionStays) {
    FakeWaveIn::TDevice broken{"Broken"};
    broken.OpenResult = MMSYSERR_ALLOCATED;
    Create({broken});
    std::vector<std::string> captions;
    ClickStart(); // the open fails
    captions.push_back(Form->sbStart->Caption());
    unsigned calls = 0;
    FakeWaveIn::OnCall([&calls](const FakeWaveIn::TCallRecord&) { ++calls; });
    ClickStart(); // raise: a stop with nothing open
    FakeWaveIn::OnCall(nullptr);
    captions.push_back(Form->sbStart->Caption());
    EXPECT_EQ(calls, 0u);
    EXPECT_FALSE(Form->sbStart->Down());
    EXPECT_EQ(captions, (std::vector<std::string>{"Start", "Start"}));
}

// A device that cannot be opened, picked during capture: the old handles are closed, and every later
// start opens that same device again, and fails, until another is picked.
TEST_F(BenchTest, APickedDeviceThatCannotBeOpenedStaysTheDevice) {
    FakeWaveIn::TDevice broken{"Broken"};
    broken.OpenResult = MMSYSERR_ALLOCATED;
    Create({{"Line In"}, broken});
    ClickStart();
    Pick(1);
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
    ClickStart(); // raise
    ClickStart(); // down: the same device again
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{OpenFailed + Text(MMSYSERR_ALLOCATED),
                                                    OpenFailed + Text(MMSYSERR_ALLOCATED)}));
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
}

} // namespace

namespace {

// The device list is the window's one tab stop and has the focus from start-up: Tab keeps it there,
// the arrow keys move its selection, a click on the button leaves it, and it comes back after a box.
TEST_F(BenchTest, TheDeviceListHasTheKeyboardFocusFromStartUp) {
    Create({{"Line In"}, {"Microphone"}, {"Headset"}});
    EXPECT_TRUE(Form->CbWaveInDevice->Focused());
    EXPECT_EQ(Form->TabStops(), (std::vector<TWinControl*>{Form->CbWaveInDevice}));
    TestKey(Msg::VkTab);
    Settle();
    EXPECT_TRUE(Form->CbWaveInDevice->Focused()) << "Tab wraps round to the only tab stop";
    std::vector<int> seen;
    for (uintptr_t key : {Msg::VkDown, Msg::VkDown, Msg::VkUp}) {
        TestKey(key);
        Settle();
        seen.push_back(Form->CbWaveInDevice->ItemIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 1}));
    ClickStart(); // the pick by keys is the device the start opens
    ASSERT_EQ(Opened().size(), 2u);
    EXPECT_EQ(FakeWaveIn::DeviceOf(Opened()[0]), 1u);
    EXPECT_TRUE(Form->CbWaveInDevice->Focused()) << "the speed button takes no focus";
    ClickStart();
    FakeWaveIn::FailCall(TCall::Open, MMSYSERR_ALLOCATED, FakeWaveIn::CallCount(TCall::Open) + 1);
    bool focusedInBox = true;
    SetTestBoxAction([&](const TTestBox&) { focusedInBox = Form->CbWaveInDevice->Focused(); });
    ClickStart();
    SetTestBoxAction(nullptr);
    ASSERT_EQ(TestBoxes().size(), 1u);
    EXPECT_FALSE(focusedInBox) << "the box has the focus while it is up";
    Settle();
    EXPECT_TRUE(Form->CbWaveInDevice->Focused()) << "and gives it back";
}

// Back from another program through the task-bar button "Test" or Alt+Tab, the window manager activates
// the application window (or gives it the focus): the keys reach the device list again.
TEST_F(BenchTest, TheDeviceListTakesTheKeysAgainWhenTheApplicationWindowIsActivated) {
    Create({{"Line In"}, {"Microphone"}, {"Headset"}});
    const struct {
        const char* Case;
        void (*GiveBack)();
    } cases[] = {{"activated", TestActivateApplication}, {"focused", TestFocusApplication}};
    int want = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TestActivateElsewhere();
        Settle();
        EXPECT_FALSE(Form->CbWaveInDevice->Focused());
        c.GiveBack();
        Settle();
        EXPECT_TRUE(Form->CbWaveInDevice->Focused());
        TestKey(Msg::VkDown);
        Settle();
        EXPECT_EQ(Form->CbWaveInDevice->ItemIndex(), ++want);
    }
    ClickStart(); // the device the keys picked is the one the start opens
    ASSERT_EQ(Opened().size(), 2u);
    EXPECT_EQ(FakeWaveIn::DeviceOf(Opened()[0]), 2u);
}

} // namespace
