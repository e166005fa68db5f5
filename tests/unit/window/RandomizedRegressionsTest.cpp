// Runs that the long random run (or a fault put in on purpose) found failing, shrunk and kept: each must
// now pass every check of the run. A new one is pasted from the failure's report, which prints the
// shortest failing run in this table's syntax, and named.
#include "RandomizedHarness.h"

namespace {

using namespace RandomSteps;

struct TRegression {
    const char* Name;
    std::vector<FakeWaveIn::TDevice> Devices;
    int Ending; // as TEpisode's
    std::vector<TStep> Steps;
};

const std::vector<TRegression> Regressions = {
    // Found by the long run (seed 20261216, episode 1): a stop whose reset fails leaves the buffers
    // queued, so the close fails too. The window forgot the handle, which went on holding the buffers
    // after the window had gone. Now the handle is kept and closed by the next stop, or when the window
    // goes.
    {"AHandleWhoseResetFailsIsClosedLater",
     {{"Device 0"}},
     1,
     {
         Fail(Call::Reset, 1, MMSYSERR_NOTSUPPORTED, FromThenOn),
         Click(),
         Click(),
         Pump(),
     }},
    // Found with the rest at the last close message no longer waiting for every handle to be closed:
    // after a failed reset the first handle stays open and recording, and its buffers reached the bars
    // although the capture had been stopped.
    {"AHandleLeftOpenByAStopIsNotAnalysed",
     {{"Device 0"}, {"Device 1"}},
     1,
     {
         Fail(Call::Reset, 1, MMSYSERR_NOTSUPPORTED),
         Click(),
         Click(),
         Pump(),
         Feed(EveryDevice, BufferSamples, 1u),
     }},
    // Found with the start's check of earlier closes taken out (seed 20261216, episode 6). A start while
    // the close messages of an earlier stop are still on the way opens new handles; the old handles'
    // late messages then hand the headers, queued on the new handle, to the device once more.
    {"AStartWaitsForTheClosesOfAnEarlierStop",
     {{"Device 0"}, NoCaps("Device 1"), NoCaps("Device 2")},
     1,
     {
         InWait(5, {InWait(2, {Fail(Call::AddBuffer, 4, WAVERR_UNPREPARED)})}),
         InWait(6, {Release()}),
         InWait(2, {Click()}),
         InWait(2, {InWait(3, {Click()})}),
         Click(),
         Pump(),
         InBox({Hold(Held::NewHandles)}),
         Type(3, 8902573698203320204u),
         Hold(Held::FirstHandle),
         Click(),
         Pump(),
         Fail(Call::PrepareHeader, 2, MMSYSERR_ERROR),
         Click(),
         InBox({Release()}),
         Pump(),
     }},
    // Found by the long run (seed 20261216, episode 143): a close request handled while a start's
    // failure box is up stops and closes the device, yet the start went on preparing, queueing and
    // starting on no handle, and showed a box for each of those calls after the window had closed.
    {"ACloseRequestInAStartsBoxEndsTheStart",
     {{"Device 0"}, NoCaps("Device 1"), NoCaps("Device 2")},
     1,
     {
         InBox({CloseRequest()}),
         Hold(Held::Closes),
         Click(),
         Pump(),
         InWait(1, {Fail(Call::AddBuffer, 2, WAVERR_BADFORMAT), Release()}),
         Key(Msg::VkDown),
         Pump(),
     }},
    // Found with the checker's rule that a stop clicked while a start waits wins (seed 20261216,
    // episode 3): a failed start and a reset that fails leave a handle open and nothing recording; the
    // click after the stop starts, closes that handle and waits for its close, and a click handled in that
    // wait raises the button and stops with nothing open. The start then opened both handles anyway and
    // recorded with the button up.
    {"AStopClickedWhileAStartWaitsWins",
     {{"Device 0"}, SingleOpen("Device 1")},
     1,
     {
         InBox({}),
         Fail(Call::Start, 1, 999),
         Pick(1),
         InBox({
             InWait(1,
                    {
                        Click(),
                        Click(),
                    }),
         }),
         Fail(Call::Reset, 2, MMSYSERR_ALLOCATED),
         Click(),
         Pump(),
         Click(),
         Pick(0),
         Pump(),
         Click(),
         Pump(),
         Click(),
         Pump(),
     }},
    // Found once the run's end no longer cleared the failures before freeing the window (seed 20261216,
    // episode 125): its resets fail, so the first handle keeps the buffers and will not close, and the
    // window's memory, buffers and headers with it, was handed back while that handle could still write.
    {"AHandleThatWillNotCloseAtTheEndKeepsTheBuffers",
     {{"Device 0"}, RefusingTheFormat("Device 1"), {"Device 2"}},
     2,
     {
         Fail(Call::Reset, 3, MMSYSERR_NODRIVER, FromThenOn),
         Click(),
         Pick(0),
         Pump(),
     }},
};

class TRandomizedRegression : public TRandomizedTest, public ::testing::WithParamInterface<TRegression> {};

TEST_P(TRandomizedRegression, PassesEveryCheck) {
    TEpisode e;
    e.Devices = GetParam().Devices;
    e.Ending = GetParam().Ending;
    e.Steps = GetParam().Steps;
    ExpectPasses(e);
}

INSTANTIATE_TEST_SUITE_P(Found, TRandomizedRegression, ::testing::ValuesIn(Regressions),
                         [](const ::testing::TestParamInfo<TRegression>& I) { return I.param.Name; });

} // namespace
