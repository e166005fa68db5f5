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

TBlockLevels BlockLevels(const int16_t* Block) {
    TBlockLevels levels;
    levels.Peak = BlockPeak(Block);
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        // Goertzel-style first, then the correlation, for every frequency.
        levels.Goertzel[k] = LevelOf(CalcGoertzel(Block, DetectorSamples, DtmfFreqs[k], SampleRateHz));
        levels.SinSos[k] = LevelOf(CalcSinCos(Block, DetectorSamples, DtmfFreqs[k], SampleRateHz));
    }
    return levels;
}
