// Long seeded random runs of what users and devices do to the bench window: clicks, picks, typing and
// close requests as queued input, buffers returned by the fake device at random moments, its messages
// held back and let go as far as winmm can delay them, failures of every wave-in call, and all of it
// also nested inside the waits and inside the warning boxes. Invariants are checked after every step;
// a failure is replayed with steps taken away until no step can go, and printed with its seed.
//
// DTMF_RANDOM_STEPS sets the number of top-level steps of the long run, DTMF_RANDOM_SEED its seed;
// DTMF_RANDOM_REPLAY plays the one run a failure names, DTMF_RANDOM_TRACE=1 prints what happens in it.
#include "RandomizedSteps.h"

#include "mmErrMsg.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <set>
#include <sstream>

#ifndef DTMF_RANDOM_DEFAULT_STEPS
#define DTMF_RANDOM_DEFAULT_STEPS 100000
#endif

namespace {

using FakeWaveIn::TCall;
using K = TKind;

const std::string OpenFailedPrefix = TMainNoltForm::OpenFailedText;

std::string Text(MMRESULT Code) {
    return GetMMErrorText(Code);
}

// The calls a step can make fail, and the codes it picks from (one outside every table, too).
constexpr TCall FailableCalls[] = {TCall::Open,  TCall::PrepareHeader, TCall::AddBuffer,
                                   TCall::Start, TCall::Reset,         TCall::Close};
constexpr MMRESULT FailureCodes[] = {MMSYSERR_ERROR,        MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
                                     MMSYSERR_INVALHANDLE,  MMSYSERR_NODRIVER,    MMSYSERR_NOMEM,
                                     MMSYSERR_NOTSUPPORTED, MMSYSERR_INVALPARAM,  WAVERR_BADFORMAT,
                                     WAVERR_STILLPLAYING,   WAVERR_UNPREPARED,    999};
constexpr int FailableCallCount = int(sizeof(FailableCalls) / sizeof(FailableCalls[0]));
constexpr int FailureCodeCount = int(sizeof(FailureCodes) / sizeof(FailureCodes[0]));
const char* const CallNames[] = {"GetDevCaps", "Open", "Prepare", "Add", "Start", "Reset", "Close"};
const char* const KindNames[] = {"Click", "Pick",    "Type", "Key",    "CloseRequest", "Feed",  "Fail",
                                 "Hold",  "Release", "Pump", "InWait", "InBox",        "Settle"};
const char* const HoldNames[] = {"every device message",   "the handles opened from now on",
                                 "the handles open now",   "the first open handle",
                                 "the second open handle", "close messages"};

// splitmix64: the same numbers on every platform and standard library.
class TRandom {
public:
    explicit TRandom(uint64_t Seed) : FState(Seed) {}
    uint64_t Next() {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int N) { return N <= 0 ? 0 : int(Next() % uint64_t(N)); }
    int Between(int Lo, int Hi) { return Lo + Below(Hi - Lo + 1); }
    bool PerMille(int P) { return Below(1000) < P; }

private:
    uint64_t FState;
};

uint64_t EpisodeSeed(uint64_t Seed, uint64_t Episode) {
    TRandom r(Seed ^ (Episode * 0xD1B54A32D192ED03ull));
    return r.Next();
}

// Sound for a feed: a tone pair, noise or a steady level, from the step's seed.
std::vector<int16_t> Sound(uint64_t Seed, int Count) {
    TRandom r(Seed);
    std::vector<int16_t> s(size_t(std::max(Count, 0)));
    const double pi = std::acos(-1.0);
    const int kind = r.Below(4);
    const double amplitude = r.Between(100, 32767);
    const double low = DtmfFreqs[r.Below(4)], high = DtmfFreqs[4 + r.Below(4)];
    const double phase = r.Below(1000) / 1000.0;
    for (size_t i = 0; i < s.size(); ++i) {
        double v = 0;
        const double t = double(i) / SampleRateHz + phase;
        if (kind == 0)
            v = amplitude * (std::sin(2 * pi * low * t) + std::sin(2 * pi * high * t)) / 2;
        else if (kind == 1)
            v = double(r.Between(-int(amplitude), int(amplitude)));
        else if (kind == 2)
            v = amplitude * std::sin(2 * pi * low * t);
        else
            v = i % 2 == 0 ? amplitude : -amplitude;
        s[i] = int16_t(std::lround(std::max(-32768.0, std::min(32767.0, v))));
    }
    return s;
}

std::vector<TStep> GenerateSteps(TRandom& R, int Count, int Depth, int Devices) {
    std::vector<TStep> steps;
    for (int i = 0; i < Count; ++i) {
        // Weights per mille; the nesting ones only while depth is left.
        const int roll = R.Below(1000);
        TStep s{};
        s.Seed = R.Next();
        if (roll < 80)
            s.Kind = K::Click;
        else if (roll < 140)
            s.Kind = K::Pick, s.A = R.Below(Devices + 1);
        else if (roll < 155)
            s.Kind = K::Type, s.A = R.Between(1, 3);
        else if (roll < 170)
            s.Kind = K::Key, s.A = R.Below(3);
        else if (roll < 171 && R.PerMille(250))
            s.Kind = K::CloseRequest;
        else if (roll < 430) {
            s.Kind = K::Feed;
            s.A = R.PerMille(600) || Devices == 0 ? -1 : R.Below(Devices);
            const int size = R.Below(100);
            s.B = size < 50   ? BufferSamples
                  : size < 70 ? R.Between(1, 500)
                  : size < 85 ? R.Between(501, BufferSamples - 1)
                              : R.Between(BufferSamples + 1, 3 * BufferSamples + 100);
        } else if (roll < 460) {
            s.Kind = K::Fail;
            s.A = R.Below(FailableCallCount);
            s.B = R.Between(1, 4);
            s.C = R.Below(FailureCodeCount);
            s.Seed = R.PerMille(40) ? 1 : 0; // from then on, until the next settle
        } else if (roll < 500)
            s.Kind = K::Hold, s.A = R.Below(6);
        else if (roll < 550)
            s.Kind = K::Release;
        else if (roll < 900)
            s.Kind = K::Pump;
        else if (roll < 950 && Depth > 0) {
            s.Kind = K::InWait;
            // Mostly early in the next wait; now and then near the limits of 2001 and 3001 iterations.
            s.A = R.PerMille(900) ? R.Between(1, 6) : R.Between(1995, 3005);
            s.Nested = GenerateSteps(R, R.Between(1, 4), Depth - 1, Devices);
        } else if (roll < 990 && Depth > 0) {
            s.Kind = K::InBox;
            s.Nested = GenerateSteps(R, R.Between(1, 4), Depth - 1, Devices);
        } else if (roll < 993 && Depth == NestingDepth)
            s.Kind = K::Settle, s.A = R.Below(8);
        else
            s.Kind = K::Pump;
        steps.push_back(std::move(s));
    }
    return steps;
}

std::vector<FakeWaveIn::TDevice> GenerateDevices(TRandom& R) {
    const int roll = R.Below(100);
    const int count = roll < 3 ? 0 : roll < 33 ? 1 : roll < 73 ? 2 : 3;
    std::vector<FakeWaveIn::TDevice> devices;
    for (int i = 0; i < count; ++i) {
        FakeWaveIn::TDevice d{"Device " + std::to_string(i)};
        const int kind = i == 0 ? 0 : R.Below(10);
        if (kind == 5 || kind == 6)
            d.MaxOpens = 1;
        else if (kind == 7)
            d.OpenResult = R.PerMille(500) ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
        else if (kind == 8)
            d.RefusesFormat = true;
        else if (kind == 9)
            d.CapsResult = MMSYSERR_NODRIVER;
        devices.push_back(d);
    }
    return devices;
}

void Print(std::ostream& Out, const std::vector<TStep>& Steps, int Indent) {
    for (const TStep& s : Steps) {
        Out << std::string(size_t(Indent), ' ') << "{K::" << KindNames[int(s.Kind)] << ", " << s.A << ", "
            << s.B << ", " << s.C << ", " << s.Seed << "u";
        if (!s.Nested.empty()) {
            Out << ", {\n";
            Print(Out, s.Nested, Indent + 4);
            Out << std::string(size_t(Indent), ' ') << "}";
        }
        Out << "},  // ";
        switch (s.Kind) {
        case K::Feed:
            Out << s.B << " samples to " << (s.A < 0 ? "every device" : "device " + std::to_string(s.A));
            break;
        case K::Fail:
            Out << CallNames[int(FailableCalls[s.A])] << " call +" << s.B << " fails with "
                << FailureCodes[s.C] << (s.Seed != 0 ? " from then on" : "");
            break;
        case K::Hold:
            Out << "hold " << HoldNames[s.A];
            break;
        case K::InWait:
            Out << "at sleep +" << s.A;
            break;
        case K::Pick:
            Out << "row " << s.A;
            break;
        default:
            Out << KindNames[int(s.Kind)];
            break;
        }
        Out << "\n";
    }
}

std::string Describe(const TEpisode& E) {
    std::ostringstream o;
    o << "devices:";
    for (const auto& d : E.Devices)
        o << " {" << d.Name << (d.MaxOpens ? ", single open" : "") << (d.OpenResult ? ", opens fail" : "")
          << (d.RefusesFormat ? ", refuses the format" : "") << (d.CapsResult ? ", no capabilities" : "")
          << "}";
    o << "\nending " << E.Ending << ", steps:\n";
    Print(o, E.Steps, 4);
    return o.str();
}

} // namespace

