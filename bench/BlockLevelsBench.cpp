// Time of the levels of one sample block (the peak and sixteen detector calls), per path.
#include "BlockLevels.h"
#include "CalcFrq.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Digit "5" (770 Hz + 1336 Hz) at about -9 dBFS with a little noise: what the bench sees.
std::vector<int16_t> DtmfBlock() {
    std::vector<int16_t> block(BlockSamples);
    uint32_t seed = 2024;
    const double pi = 3.14159265358979323846;
    for (int32_t i = 0; i < BlockSamples; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (int32_t(seed >> 16) - 32768) / 64.0;
        const double v = 5800 * std::sin(2 * pi * 770 * i / SampleRateHz) +
                         5800 * std::sin(2 * pi * 1336 * i / SampleRateHz + 0.7) + noise;
        block[size_t(i)] = int16_t(std::lround(v));
    }
    return block;
}

template <double (*SinCos)(const int16_t*, int32_t, double, double)>
TBlockLevels LevelsWith(const int16_t* block) {
    TBlockLevels levels;
    levels.Peak = BlockPeak(block);
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        levels.Goertzel[k] = LevelOf(CalcGoertzel(block, DetectorSamples, DtmfFreqs[k], SampleRateHz));
        levels.SinSos[k] = LevelOf(SinCos(block, DetectorSamples, DtmfFreqs[k], SampleRateHz));
    }
    return levels;
}

// What the bench and the analyser run.
void BM_BlockLevels_fast(benchmark::State& state) {
    const auto block = DtmfBlock();
    for (auto _ : state)
        benchmark::DoNotOptimize(BlockLevels(block.data()));
}

// The straightforward path: sixteen detector calls, fsincos for every sample.
void BM_BlockLevels_fsincos(benchmark::State& state) {
    const auto block = DtmfBlock();
    for (auto _ : state)
        benchmark::DoNotOptimize(BlockLevelsReference(block.data()));
}

// The same with the C library's sinl/cosl.
void BM_BlockLevels_libm(benchmark::State& state) {
    const auto block = DtmfBlock();
    for (auto _ : state)
        benchmark::DoNotOptimize(LevelsWith<CalcSinCosLibm>(block.data()));
}

BENCHMARK(BM_BlockLevels_fast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockLevels_fsincos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockLevels_libm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
