// Time of the levels of one sample block (the peak and sixteen detector calls), per path, and of the
// detector bank at the settings people study, per sample and frequency.
#include "BlockLevels.h"
#include "CalcFrq.h"
#include "CpuTime.h"
#include "DetectorBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Digit "5" (770 Hz + 1336 Hz) at about -9 dBFS with a little noise: what the bench sees.
std::vector<int16_t> DtmfBlock(int32_t N = BlockSamples, double Fs = SampleRateHz) {
    std::vector<int16_t> block(static_cast<size_t>(N));
    uint32_t seed = 2024;
    const double pi = 3.14159265358979323846;
    for (int32_t i = 0; i < N; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (int32_t(seed >> 16) - 32768) / 64.0;
        const double v =
            5800 * std::sin(2 * pi * 770 * i / Fs) + 5800 * std::sin(2 * pi * 1336 * i / Fs + 0.7) + noise;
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

// Processor seconds of one block by the libm reference, the best of five: the yardstick of the fast
// path's ratio, taken in the same run.
double LibmSecondsPerBlock() {
    static const double seconds = [] {
        const auto block = DtmfBlock();
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const double t0 = CpuSeconds();
            benchmark::DoNotOptimize(LevelsWith<CalcSinCosLibm>(block.data()));
            best = std::min(best, CpuSeconds() - t0);
        }
        return best;
    }();
    return seconds;
}

// What the bench and the analyser run. x_libm is its processor time over the libm reference's.
void BM_BlockLevels_fast(benchmark::State& state) {
    const auto block = DtmfBlock();
    benchmark::DoNotOptimize(BlockLevels(block.data())); // the bank is made at the first block
    const double t0 = CpuSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(BlockLevels(block.data()));
    state.counters["x_libm"] = (CpuSeconds() - t0) / double(state.iterations()) / LibmSecondsPerBlock();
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

// The bank at one setting (block length, rate): time per block, and per_step, the time of one sample
// through one detector at one frequency (sixteen per sample).
void BM_Bank(benchmark::State& state) {
    const auto n = int32_t(state.range(0));
    const auto fs = double(state.range(1));
    const TDetectorBank bank(n, fs);
    const auto x = DtmfBlock(n, fs);
    for (auto _ : state)
        benchmark::DoNotOptimize(bank.Results(x.data()));
    state.counters["per_step"] =
        benchmark::Counter(double(state.iterations()) * 2 * DtmfFreqCount * n,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(n) + " samples at " + std::to_string(int(fs)) + " Hz");
}

// Making a bank: what an analyser pays once per run.
void BM_BankMaking(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TDetectorBank(int32_t(state.range(0)), double(state.range(1))));
}

BENCHMARK(BM_BlockLevels_fast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockLevels_fsincos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockLevels_libm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bank)
    ->Unit(benchmark::kMicrosecond)
    ->Args({102, 8000})
    ->Args({205, 8000})
    ->Args({410, 16000})
    ->Args({441, 44100})
    ->Args({960, 48000})
    ->Args({8191, 48000})
    ->Args({20011, 8000});
BENCHMARK(BM_BankMaking)->Unit(benchmark::kMillisecond)->Args({102, 8000})->Args({8191, 48000});

} // namespace

BENCHMARK_MAIN();
