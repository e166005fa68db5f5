// Processor time, not wall time: the machines these run on are shared, and the ratios the benchmarks
// report compare measurements made at different moments.
#pragma once

#include <time.h>

inline double CpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
