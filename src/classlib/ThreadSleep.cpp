// The real sleep of the thread.
#include "ThreadSleep.h"

#ifdef _WIN32
#include <windows.h>

void ThreadSleep(uint32_t Milliseconds) {
    Sleep(Milliseconds);
}
#else
#include <chrono>
#include <thread>

void ThreadSleep(uint32_t Milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
}
#endif
