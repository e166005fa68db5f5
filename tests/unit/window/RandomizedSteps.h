// The steps of the randomized runs over the bench window, the run that plays them and checks the
// window after each, and the fixture that generates, replays and shrinks them.
#pragma once

#include "BenchFixture.h"
#include "MemoryQueue.h"
#include "MemoryWindows.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// What users and devices do. A, B, C and Seed are the step's parameters (see RunStep); Nested are the
// steps that run inside the next wait (InWait: at its A-th sleep from now) or the next warning box.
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

struct TRunResult {
    bool Failed = false;
    std::string Kind;    // which invariant: the same kind must fail while a run is shrunk
    std::string Message; // what was seen
    size_t Steps = 0;    // steps played, nested ones included
    size_t TopSteps = 0; // of them, steps of the top level
    // What the run went through, to show that it reached the cases that matter.
    struct TCounts {
        size_t Data = 0, Analysed = 0, Opens = 0, Closes = 0, Boxes = 0, NestedBoxes = 0, InWaits = 0,
               InBoxes = 0, Held = 0, LongWaits = 0, Settled = 0, Closed = 0;
        void Add(const TCounts& o) {
            Data += o.Data, Analysed += o.Analysed, Opens += o.Opens, Closes += o.Closes, Boxes += o.Boxes;
            NestedBoxes += o.NestedBoxes, InWaits += o.InWaits, InBoxes += o.InBoxes, Held += o.Held;
            LongWaits += o.LongWaits, Settled += o.Settled, Closed += o.Closed;
        }
    } Counts;
};

// The real window, with its messages watched on their way in and out.
class TWatchedForm : public TMainNoltForm {
public:
    using TMainNoltForm::TMainNoltForm;
    std::function<void(const TMessage&, bool Entering)> Watch;
    void WndProc(TMessage& Message) override {
        if (Watch) Watch(Message, true);
        TMainNoltForm::WndProc(Message);
        if (Watch) Watch(Message, false);
    }
};

class TRandomizedTest : public BenchTest {
public:
    static TEpisode Generate(uint64_t Seed, int Steps);
    TRunResult RunEpisode(const TEpisode& E);
    void Shrink(TEpisode& E, const std::string& Kind);
    // A run, as kept from a failure once found: it must pass every check.
    void ExpectPasses(const TEpisode& E);
};

// One run of an episode on a fresh window. What it knows of the window it learns from outside: the
// device's calls and their results, the messages the window handles, its boxes, its bars.
class TRandomizedRun {
public:
    TRandomizedRun(BenchTest& Test, const TEpisode& Episode) : FTest(Test), FEpisode(Episode) {}
    TRunResult Run();
    // For the checker's own test: runs after every top-level step.
    std::function<void()> FAfterStep;

private:
    struct TFrame {
        std::vector<int32_t> Before;
        DWORD Bytes = 0;
        std::vector<int16_t> Content;
        bool Stopping = false;
    };
    struct TArmedWait {
        unsigned At;
        const std::vector<TStep>* Steps;
    };
    // Which device messages are held back until the next release.
    struct THold {
        bool All = false;
        bool Closes = false;
        uintptr_t NewAfter = 0; // handles above this one
        std::set<uintptr_t> Handles;
    };

    bool ShouldAct() const;
    bool UserCanAct() const;
    void Fail(const std::string& Kind, const std::string& Detail);
    static std::vector<int32_t> Levels(const int16_t* Block);

    void Create();
    void Destroy();
    void Disarm();
    void ReleaseAll();
    void Unhook();
    void Pump();
    void ClickAndPump();
    void Settle(bool Recover, int Choice);

    void RunSteps(const std::vector<TStep>& Steps);
    void RunStep(const TStep& S);
    void AfterTopLevelStep();

    void OnCall(const FakeWaveIn::TCallRecord& C);
    bool Holds(const TMessage& M);
    void OnSleep(unsigned N);
    void OnBox(const TMemoryBox& Box);
    void OnMessage(const TMessage& M, bool Entering);
    void ResolveFrame();
    void Observe();
    void CheckDevice();

    BenchTest& FTest;
    const TEpisode& FEpisode;
    TRunResult FResult;
    const void* FFormObject = nullptr;
    size_t FFormSize = 0;

    // What the window must be doing, as far as can be told from outside.
    int FClosesAwaited = 0;      // successful closes whose close message has not been handled yet
    bool FFailStop = false;      // a failure's box was dismissed: stopping until a stop or rest
    std::set<HWAVEIN> FUnclosed; // handles whose close failed: a stop is under way until they close
    MMRESULT FLastCloseFailure = MMSYSERR_NOERROR;
    std::deque<std::string> FExpectedBoxes;
    uintptr_t FLastOpened = 0;

    // The bars as last seen, and the window's analysis copy as far as it is known.
    std::vector<int32_t> FShown;
    std::vector<int16_t> FMirror = std::vector<int16_t>(size_t(BlockSamples), 0);
    bool FMirrorKnown = true;
    std::vector<TFrame> FFrames;
    bool FFrameOpen = false;

    THold FHold;
    std::vector<TArmedWait> FArmedWaits;
    std::deque<const std::vector<TStep>*> FArmedBoxes;
    int FSinceLogsCleared = 0;
};
