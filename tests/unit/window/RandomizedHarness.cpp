// The randomized runs: the generator of episodes, the run that plays one on a fresh window and checks
// its invariants after every step, the shrinker, and the printer of an episode in the steps' builder
// syntax (so that a shrunk failure pastes as a regression).
//
// DTMF_RANDOM_TRACE=1 prints every step, call, message and box of the runs: for reading a failure.
#include "RandomizedHarness.h"
#include "Tones.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <set>
#include <sstream>

namespace {

using FakeWaveIn::TCall;
using K = TKind;

const std::string& OpenFailedPrefix = BenchTest::OpenFailed;

std::string Text(MMRESULT Code) {
    return BenchTest::Text(Code);
}

const char* const CallNames[] = {"GetDevCaps", "Open", "Prepare", "Add", "Start", "Reset", "Close"};
const char* const KindNames[] = {"Click", "Pick",    "Type", "Key",    "CloseRequest", "Feed",  "Fail",
                                 "Hold",  "Release", "Pump", "InWait", "InBox",        "Settle"};

// Sound for a feed: a tone pair, noise or a steady level, from the step's seed.
std::vector<int16_t> Sound(uint64_t Seed, int Count) {
    TRandom r(Seed);
    const size_t count = size_t(std::max(Count, 0));
    const int kind = r.Below(4);
    const double amplitude = r.Between(100, 32767);
    const double low = DtmfFreqs[r.Below(4)], high = DtmfFreqs[4 + r.Below(4)];
    const double phase = r.Below(1000) / 1000.0;
    if (kind == 0) return BenchTest::Tone(low, high, amplitude, count, phase);
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < s.size(); ++i) {
        double v = 0;
        const double t = double(i) / SampleRateHz + phase;
        if (kind == 1)
            v = double(r.Between(-int(amplitude), int(amplitude)));
        else if (kind == 2)
            v = tones::SineAtTime(amplitude, low, t);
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

const char* const CallEnumNames[] = {"GetDevCaps", "Open",  "PrepareHeader", "AddBuffer",
                                     "Start",      "Reset", "Close"};
const char* const CodeNames[] = {"MMSYSERR_ERROR",        "MMSYSERR_BADDEVICEID", "MMSYSERR_ALLOCATED",
                                 "MMSYSERR_INVALHANDLE",  "MMSYSERR_NODRIVER",    "MMSYSERR_NOMEM",
                                 "MMSYSERR_NOTSUPPORTED", "MMSYSERR_INVALPARAM",  "WAVERR_BADFORMAT",
                                 "WAVERR_STILLPLAYING",   "WAVERR_UNPREPARED",    "999"};
const char* const KeyNames[] = {"Msg::VkDown", "Msg::VkUp", "Msg::VkF4"};
const char* const HeldNames[] = {"Everything",  "NewHandles",   "OpenHandles",
                                 "FirstHandle", "SecondHandle", "Closes"};
static_assert(std::size(CodeNames) == std::size(FailureCodes) && std::size(KeyNames) == std::size(StepKeys));

std::string SamplesText(int Samples) {
    return Samples == BufferSamples ? "BufferSamples" : std::to_string(Samples);
}

// One step a line, as its builder writes it; nested steps one level in.
void Print(std::ostream& Out, const std::vector<TStep>& Steps, int Indent) {
    const std::string in(size_t(Indent), ' ');
    for (const TStep& s : Steps) {
        Out << in << KindNames[int(s.Kind)] << "(";
        switch (s.Kind) {
        case K::Pick:
        case K::Settle:
            Out << s.A;
            break;
        case K::Type:
            Out << s.A << ", " << s.Seed << "u";
            break;
        case K::Key:
            Out << KeyNames[s.A];
            break;
        case K::Feed:
            Out << (s.A < 0 ? "EveryDevice" : std::to_string(s.A)) << ", " << SamplesText(s.B) << ", "
                << s.Seed << "u";
            break;
        case K::Fail:
            Out << "Call::" << CallEnumNames[int(FailableCalls[s.A])] << ", " << s.B << ", " << CodeNames[s.C]
                << (s.Seed != 0 ? ", FromThenOn" : "");
            break;
        case K::Hold:
            Out << "Held::" << HeldNames[s.A];
            break;
        case K::InWait:
            Out << s.A << ", ";
            break;
        default:
            break;
        }
        if (s.Kind == K::InWait || s.Kind == K::InBox) {
            Out << "{\n";
            Print(Out, s.Nested, Indent + 4);
            Out << in << "}";
        }
        Out << "),\n";
    }
}

void PrintDevice(std::ostream& Out, const FakeWaveIn::TDevice& D) {
    const std::string name = "\"" + D.Name + "\"";
    if (D.CapsResult != MMSYSERR_NOERROR)
        Out << "NoCaps(" << name << ")";
    else if (D.MaxOpens == 1)
        Out << "SingleOpen(" << name << ")";
    else if (D.RefusesFormat)
        Out << "RefusingTheFormat(" << name << ")";
    else if (D.OpenResult != MMSYSERR_NOERROR)
        Out << "OpensFailing(" << name << ", "
            << (D.OpenResult == MMSYSERR_ALLOCATED ? "MMSYSERR_ALLOCATED" : "MMSYSERR_NODRIVER") << ")";
    else
        Out << "{" << name << "}";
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
    form->sbStart->OnClick = [this, click, form](TObject* s) {
        // The button is flipped before its click: down asks for a start, up for a stop.
        RunHandler(form->sbStart->Down() ? THandlerKind::StartClick : THandlerKind::StopClick,
                   [&] { click(s); });
    };
    TNotifyEvent change = form->CbWaveInDevice->OnChange;
    form->CbWaveInDevice->OnChange = [this, change](TObject* s) {
        RunHandler(THandlerKind::Other, [&] { change(s); });
    };
    TCloseQueryEvent query = form->OnCloseQuery;
    form->OnCloseQuery = [this, query](TObject* s, bool& c) {
        RunHandler(THandlerKind::Other, [&] { query(s, c); });
    };
    FShown = FTest.Positions();
    form->ShowForm();
    Pump();
}

void TRandomizedRun::RunHandler(THandlerKind Kind, const std::function<void()>& Handler) {
    Observe();
    FFailStop = false; // a stop may come to rest in it without any message
    // A stop clicked while starts wait below it wins over them: none of them may open the device then.
    if (Kind == THandlerKind::StopClick)
        for (THandler& h : FHandlers)
            h.Stopped = true;
    FHandlers.push_back({Kind, false});
    Handler();
    FHandlers.pop_back();
    Observe();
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
    // The failures scripted so far stay: a reset or close that fails as the window goes is part of the run.
    FDestroying = true;
    FTest.App.reset();
    FTest.Form = nullptr;
    FDestroying = false;
    for (HWAVEIN h : FakeWaveIn::OpenHandles())
        if (FUnclosedAtEnd.count(h) == 0) Fail("end", "a handle left open once the window is gone");
    if (FakeWaveIn::HoldsMemory(FFormObject, FFormSize)) {
        if (FUnclosedAtEnd.empty()) Fail("end", "the device holds a buffer of the freed window");
        // A handle that would not close may go on writing into the buffers: their memory must not have been
        // handed back. Nothing made now may get it, and the device's writes must land in it (under ASan a
        // write into freed memory ends the run).
        const std::unique_ptr<char[]> later(new char[FFormSize]);
        if (FakeWaveIn::HoldsMemory(later.get(), FFormSize))
            Fail("end", "memory that the device still writes into was handed back with the window");
        const std::vector<int16_t> sound = Sound(FEpisode.Seed, BufferSamples);
        for (size_t d = 0; d < FEpisode.Devices.size(); ++d)
            FakeWaveIn::FeedSamples(UINT(d), sound.data(), sound.size());
    }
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
        if (!FHandlers.empty() && FHandlers.back().Kind == THandlerKind::StartClick &&
            FHandlers.back().Stopped)
            Fail("stop", "a start opened the device after a stop was clicked while it waited");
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
        if (FDestroying && C.Result != MMSYSERR_NOERROR)
            FUnclosedAtEnd.insert(C.Handle), ++FResult.Counts.KeptAtEnd;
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
        if (known && after != BarLevels(candidate.data()))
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
    if (FTest.Positions() != BenchTest::Expected(sound))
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

void PrintEpisode(std::ostream& Out, const TEpisode& E) {
    Out << "    {\"Name\",\n     {";
    for (size_t i = 0; i < E.Devices.size(); ++i) {
        if (i != 0) Out << ", ";
        PrintDevice(Out, E.Devices[i]);
    }
    Out << "},\n     " << E.Ending << ",\n     {\n";
    Print(Out, E.Steps, 8);
    Out << "     }},\n";
}

std::string Describe(const TEpisode& E) {
    std::ostringstream o;
    PrintEpisode(o, E);
    return o.str();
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
