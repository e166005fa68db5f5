// Long seeded random runs of what users and devices do to the bench window: clicks, picks, typing and
// close requests as queued input, buffers returned by the fake device at random moments, its messages
// held back and let go as far as winmm can delay them, failures of every wave-in call, and all of it
// also nested inside the waits and inside the warning boxes. Invariants are checked after every step;
// a failure is replayed with steps taken away until no step can go, and printed with its seed in the
// steps' builder syntax, ready to be kept in RandomizedRegressionsTest.cpp.
//
// DTMF_RANDOM_STEPS sets the number of top-level steps of the long run, DTMF_RANDOM_SEED its seed;
// DTMF_RANDOM_REPLAY plays the one run a failure names, DTMF_RANDOM_TRACE=1 prints what happens in it.
#include "RandomizedHarness.h"

#include <chrono>
#include <cstdlib>
#include <iostream>

#ifndef DTMF_RANDOM_DEFAULT_STEPS
#define DTMF_RANDOM_DEFAULT_STEPS 100000
#endif

namespace {

using namespace RandomSteps;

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
              << counts.Closed << " runs whose window closed; " << counts.KeptAtEnd
              << " handles whose close failed as the window went\n";
    EXPECT_GE(done, steps);
}

// The run itself must notice faults: a window whose bars move on their own, and a device that still
// holds a buffer, are both reported.
TEpisode OneBufferCaptured() {
    TEpisode e;
    e.Devices = {{"Line In"}};
    e.Ending = 2;
    e.Steps = {Click(), Pump(), Feed(0, BufferSamples, 5u), Pump()};
    return e;
}

TEST_F(TRandomizedTest, TheCheckerNoticesBarsThatMoveOnTheirOwn) {
    const TEpisode e = OneBufferCaptured();
    TRandomizedRun run(*this, e);
    run.FAfterStep = [this] { Form->VaskLed3->SetPosition(Form->VaskLed3->Position() + 1); };
    const TRunResult r = run.Run();
    EXPECT_TRUE(r.Failed);
    EXPECT_EQ(r.Kind, "bars");
}

} // namespace