// ---------------------------------------------------------------------------------------------------

bool TRandomizedRun::ShouldAct() const {
    return !FResult.Failed;
}

void TRandomizedRun::Fail(const std::string& Kind, const std::string& Detail) {
    if (FResult.Failed) return;
    FResult.Failed = true;
    FResult.Kind = Kind;
    FResult.Message = Kind + ": " + Detail;
}

std::vector<int32_t> TRandomizedRun::Levels(const int16_t* Block) {
    const TBlockLevels l = BlockLevels(Block);
    std::vector<int32_t> p{l.Peak};
    p.insert(p.end(), std::begin(l.SinSos), std::end(l.SinSos));
    p.insert(p.end(), std::begin(l.Goertzel), std::end(l.Goertzel));
    return p;
}

void TRandomizedRun::Create() {
    FakeWaveIn::Reset();
    CountingSleep::Reset();
    ClearMemoryBoxes();
    FakeWaveIn::SetDevices(FEpisode.Devices);
    FakeWaveIn::OnCall([this](const FakeWaveIn::TCallRecord& c) { OnCall(c); });
    CountingSleep::OnSleep([this](unsigned n) { OnSleep(n); });
    SetMemoryBoxAction([this](const TMemoryBox& b) { OnBox(b); });
    HoldMemoryMessages([this](TWindowHandle, const TMessage& m) { return Holds(m); });
    FTest.App = std::make_unique<TApplication>();
    FTest.App->SetTitle("Test");
    TWatchedForm* form = nullptr;
    FTest.App->CreateForm(form);
    if (form == nullptr) return Fail("creation", "the window was not made");
    FTest.Form = form;
    FFormObject = form;
    FFormSize = sizeof(TWatchedForm);
    form->Watch = [this](const TMessage& m, bool Entering) { OnMessage(m, Entering); };
    // The handlers stay the window's own; the wrappers only note when they run.
    TNotifyEvent click = form->sbStart->OnClick;
    form->sbStart->OnClick = [this, click](TObject* s) {
        Observe();
        FFailStop = false; // a stop may come to rest in it without any message
        click(s);
        Observe();
    };
    TNotifyEvent change = form->CbWaveInDevice->OnChange;
    form->CbWaveInDevice->OnChange = [this, change](TObject* s) {
        Observe();
        FFailStop = false;
        change(s);
        Observe();
    };
    TCloseQueryEvent query = form->OnCloseQuery;
    form->OnCloseQuery = [this, query](TObject* s, bool& c) {
        Observe();
        FFailStop = false;
        query(s, c);
        Observe();
    };
    FShown = FTest.Positions();
    form->ShowForm();
    Pump();
}

