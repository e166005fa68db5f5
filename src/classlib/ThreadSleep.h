// The thread's sleep, apart from the window backend: the product links the real one, tests can link
// one that counts instead of sleeping (tests/fakes).
#pragma once

#include <cstdint>

void ThreadSleep(uint32_t Milliseconds);
