// The randomized runs over the bench window: the run that plays an episode's steps and checks the window
// after each, and the fixture that generates, replays and shrinks episodes.
#pragma once

#include "BenchFixture.h"
#include "MemoryQueue.h"
#include "MemoryWindows.h"
#include "RandomizedSteps.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct TRunResult {
    bool Failed = false;
    std::string Kind;    // which invariant: the same kind must fail while a run is shrunk
    std::string Message; // what was seen
    size_t Steps = 0;    // steps played, nested ones included
    size_t TopSteps = 0; // of them, steps of the top level
    // What the run went through, to show that it reached the cases that matter.
    struct TCounts {
        size_t Data = 0, Analysed = 0, Opens = 0, Closes = 0, Boxes = 0, NestedBoxes = 0, InWaits = 0,
               InBoxes = 0, Held = 0, LongWaits = 0, Settled = 0, Closed = 0, KeptAtEnd = 0;
        void Add(const TCounts& o) {
            Data += o.Data, Analysed += o.Analysed, Opens += o.Opens, Closes += o.Closes, Boxes += o.Boxes;
            NestedBoxes += o.NestedBoxes, InWaits += o.InWaits, InBoxes += o.InBoxes, Held += o.Held;
            LongWaits += o.LongWaits, Settled += o.Settled, Closed += o.Closed, KeptAtEnd += o.KeptAtEnd;
        }
    } Counts;
};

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

// The seed of the Episode-th run of a long run that starts from Seed.
inline uint64_t EpisodeSeed(uint64_t Seed, uint64_t Episode) {
    TRandom r(Seed ^ (Episode * 0xD1B54A32D192ED03ull));
    return r.Next();
}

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

// What a failure report shows of an episode: PrintEpisode's text.
std::string Describe(const TEpisode& E);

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
    // A handler of the window that is running (they nest inside waits and boxes): a click on Start that
    // asks for a start, one that asks for a stop, or a device change or close query.
    enum class THandlerKind { StartClick, StopClick, Other };
    struct THandler {
        THandlerKind Kind;
        bool Stopped; // a start click that a stop click came into (in its wait): it must open nothing
    };
    // Which device messages are held back until the next release.
    struct THold {
        bool All = false;
        bool Closes = false;
        uintptr_t NewAfter = 0; // handles above this one
        std::set<uintptr_t> Handles;
    };

    // Runs a handler of the window between the checks that it needs.
    void RunHandler(THandlerKind Kind, const std::function<void()>& Handler);
    bool ShouldAct() const;
    bool UserCanAct() const;
    void Fail(const std::string& Kind, const std::string& Detail);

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
    int FClosesAwaited = 0;           // successful closes whose close message has not been handled yet
    bool FFailStop = false;           // a failure's box was dismissed: stopping until a stop or rest
    std::set<HWAVEIN> FUnclosed;      // handles whose close failed: a stop is under way until they close
    bool FDestroying = false;         // the window is being freed
    std::set<HWAVEIN> FUnclosedAtEnd; // handles whose close failed as it was freed
    MMRESULT FLastCloseFailure = MMSYSERR_NOERROR;
    std::deque<std::string> FExpectedBoxes;
    std::vector<THandler> FHandlers; // innermost last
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