void TRandomizedRun::Disarm() {
    FArmedWaits.clear();
    FArmedBoxes.clear();
}

void TRandomizedRun::ReleaseAll() {
    ReleaseHeldMemoryMessages();
    FHold = THold{};
}

void TRandomizedRun::Destroy() {
    Disarm();
    FakeWaveIn::ClearFailures();
    FTest.App.reset();
    FTest.Form = nullptr;
    if (FakeWaveIn::HoldsMemory(FFormObject, FFormSize))
        Fail("end", "the device holds a buffer of the freed window");
    if (FakeWaveIn::OpenHandleCount() != 0)
        Fail("end",
             std::to_string(FakeWaveIn::OpenHandleCount()) + " handle(s) open once the window is gone");
    CheckDevice();
}

void TRandomizedRun::Unhook() {
    FakeWaveIn::OnCall(nullptr);
    CountingSleep::OnSleep(nullptr);
    SetMemoryBoxAction(nullptr);
    HoldMemoryMessages(nullptr);
    ReleaseHeldMemoryMessages();
    if (FTest.App) {
        FakeWaveIn::ClearFailures();
        FTest.App.reset();
        FTest.Form = nullptr;
    }
    ProcessPendingMessages();
    FakeWaveIn::Reset();
    CountingSleep::Reset();
    ClearMemoryBoxes();
}

void TRandomizedRun::Pump() {
    ProcessPendingMessages();
    Observe();
}

// DTMF_RANDOM_TRACE=1 prints every step, call, message and box of the runs: for reading a failure.
static bool Tracing() {
    static const bool on = std::getenv("DTMF_RANDOM_TRACE") != nullptr;
    return on;
}

void TRandomizedRun::OnCall(const FakeWaveIn::TCallRecord& C) {
    if (Tracing())
        std::cout << "    call " << CallNames[int(C.Call)] << (C.Query ? " (query)" : "") << " on "
                  << C.Handle << " -> " << C.Result << "\n";
    // The window works only on handles it has open (a close that succeeds ends its handle).
    if (C.Call != TCall::Open && C.Call != TCall::GetDevCaps && !FakeWaveIn::IsOpen(C.Handle) &&
        !(C.Call == TCall::Close && C.Result == MMSYSERR_NOERROR))
        Fail("handles", std::string("a ") + CallNames[int(C.Call)] + " call on a handle that is not open");
    switch (C.Call) {
    case TCall::Open:
        if (C.Query) break;
        if (C.Result == MMSYSERR_NOERROR) ++FResult.Counts.Opens;
        if (C.Result == MMSYSERR_NOERROR)
            FLastOpened = std::max(FLastOpened, reinterpret_cast<uintptr_t>(C.Handle));
        else
            FExpectedBoxes.push_back(OpenFailedPrefix + GetMMErrorText(C.Result));
        break;
    case TCall::PrepareHeader:
    case TCall::AddBuffer:
    case TCall::Start:
        if (C.Result != MMSYSERR_NOERROR) FExpectedBoxes.push_back(GetMMErrorText(C.Result));
        break;
    case TCall::Close:
        if (C.Result == MMSYSERR_NOERROR) {
            ++FClosesAwaited, ++FResult.Counts.Closes;
            FUnclosed.erase(C.Handle);
        } else if (FakeWaveIn::IsOpen(C.Handle)) {
            FUnclosed.insert(C.Handle);
            FLastCloseFailure = C.Result;
        }
        break;
    default:
        break;
    }
}

