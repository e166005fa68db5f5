// The detector bank at a telephone receiver's setting against the spandsp library's DTMF receiver, on
// the same generated minute of 8 kHz audio: processor time per minute of audio. Built only where
// Debian's libspandsp-dev is installed; spandsp is a yardstick here, nothing of the product uses it.
#include "BlockLevels.h"
#include "CpuTime.h"
#include "DetectorBank.h"

#include <benchmark/benchmark.h>

#include <spandsp.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double RateHz = 8000;
constexpr int32_t BlockSamples8k = 102; // 12.75 ms, no overlap: the hop is the block
constexpr int32_t MinuteSamples = 60 * 8000;

// A minute of the sixteen digits at the standard cadence (50 ms tones, 50 ms pauses) from spandsp's
// own generator, over a little white noise.
const std::vector<int16_t>& Minute() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> x(MinuteSamples);
        dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
        dtmf_tx_set_timing(tx, 50, 50);
        for (int32_t at = 0; at < MinuteSamples;) {
            const int got = dtmf_tx(tx, x.data() + at, MinuteSamples - at);
            if (got == 0) dtmf_tx_put(tx, DtmfKeyString.Text, -1);
            at += got;
        }
        dtmf_tx_free(tx);
        std::mt19937 rng(8000);
        std::normal_distribution<double> noise(0, 100);
        for (auto& s : x)
            s = int16_t(std::clamp(s + noise(rng), -32768.0, 32767.0));
        return x;
    }();
    return samples;
}

void CountDigits(void* Count, const char*, int Len) {
    *static_cast<int*>(Count) += Len;
}

// spandsp's receiver over the minute, fed 20 ms at a time as a telephony stack would. Returns the
// digits it reported.
int SpandspMinute() {
    int digits = 0;
    dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, CountDigits, &digits);
    const auto& x = Minute();
    for (int32_t at = 0; at < MinuteSamples; at += 160)
        dtmf_rx(rx, x.data() + at, std::min(160, MinuteSamples - at));
    dtmf_rx_free(rx);
    return digits;
}

// The bank over the same minute: every window's peak and both detectors' sixteen levels.
int64_t BankMinute(const TDetectorBank& Bank) {
    const auto& x = Minute();
    int64_t sum = 0;
    for (int32_t at = 0; at + BlockSamples8k <= MinuteSamples; at += BlockSamples8k) {
        const TDetectorResults r = Bank.Results(x.data() + at);
        sum += SamplesPeak(x.data() + at, BlockSamples8k);
        for (int32_t k = 0; k < DtmfFreqCount; ++k)
            sum += LevelOf(r.SinSos[k]) + LevelOf(r.Goertzel[k]);
    }
    return sum;
}

double SpandspSecondsPerMinute() {
    static const double seconds = [] {
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const double t0 = CpuSeconds();
            benchmark::DoNotOptimize(SpandspMinute());
            best = std::min(best, CpuSeconds() - t0);
        }
        return best;
    }();
    return seconds;
}

void BM_Spandsp8kMinute(benchmark::State& state) {
    int digits = 0;
    for (auto _ : state)
        digits = SpandspMinute();
    state.counters["digits"] = digits;
}

// x_spandsp: the bank's processor time per minute over spandsp's, both measured in this run.
void BM_Bank8kMinute(benchmark::State& state) {
    const TDetectorBank bank(BlockSamples8k, RateHz);
    Minute();
    const double t0 = CpuSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(BankMinute(bank));
    state.counters["x_spandsp"] =
        (CpuSeconds() - t0) / double(state.iterations()) / SpandspSecondsPerMinute();
}

BENCHMARK(BM_Spandsp8kMinute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bank8kMinute)->Unit(benchmark::kMillisecond);

} // namespace
