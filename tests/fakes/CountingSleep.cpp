/*
 * Replaces ThreadSleep with a counter so that waits return at once, and runs a test's action at
 * each sleep with the count so far.
 */
#include "CountingSleep.h"

#include "ThreadSleep.h"

namespace {
unsigned Sleeps = 0;
std::function<void(unsigned)> SleepAction;
} // namespace

void CountingSleep::Reset() {
    Sleeps = 0;
    SleepAction = nullptr;
}

unsigned CountingSleep::Count() {
    return Sleeps;
}

void CountingSleep::OnSleep(std::function<void(unsigned Count)> Action) {
    SleepAction = std::move(Action);
}

// The duration is ignored: each call only adds one to the count.
void ThreadSleep(uint32_t) {
    ++Sleeps;
    if (SleepAction) {
        // The action may replace itself.
        const auto action = SleepAction;
        action(Sleeps);
    }
}