bool TRandomizedRun::Holds(const TMessage& M) {
    if (M.Msg != MM_WIM_OPEN && M.Msg != MM_WIM_DATA && M.Msg != MM_WIM_CLOSE) return false;
    const auto handle = M.WParam;
    // Once one message of a handle waits, every later one of it waits too: winmm keeps a handle's
    // messages in order, and none comes before its handle's open.
    bool hold = FHold.Handles.count(handle) != 0 || FHold.All || (FHold.Closes && M.Msg == MM_WIM_CLOSE) ||
                (FHold.NewAfter != 0 && handle > FHold.NewAfter);
    if (hold) FHold.Handles.insert(handle), ++FResult.Counts.Held;
    return hold;
}

void TRandomizedRun::OnSleep(unsigned N) {
    Observe();
    std::vector<TArmedWait> due;
    for (auto it = FArmedWaits.begin(); it != FArmedWaits.end();)
        if (it->At == N) {
            due.push_back(*it);
            it = FArmedWaits.erase(it);
        } else {
            ++it;
        }
    if (N == 2001) ++FResult.Counts.LongWaits;
    for (const TArmedWait& w : due) {
        ++FResult.Counts.InWaits;
        RunSteps(*w.Steps);
    }
    Observe();
}

void TRandomizedRun::OnBox(const TMemoryBox& Box) {
    Observe();
    ++FResult.Counts.Boxes;
    if (Tracing()) std::cout << "    box \"" << Box.Text << "\" depth " << Box.Depth << "\n";
    if (Box.Depth > 1) ++FResult.Counts.NestedBoxes;
    const bool openBox = Box.Text.compare(0, OpenFailedPrefix.size(), OpenFailedPrefix) == 0;
    // A start that finds earlier handles it cannot close, or whose closes do not come in time, ends in
    // the open-failure box with the failed close's text, or the still-playing one.
    const bool earlierHandlesBox =
        (!FUnclosed.empty() && Box.Text == OpenFailedPrefix + Text(FLastCloseFailure)) ||
        (FClosesAwaited > 0 && Box.Text == OpenFailedPrefix + Text(WAVERR_STILLPLAYING));
    if (earlierHandlesBox && (FExpectedBoxes.empty() || FExpectedBoxes.front() != Box.Text)) {
        // explained by the handles still open or closing
    } else if (FExpectedBoxes.empty()) {
        Fail("box", "a box that no failed call explains: \"" + Box.Text + "\"");
    } else {
        if (Box.Text != FExpectedBoxes.front())
            Fail("box", "box text \"" + Box.Text + "\" after a failure that shows \"" +
                            FExpectedBoxes.front() + "\"");
        FExpectedBoxes.pop_front();
    }
    if (!FArmedBoxes.empty()) {
        const std::vector<TStep>* steps = FArmedBoxes.front();
        FArmedBoxes.pop_front();
        ++FResult.Counts.InBoxes;
        RunSteps(*steps);
    }
    // The box's own loop handles what is pending before it goes.
    ProcessPendingMessages();
    Observe();
    // A failure other than an open's leaves the capture stopping once its box is dismissed.
    if (!openBox) FFailStop = true;
}

void TRandomizedRun::OnMessage(const TMessage& M, bool Entering) {
    if (Tracing() && Entering && WaveInMessageName(UINT(M.Msg)) != nullptr)
        std::cout << "    message " << WaveInMessageName(UINT(M.Msg)) << " from "
                  << reinterpret_cast<void*>(M.WParam) << "\n";
    Observe();
    if (M.Msg == MM_WIM_DATA && Entering) {
        TFrame f;
        f.Before = FShown;
        const auto* hdr = reinterpret_cast<const WAVEHDR*>(M.LParam);
        f.Bytes = std::min<DWORD>(hdr->dwBytesRecorded, DWORD(BufferBytes));
        f.Content.assign(reinterpret_cast<const int16_t*>(hdr->lpData),
                         reinterpret_cast<const int16_t*>(hdr->lpData) + f.Bytes / 2);
        f.Stopping = FClosesAwaited > 0 || FFailStop || !FUnclosed.empty();
        ++FResult.Counts.Data;
        FFrames.push_back(std::move(f));
        FFrameOpen = true;
    } else if (M.Msg == MM_WIM_CLOSE && !Entering) {
        if (FClosesAwaited <= 0) return Fail("close", "a close message that no successful close explains");
        // Every close message a stop's closes cause has come and nothing is open: the capture is at rest.
        if (--FClosesAwaited == 0 && FakeWaveIn::OpenHandleCount() == 0) {
            FFailStop = false;
            if (FTest.Form->LedDisplay->Position() != 0)
                Fail("rest", "the last close message came and the level bar still shows " +
                                 std::to_string(FTest.Form->LedDisplay->Position()));
        }
    }
}

void TRandomizedRun::ResolveFrame() {
    FFrameOpen = false;
    if (FFrames.empty()) return;
    TFrame f = std::move(FFrames.back());
    FFrames.clear();
    const std::vector<int32_t> after = FTest.Positions();
    const bool full = f.Bytes >= DWORD(BufferBytes);
    const bool known = FMirrorKnown || full;
    std::vector<int16_t> candidate;
    if (known) {
        candidate = FMirrorKnown ? FMirror : std::vector<int16_t>(size_t(BlockSamples), 0);
        std::copy(f.Content.begin(), f.Content.end(), candidate.begin());
    }
    if (after != f.Before) {
        if (f.Stopping) return Fail("analysis", "a buffer was analysed while a stop was under way");
        if (known && after != Levels(candidate.data()))
            return Fail("analysis", "the bars show levels that are not those of the returned buffer");
        if (known) FMirror = candidate, FMirrorKnown = true;
        ++FResult.Counts.Analysed;
    } else if (!known || candidate != FMirror) {
        // Unchanged bars do not tell whether the copy took the buffer: forget the copy until a full one.
        FMirrorKnown = false;
    }
    FShown = after;
}

