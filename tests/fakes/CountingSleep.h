// A sleep that counts instead of sleeping, for tests that run waits of thousands of 1 ms iterations.
// A test binary links dtmf_countingsleep instead of dtmf_threadsleep.
#pragma once

#include <functional>

namespace CountingSleep {
// Back to no sleeps counted and no action.
void Reset();
unsigned Count();
// Runs at every sleep, with the count including this one: where a test acts inside a wait.
void OnSleep(std::function<void(unsigned Count)> Action);
} // namespace CountingSleep
