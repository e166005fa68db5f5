/*
 * A block becomes its peak and sixteen detector levels by two routes, the bank's fast path and the
 * direct reference. Both go through LevelsOf, so they differ only in where the detector results
 * come from.
 */
#include "BlockLevels.h"

#include "CalcFrq.h"
#include "DetectorBank.h"

int32_t SamplesPeak(const int16_t* X, int32_t Count) {
    int32_t peak = -1;
    for (int32_t i = 0; i < Count; ++i) {
        // The value is negated as a 32-bit integer, since 32768 does not fit an int16_t.
        const int32_t a = X[i] < 0 ? -static_cast<int32_t>(X[i]) : X[i];
        if (a > peak) peak = a;
    }
    return peak;
}

int32_t BlockPeak(const int16_t* Block) {
    return SamplesPeak(Block, BufferSamples);
}

int32_t LevelOf(double DetectorResult) {
    // The 64-bit cast truncates toward zero, so 5.9 gives 5; the 32-bit cast then keeps only the
    // low bits, so 4294967299.5 gives 3.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(DetectorResult)));
}

TDetectorResults BlockDetectorResultsReference(const int16_t* Block) {
    return DetectorResultsReference(Block, DetectorSamples, SampleRateHz);
}

TDetectorResults BlockDetectorResults(const int16_t* Block) {
    // Made at the first block, kept for the program's life: nothing is allocated per block.
    static const TDetectorBank bank(DetectorSamples, SampleRateHz);
    return bank.Results(Block);
}

namespace {
TBlockLevels LevelsOf(const int16_t* Block, const TDetectorResults& R) {
    TBlockLevels levels;
    levels.Peak = BlockPeak(Block);
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        levels.SinSos[k] = LevelOf(R.SinSos[k]);
        levels.Goertzel[k] = LevelOf(R.Goertzel[k]);
    }
    return levels;
}
} // namespace

TBlockLevels BlockLevelsReference(const int16_t* Block) {
    return LevelsOf(Block, BlockDetectorResultsReference(Block));
}

TBlockLevels BlockLevels(const int16_t* Block) {
    return LevelsOf(Block, BlockDetectorResults(Block));
}