void TRandomizedRun::Observe() {
    if (FTest.Form == nullptr || FResult.Failed) return;
    if (FFrameOpen) ResolveFrame();
    const std::vector<int32_t> now = FTest.Positions();
    if (now != FShown) {
        // Outside the analysis of a buffer only the level bar may move, and only back to 0 (at rest).
        const bool toRest = now[0] == 0 && std::equal(now.begin() + 1, now.end(), FShown.begin() + 1);
        if (!toRest) Fail("bars", "the bars moved outside the analysis of a buffer");
        FShown = now;
    }
    CheckDevice();
}

void TRandomizedRun::CheckDevice() {
    if (!FakeWaveIn::Violations().empty()) Fail("device", FakeWaveIn::Violations().front());
    if (FakeWaveIn::QueuedHeaderRefusals() != 0) Fail("device", "a header prepared or added while queued");
    const std::vector<HWAVEIN> open = FakeWaveIn::OpenHandles();
    if (open.size() > 2) return Fail("handles", std::to_string(open.size()) + " handles open at once");
    // A pair is one device opened twice, and only the first of the two ever gets buffers or starts.
    if (open.size() == 2 && FakeWaveIn::DeviceOf(open[0]) != FakeWaveIn::DeviceOf(open[1]))
        Fail("handles", "the two open handles are on different devices");
    if (open.size() == 2 && (FakeWaveIn::QueuedCount(open[1]) != 0 || FakeWaveIn::IsStarted(open[1])))
        Fail("handles", "the second handle holds buffers or was started");
}

void TRandomizedRun::AfterTopLevelStep() {
    Observe();
    if (!FExpectedBoxes.empty()) Fail("box", "a failure showed no box: \"" + FExpectedBoxes.front() + "\"");
    // Keep the logs short: nothing here reads them.
    ClearMemoryBoxes();
    if (FTest.Form != nullptr && ++FSinceLogsCleared >= 64) {
        FSinceLogsCleared = 0;
        for (int i = 0; i < FTest.Form->ComponentCount(); ++i)
            if (auto* c = dynamic_cast<TWinControl*>(FTest.Form->Components(i))) ClearMemoryCanvasLog(c);
    }
}

bool TRandomizedRun::UserCanAct() const {
    // Nobody clicks a window that has closed.
    return FTest.Form != nullptr && !FTest.Form->Closed();
}

void TRandomizedRun::RunSteps(const std::vector<TStep>& Steps) {
    for (const TStep& s : Steps) {
        if (!ShouldAct()) return;
        RunStep(s);
        ++FResult.Steps;
    }
}

void TRandomizedRun::RunStep(const TStep& S) {
    if (Tracing()) std::cout << "  step " << KindNames[int(S.Kind)] << " " << S.A << "\n";
    TMainNoltForm* form = FTest.Form;
    switch (S.Kind) {
    case K::Click:
        if (UserCanAct()) FTest.QueueClickStart();
        break;
    case K::Pick:
        if (UserCanAct()) FTest.QueuePick(S.A);
        break;
    case K::Type:
        if (UserCanAct()) {
            const char chars[] = {'0', '1', '2', ' ', ':', 'D', 'x', char(Msg::VkBack)};
            std::string text;
            TRandom r(S.Seed);
            for (int i = 0; i < S.A; ++i)
                text += chars[r.Below(int(sizeof(chars)))];
            TypeInput(form->CbWaveInDevice, text);
        }
        break;
    case K::Key:
        if (UserCanAct()) {
            const uintptr_t keys[] = {Msg::VkDown, Msg::VkUp, Msg::VkF4};
            KeyInput(form->CbWaveInDevice, Msg::KeyDown, keys[S.A]);
        }
        break;
    case K::CloseRequest:
        PostMessageTo(form->Handle(), Msg::Close, 0, 0);
        break;
    case K::Feed: {
        const std::vector<int16_t> sound = Sound(S.Seed, S.B);
        for (size_t d = 0; d < FEpisode.Devices.size(); ++d)
            if (S.A < 0 || size_t(S.A) == d) FakeWaveIn::FeedSamples(UINT(d), sound.data(), sound.size());
        break;
    }
    case K::Fail: {
        const TCall call = FailableCalls[S.A];
        FakeWaveIn::FailCall(call, FailureCodes[S.C], FakeWaveIn::CallCount(call) + unsigned(S.B),
                             S.Seed != 0);
        break;
    }
    case K::Hold: {
        const std::vector<HWAVEIN> open = FakeWaveIn::OpenHandles();
        if (S.A == 0)
            FHold.All = true;
        else if (S.A == 1)
            FHold.NewAfter = std::max<uintptr_t>(FLastOpened, 1);
        else if (S.A == 2)
            for (HWAVEIN h : open)
                FHold.Handles.insert(reinterpret_cast<uintptr_t>(h));
        else if ((S.A == 3 || S.A == 4) && open.size() > size_t(S.A - 3))
            FHold.Handles.insert(reinterpret_cast<uintptr_t>(open[size_t(S.A - 3)]));
        else if (S.A == 5)
            FHold.Closes = true;
        break;
    }
    case K::Release:
        ReleaseAll();
        break;
    case K::Pump:
        Pump();
        break;
    case K::InWait:
        FArmedWaits.push_back({CountingSleep::Count() + unsigned(S.A), &S.Nested});
        break;
    case K::InBox:
        FArmedBoxes.push_back(&S.Nested);
        break;
    case K::Settle:
        Settle(true, S.A);
        break;
    }
    Observe();
}

