// The two detectors at one setting: N samples a call at a rate of Fs, for the eight DTMF frequencies.
// The bench uses N = 8191 at 48000 Hz (BlockLevels); the analyser's windows use any N and rate.
#pragma once

#include "BlockLevels.h"

#include <cstdint>

class TDetectorBank {
public:
    // The caller passes N >= 1 and Fs > 0. Whatever the fast path needs is made here, once.
    TDetectorBank(int32_t N, double Fs);

    int32_t Samples() const { return FN; }
    double RateHz() const { return FFs; }

    // Both detectors for the eight frequencies over X[0] .. X[N-1]. Allocates nothing. The
    // Goertzel-style results are bit for bit CalcGoertzel's; the correlation's levels (LevelOf) are
    // CalcSinCos's.
    TDetectorResults Results(const int16_t* X) const;

private:
    int32_t FN;
    double FFs;
};

// The same results from sixteen calls of CalcGoertzel and CalcSinCos: the reference.
TDetectorResults DetectorResultsReference(const int16_t* X, int32_t N, double Fs);
