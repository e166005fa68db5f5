#include "BlockLevels.h"

#include "CalcFrq.h"

int32_t BlockPeak(const int16_t* Block) {
    int32_t peak = -1;
    for (int32_t i = 0; i < BufferSamples; ++i) {
        const int32_t a = Block[i] < 0 ? -static_cast<int32_t>(Block[i]) : Block[i];
        if (a > peak) peak = a;
    }
    return peak;
}

int32_t LevelOf(double DetectorResult) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(DetectorResult)));
}

TDetectorResults BlockDetectorResultsReference(const int16_t* Block) {
    TDetectorResults r;
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        // Goertzel-style first, then the correlation, for every frequency.
        r.Goertzel[k] = CalcGoertzel(Block, DetectorSamples, DtmfFreqs[k], SampleRateHz);
        r.SinSos[k] = CalcSinCos(Block, DetectorSamples, DtmfFreqs[k], SampleRateHz);
    }
    return r;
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