void TRandomizedRun::ClickAndPump() {
    FTest.QueueClickStart();
    Pump();
}

void TRandomizedRun::Settle(bool Recover, int Choice) {
    Disarm();
    FakeWaveIn::ClearFailures();
    ReleaseAll();
    Pump();
    AfterTopLevelStep();
    if (!Recover || !UserCanAct() || !ShouldAct()) return;
    TMainNoltForm* form = FTest.Form;
    // Whatever happened, a stop by the button closes everything and comes to rest. With the button up
    // its click asks for a start first (or does nothing while capture still runs).
    if (!form->sbStart->Down()) ClickAndPump();
    if (!form->sbStart->Down()) return Fail("settle", "a click on the raised button left it raised");
    ClickAndPump();
    AfterTopLevelStep();
    if (!ShouldAct()) return;
    if (FakeWaveIn::OpenHandleCount() != 0)
        return Fail("settle",
                    "a stop left " + std::to_string(FakeWaveIn::OpenHandleCount()) + " handle(s) open");
    if (form->LedDisplay->Position() != 0)
        return Fail("settle", "a stop did not bring the level bar back to 0");

    // At rest a pick is taken over, and the next capture shows its buffers on the bars.
    std::vector<int> good;
    for (size_t d = 0; d < FEpisode.Devices.size(); ++d) {
        const FakeWaveIn::TDevice& dev = FEpisode.Devices[d];
        if (dev.MaxOpens == 0 && dev.OpenResult == 0 && !dev.RefusesFormat && dev.CapsResult == 0)
            good.push_back(int(d));
    }
    if (good.empty()) return;
    const int device = good[size_t(Choice) % good.size()];
    if (form->CbWaveInDevice->DroppedDown()) ClickInput(form->CbWaveInDevice, 5, 5); // closes the list
    FTest.QueuePick(device);
    Pump();
    if (form->CbWaveInDevice->ItemIndex() != device) return Fail("settle", "the pick did not reach the list");
    ClickAndPump();
    const std::vector<HWAVEIN> open = FakeWaveIn::OpenHandles();
    if (open.size() != 2 || FakeWaveIn::DeviceOf(open[0]) != UINT(device) ||
        FakeWaveIn::DeviceOf(open[1]) != UINT(device))
        return Fail("settle", "a start at rest did not open the picked device twice");
    if (FakeWaveIn::QueuedCount(open[0]) != 4 || !FakeWaveIn::IsStarted(open[0]))
        return Fail("settle", "a start at rest did not queue four buffers and start");
    const std::vector<int16_t> sound = Sound(uint64_t(Choice) * 7919u + 17u, BufferSamples);
    FakeWaveIn::FeedSamples(UINT(device), sound.data(), sound.size());
    Pump();
    std::vector<int16_t> block(size_t(BlockSamples), 0);
    std::copy(sound.begin(), sound.end(), block.begin());
    if (FTest.Positions() != Levels(block.data()))
        return Fail("settle", "the first buffer of a start at rest did not reach the bars");
    ClickAndPump();
    AfterTopLevelStep();
    if (FakeWaveIn::OpenHandleCount() != 0 || form->LedDisplay->Position() != 0)
        return Fail("settle", "the stop after a clean capture did not come to rest");
    ++FResult.Counts.Settled;
}

TRunResult TRandomizedRun::Run() {
    FResult = TRunResult{};
    Create();
    for (const TStep& s : FEpisode.Steps) {
        if (!ShouldAct()) break;
        RunStep(s);
        ++FResult.Steps;
        ++FResult.TopSteps;
        if (FAfterStep) FAfterStep();
        if (!ShouldAct()) break;
        AfterTopLevelStep();
        if (!UserCanAct()) break; // the window closed: the program ends
    }
    if (ShouldAct()) {
        // The end of a run: settle and stop cleanly, close the window, or simply free it.
        if (FEpisode.Ending % 3 == 0) Settle(true, FEpisode.Ending);
        if (FEpisode.Ending % 3 != 2 && ShouldAct() && FTest.Form != nullptr) {
            Disarm();
            FakeWaveIn::ClearFailures();
            PostMessageTo(FTest.Form->Handle(), Msg::Close, 0, 0);
            Pump();
            Settle(false, 0);
        }
        if (FTest.Form != nullptr && FTest.Form->Closed()) ++FResult.Counts.Closed;
        if (ShouldAct()) Destroy();
    }
    Unhook();
    return FResult;
}

TEpisode TRandomizedTest::Generate(uint64_t Seed, int Steps) {
    TRandom r(Seed);
    TEpisode e;
    e.Seed = Seed;
    e.Devices = GenerateDevices(r);
    e.Ending = r.Below(6);
    e.Steps = GenerateSteps(r, Steps, NestingDepth, int(e.Devices.size()));
    return e;
}

