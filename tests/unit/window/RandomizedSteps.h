// The steps of the randomized runs over the bench window, and the builders that write them: a run kept
// as a regression reads as what happens (Fail(Call::Reset, 1, MMSYSERR_NOTSUPPORTED), Click(), ...),
// and a shrunk failing run is printed the same way (see RandomizedHarness.h).
#pragma once

#include "FakeWaveIn.h"
#include "WindowMessages.h"

#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// What users and devices do. A, B, C and Seed are the step's parameters (the builders below say what
// each means); Nested are the steps that run inside the next wait (InWait: at its A-th sleep from now)
// or the next warning box.
enum class TKind {
    Click,
    Pick,
    Type,
    Key,
    CloseRequest,
    Feed,
    Fail,
    Hold,
    Release,
    Pump,
    InWait,
    InBox,
    Settle
};

struct TStep {
    TStep() = default;
    TStep(TKind Kind_, int A_ = 0, int B_ = 0, int C_ = 0, uint64_t Seed_ = 0,
          std::vector<TStep> Nested_ = {})
        : Kind(Kind_), A(A_), B(B_), C(C_), Seed(Seed_), Nested(std::move(Nested_)) {}
    TKind Kind = TKind::Pump;
    int A = 0, B = 0, C = 0;
    uint64_t Seed = 0;
    std::vector<TStep> Nested;
};

// How deep actions nest inside waits and boxes.
constexpr int NestingDepth = 3;

struct TEpisode {
    uint64_t Seed = 0;
    std::vector<FakeWaveIn::TDevice> Devices;
    // How the run ends: 0 and 3 settle, stop cleanly and close; 1 and 4 close; 2 and 5 free the window
    // as it is.
    int Ending = 0;
    std::vector<TStep> Steps;
};

// The calls a Fail step can make fail, and the codes it picks from (one outside every table, too); a
// step holds indexes into these, so that the generator draws from them.
inline constexpr FakeWaveIn::TCall FailableCalls[] = {
    FakeWaveIn::TCall::Open,  FakeWaveIn::TCall::PrepareHeader, FakeWaveIn::TCall::AddBuffer,
    FakeWaveIn::TCall::Start, FakeWaveIn::TCall::Reset,         FakeWaveIn::TCall::Close};
inline constexpr MMRESULT FailureCodes[] = {MMSYSERR_ERROR,        MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
                                            MMSYSERR_INVALHANDLE,  MMSYSERR_NODRIVER,    MMSYSERR_NOMEM,
                                            MMSYSERR_NOTSUPPORTED, MMSYSERR_INVALPARAM,  WAVERR_BADFORMAT,
                                            WAVERR_STILLPLAYING,   WAVERR_UNPREPARED,    999};
inline constexpr int FailableCallCount = int(std::size(FailableCalls));
inline constexpr int FailureCodeCount = int(std::size(FailureCodes));
// The keys a Key step presses in the device list.
inline constexpr uintptr_t StepKeys[] = {Msg::VkDown, Msg::VkUp, Msg::VkF4};

namespace RandomSteps {

using Call = FakeWaveIn::TCall;

// Where a table holds Value; a step that names a value outside it is a mistake in the test.
template <typename T, size_t N> int IndexIn(const T (&Table)[N], T Value, const char* What) {
    for (size_t i = 0; i < N; ++i)
        if (Table[i] == Value) return int(i);
    throw std::invalid_argument(std::string("a step names ") + What + " that the runs do not use");
}

// A click on Start, as queued input.
inline TStep Click() {
    return {TKind::Click};
}
// The user picks row Row of the device list (one past the last: no item).
inline TStep Pick(int Row) {
    return {TKind::Pick, Row};
}
// Chars characters typed into the device list's field, drawn from Seed.
inline TStep Type(int Chars, uint64_t Seed) {
    return {TKind::Type, Chars, 0, 0, Seed};
}
// A key pressed in the device list: Msg::VkDown, Msg::VkUp or Msg::VkF4.
inline TStep Key(uintptr_t VirtualKey) {
    return {TKind::Key, IndexIn(StepKeys, VirtualKey, "a key")};
}
// A close request posted to the window, as from its system menu.
inline TStep CloseRequest() {
    return {TKind::CloseRequest};
}
// Samples of sound drawn from Seed, returned by Device's open handles (EveryDevice: by every device's).
inline constexpr int EveryDevice = -1;
inline TStep Feed(int Device, int Samples, uint64_t Seed) {
    return {TKind::Feed, Device, Samples, 0, Seed};
}
// The Nth call of Which from now fails with Code; FromThenOn: every one after it too, until a settle.
enum TFailing { Once, FromThenOn };
inline TStep Fail(Call Which, int Nth, MMRESULT Code, TFailing How = Once) {
    return {TKind::Fail, IndexIn(FailableCalls, Which, "a call"), Nth, IndexIn(FailureCodes, Code, "a code"),
            How == FromThenOn ? 1u : 0u};
}
// The device messages held back until the next Release.
enum class Held { Everything, NewHandles, OpenHandles, FirstHandle, SecondHandle, Closes };
inline TStep Hold(Held What) {
    return {TKind::Hold, int(What)};
}
inline TStep Release() {
    return {TKind::Release};
}
// The window handles what is pending.
inline TStep Pump() {
    return {TKind::Pump};
}
// Steps run inside the window's next wait, at its Sleeps-th sleep from now.
inline TStep InWait(int Sleeps, std::vector<TStep> Steps) {
    return {TKind::InWait, Sleeps, 0, 0, 0, std::move(Steps)};
}
// Steps run while the next warning box is up.
inline TStep InBox(std::vector<TStep> Steps) {
    return {TKind::InBox, 0, 0, 0, 0, std::move(Steps)};
}
// Everything let go, then a stop, a pick and a clean capture (Choice picks the device and the sound).
inline TStep Settle(int Choice) {
    return {TKind::Settle, Choice};
}

// Devices that are not plain.
inline FakeWaveIn::TDevice NoCaps(std::string Name) {
    FakeWaveIn::TDevice d{std::move(Name)};
    d.CapsResult = MMSYSERR_NODRIVER;
    return d;
}
inline FakeWaveIn::TDevice SingleOpen(std::string Name) {
    FakeWaveIn::TDevice d{std::move(Name)};
    d.MaxOpens = 1;
    return d;
}
inline FakeWaveIn::TDevice RefusingTheFormat(std::string Name) {
    FakeWaveIn::TDevice d{std::move(Name)};
    d.RefusesFormat = true;
    return d;
}
inline FakeWaveIn::TDevice OpensFailing(std::string Name, MMRESULT Code) {
    FakeWaveIn::TDevice d{std::move(Name)};
    d.OpenResult = Code;
    return d;
}

} // namespace RandomSteps

// An episode as the builders above write it, for a regression to paste: the devices, the ending and the
// steps.
void PrintEpisode(std::ostream& Out, const TEpisode& E);