TRunResult TRandomizedTest::RunEpisode(const TEpisode& E) {
    TRandomizedRun run(*this, E);
    return run.Run();
}

// Takes steps away, at every depth, as long as the run still fails the same way.
void TRandomizedTest::Shrink(TEpisode& E, const std::string& Kind) {
    int budget = 4000;
    auto stillFails = [&](const TEpisode& candidate) {
        if (--budget < 0) return false;
        const TRunResult r = RunEpisode(candidate);
        return r.Failed && r.Kind == Kind;
    };
    // Shrinks the list at Path (a chain of nested indexes from the top).
    std::function<void(std::vector<size_t>)> shrinkList = [&](std::vector<size_t> path) {
        auto list = [&](TEpisode& e) -> std::vector<TStep>& {
            std::vector<TStep>* l = &e.Steps;
            for (size_t i : path)
                l = &(*l)[i].Nested;
            return *l;
        };
        for (size_t chunk = std::max<size_t>(list(E).size() / 2, 1);; chunk /= 2) {
            for (size_t at = 0; at < list(E).size();) {
                TEpisode candidate = E;
                std::vector<TStep>& l = list(candidate);
                l.erase(l.begin() + std::ptrdiff_t(at),
                        l.begin() + std::ptrdiff_t(std::min(at + chunk, l.size())));
                if (stillFails(candidate))
                    E = std::move(candidate);
                else
                    at += chunk;
            }
            if (chunk == 1) break;
        }
        for (size_t i = 0; i < list(E).size(); ++i)
            if (!list(E)[i].Nested.empty()) {
                std::vector<size_t> inner = path;
                inner.push_back(i);
                shrinkList(inner);
            }
    };
    shrinkList({});
    // A plainer ending, when it still fails.
    for (int ending : {2, 1}) {
        if (E.Ending == ending) break;
        TEpisode candidate = E;
        candidate.Ending = ending;
        if (stillFails(candidate)) E = candidate;
    }
}

void TRandomizedTest::ExpectPasses(const TEpisode& E) {
    const TRunResult r = RunEpisode(E);
    EXPECT_FALSE(r.Failed) << r.Message << "\n" << Describe(E);
    EXPECT_GT(r.Steps, 0u);
}

namespace {

uint64_t EnvNumber(const char* Name, uint64_t Default) {
    const char* v = std::getenv(Name);
    if (v == nullptr || *v == 0) return Default;
    return std::strtoull(v, nullptr, 0);
}

TEST_F(TRandomizedTest, LongRandomRunsKeepEveryInvariant) {
    // DTMF_RANDOM_REPLAY=<episode seed>:<steps> plays the one run a failure named (with
    // DTMF_RANDOM_TRACE=1 to follow it).
    if (const char* replay = std::getenv("DTMF_RANDOM_REPLAY")) {
        char* end = nullptr;
        const uint64_t episodeSeed = std::strtoull(replay, &end, 0);
        const int length = *end == ':' ? int(std::strtol(end + 1, nullptr, 0)) : 800;
        TEpisode e = Generate(episodeSeed, length);
        const TRunResult r = RunEpisode(e);
        EXPECT_FALSE(r.Failed) << r.Message << "\n" << Describe(e);
        return;
    }
    const uint64_t steps = EnvNumber("DTMF_RANDOM_STEPS", DTMF_RANDOM_DEFAULT_STEPS);
    const uint64_t seed = EnvNumber("DTMF_RANDOM_SEED", 20261216);
    const auto started = std::chrono::steady_clock::now();
    uint64_t done = 0, nested = 0, episodes = 0;
    TRunResult::TCounts counts;
    TRandom lengths(seed);
    while (done < steps) {
        const uint64_t episodeSeed = EpisodeSeed(seed, episodes);
        const int length = int(std::min<uint64_t>(uint64_t(lengths.Between(50, 800)), steps - done));
        TEpisode e = Generate(episodeSeed, length);
        const TRunResult r = RunEpisode(e);
        ++episodes;
        counts.Add(r.Counts);
        done += r.TopSteps;
        nested += r.Steps - r.TopSteps;
        if (r.Failed) {
            const std::string first = r.Message;
            Shrink(e, r.Kind);
            const TRunResult shrunk = RunEpisode(e);
            FAIL() << "seed " << seed << ", episode " << episodes - 1
                   << " (replay with DTMF_RANDOM_REPLAY=" << episodeSeed << ":" << length << "): " << first
                   << "\nshortest failing run (" << shrunk.Message << "):\n"
                   << Describe(e);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "randomized run: seed " << seed << ", " << done << " steps (" << nested
              << " more nested) in " << episodes << " runs, " << seconds << " s\n"
              << "  " << counts.Data << " data messages, " << counts.Analysed << " analysed; " << counts.Opens
              << " opens, " << counts.Closes << " closes; " << counts.Boxes << " boxes ("
              << counts.NestedBoxes << " over another); " << counts.InWaits << " action lists in waits, "
              << counts.InBoxes << " in boxes; " << counts.Held << " messages held; " << counts.LongWaits
              << " waits past 2000 sleeps; " << counts.Settled << " clean captures after settling; "
              << counts.Closed << " runs whose window closed\n";
    EXPECT_GE(done, steps);
}

// Found by the long run (seed 20261216, episode 1): a stop whose reset fails leaves the buffers queued,
// so the close fails too. The window forgot the handle, which went on holding the buffers after the
// window had gone. Now the handle is kept and closed by the next stop, or when the window goes.
TEST_F(TRandomizedTest, AHandleWhoseResetFailsIsClosedLater) {
    TEpisode e;
    e.Devices = {{"Device 0"}};
    e.Ending = 1;
    e.Steps = {{K::Fail, 4, 1, 6, 1u}, {K::Click}, {K::Click}, {K::Pump}};
    ExpectPasses(e);
}

// Found with the rest at the last close message no longer waiting for every handle to be closed: after
// a failed reset the first handle stays open and recording, and its buffers reached the bars although
// the capture had been stopped.
TEST_F(TRandomizedTest, AHandleLeftOpenByAStopIsNotAnalysed) {
    TEpisode e;
    e.Devices = {{"Device 0"}, {"Device 1"}};
    e.Ending = 1;
    e.Steps = {
        {K::Fail, 4, 1, 6, 0u}, {K::Click}, {K::Click}, {K::Pump}, {K::Feed, -1, BufferSamples, 0, 1u}};
    ExpectPasses(e);
}

// Found with the start's check of earlier closes taken out (seed 20261216, episode 6). A start while
// the close messages of an earlier stop are still on the way opens new handles; the old handles' late
// messages then hand the headers, queued on the new handle, to the device once more.
TEST_F(TRandomizedTest, AStartWaitsForTheClosesOfAnEarlierStop) {
    TEpisode e;
    e.Devices = {{"Device 0"}, {"Device 1"}, {"Device 2"}};
    e.Devices[1].CapsResult = e.Devices[2].CapsResult = MMSYSERR_NODRIVER;
    e.Ending = 1;
    e.Steps = {{K::InWait, 5, 0, 0, 0u, {{K::InWait, 2, 0, 0, 0u, {{K::Fail, 2, 4, 10, 0u}}}}},
               {K::InWait, 6, 0, 0, 0u, {{K::Release}}},
               {K::InWait, 2, 0, 0, 0u, {{K::Click}}},
               {K::InWait, 2, 0, 0, 0u, {{K::InWait, 3, 0, 0, 0u, {{K::Click}}}}},
               {K::Click},
               {K::Pump},
               {K::InBox, 0, 0, 0, 0u, {{K::Hold, 1}}},
               {K::Type, 3, 0, 0, 8902573698203320204u},
               {K::Hold, 3},
               {K::Click},
               {K::Pump},
               {K::Fail, 1, 2, 0, 0u},
               {K::Click},
               {K::InBox, 0, 0, 0, 0u, {{K::Release}}},
               {K::Pump}};
    ExpectPasses(e);
}

// The same by hand: a failed start leaves the capture not recording; its stop's close messages are late,
// so the stop's wait ends at once. A start then must not open new handles before those closes have
// come: the old handle's late data messages would queue the headers, by then the new handle's, again.
// It waits for them; when they do not come within the stop's limit, the click ends in the open-failure
// box.
TEST_F(TRandomizedTest, AStartAfterAFailedStartWaitsForTheOldCloses) {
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
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{OpenFailedPrefix + Text(WAVERR_STILLPLAYING)}));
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

// Found by the long run (seed 20261216, episode 143): a close request handled while a start's failure
// box is up stops and closes the device, yet the start went on preparing, queueing and starting on no
// handle, and showed a box for each of those calls after the window had closed.
TEST_F(TRandomizedTest, ACloseRequestInAStartsBoxEndsTheStart) {
    TEpisode e;
    e.Devices = {{"Device 0"}, {"Device 1"}, {"Device 2"}};
    e.Devices[1].CapsResult = e.Devices[2].CapsResult = MMSYSERR_NODRIVER;
    e.Ending = 1;
    e.Steps = {{K::InBox, 0, 0, 0, 0u, {{K::CloseRequest}}},
               {K::Hold, 5},
               {K::Click},
               {K::Pump},
               {K::InWait, 1, 0, 0, 0u, {{K::Fail, 2, 2, 8, 0u}, {K::Release}}},
               {K::Key, 0},
               {K::Pump}};
    ExpectPasses(e);
}

// The same by hand, on the first prepare: one box, and the window closes with nothing open.
TEST_F(TRandomizedTest, ACloseRequestWhileAStartsBoxIsUpLeavesNothingToStart) {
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

// The same by hand: the failed stop shows no box and keeps the capture from resting; the next start
// closes the old handle first, and its capture shows its buffers.
TEST_F(TRandomizedTest, AStopThatCannotCloseKeepsTheHandleForTheNextStop) {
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

// The run itself must notice faults: a window whose bars move on their own, and a device that still
// holds a buffer, are both reported.
TEST_F(TRandomizedTest, TheCheckerNoticesBarsThatMoveOnTheirOwn) {
    TEpisode e;
    e.Devices = {{"Line In"}};
    e.Ending = 2;
    e.Steps = {{K::Click}, {K::Pump}, {K::Feed, 0, BufferSamples, 0, 5u}, {K::Pump}};
    TRandomizedRun run(*this, e);
    run.FAfterStep = [this] { Form->VaskLed3->SetPosition(Form->VaskLed3->Position() + 1); };
    const TRunResult r = run.Run();
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Kind, "bars");
}

} // namespace
