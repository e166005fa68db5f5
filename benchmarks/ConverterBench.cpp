// What an 8 kHz recording costs: converting a minute of it to 48 kHz with each converter that was
// measured for the analyser, against analysing a minute at 48 kHz; and how far each converter's
// levels lie from those of the same signal made directly at 48 kHz and from the best converter's.
#include "AudioReader.h"
#include "BlockLevels.h"
#include "CpuTime.h"
#include "RateConverter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int MinuteBuffers = 352; // 60 s at 48 kHz in buffers of 8192, the last one short

// A signal made of sines only, so it can be sampled at any rate: the 48 kHz sampling is what a
// perfect converter would make of the 8 kHz one.
struct TSines {
    std::vector<double> Freq, Amp, Phase, Start, Stop; // seconds
};

std::vector<int16_t> Sample(const TSines& s, double rate, double seconds) {
    std::vector<double> x(size_t(seconds * rate));
    for (size_t k = 0; k < s.Freq.size(); ++k) {
        const size_t a = size_t(std::ceil(s.Start[k] * rate)),
                     b = std::min(x.size(), size_t(s.Stop[k] * rate));
        const double w = 2 * Pi * s.Freq[k] / rate;
        for (size_t i = a; i < b; ++i) {
            // Tones switch on and off with a raised-cosine 5 ms edge in continuous time, so the
            // signal stays band-limited and is the same signal at every rate.
            const double t = double(i) / rate;
            const double e = std::min({1.0, (t - s.Start[k]) / 0.005, (s.Stop[k] - t) / 0.005});
            const double g = e < 1 ? 0.5 - 0.5 * std::cos(Pi * std::max(e, 0.0)) : 1;
            x[i] += g * s.Amp[k] * std::sin(w * double(i) + s.Phase[k]);
        }
    }
    std::vector<int16_t> samples(x.size());
    std::transform(x.begin(), x.end(), samples.begin(), ToSample);
    return samples;
}

// The set of recordings: a digit sequence over band-limited noise, a row of single tones walking
// through the telephone band, and band-limited noise alone.
std::vector<TSines> Recordings() {
    std::mt19937 rng(8000);
    std::uniform_real_distribution<double> u(0, 1);
    auto noise = [&](TSines& s, double amp) {
        for (int k = 0; k < 120; ++k) {
            s.Freq.push_back(300 + u(rng) * 3100);
            s.Amp.push_back(amp * u(rng));
            s.Phase.push_back(u(rng) * 2 * Pi);
            s.Start.push_back(0);
            s.Stop.push_back(60);
        }
    };
    std::vector<TSines> set(3);
    for (int d = 0; d < 150; ++d) {
        for (double f : {DtmfFreqs[d % 4], DtmfFreqs[4 + (d / 4) % 4]}) {
            set[0].Freq.push_back(f * (1 + (u(rng) - 0.5) * 0.004));
            set[0].Amp.push_back(3000 + u(rng) * 6000);
            set[0].Phase.push_back(u(rng) * 2 * Pi);
            set[0].Start.push_back(d * 0.4);
            set[0].Stop.push_back(d * 0.4 + 0.2 + u(rng) * 0.15);
        }
    }
    noise(set[0], 60);
    for (int k = 0; k < 120; ++k) {
        set[1].Freq.push_back(300 + k * 26);
        set[1].Amp.push_back(12000);
        set[1].Phase.push_back(0);
        set[1].Start.push_back(k * 0.5);
        set[1].Stop.push_back(k * 0.5 + 0.45);
    }
    noise(set[2], 400);
    return set;
}

const std::vector<TSines>& RecordingSet() {
    static const std::vector<TSines> set = Recordings();
    return set;
}

// Converts 8 kHz samples to 48 kHz as the analyser does: in chunks of 4096, rounded to 16 bits.
std::vector<int16_t> Convert(TConverterKind kind, const std::vector<int16_t>& in) {
    std::string error;
    auto conv = TRateConverter::Create(kind, 8000, 48000, error);
    if (conv == nullptr) std::abort();
    std::vector<int16_t> out;
    out.reserve(in.size() * 6 + 256);
    std::vector<float> chunk(4096), made(4096 * 6 + 64);
    for (size_t pos = 0;;) {
        const long n = long(std::min<size_t>(chunk.size(), in.size() - pos));
        std::copy(in.begin() + long(pos), in.begin() + long(pos) + n, chunk.begin());
        pos += size_t(n);
        const bool end = pos == in.size();
        for (long at = 0;;) {
            long used = 0;
            const long got =
                conv->Process(chunk.data() + at, n - at, used, made.data(), long(made.size()), end, error);
            if (got < 0) std::abort();
            at += used;
            for (long i = 0; i < got; ++i)
                out.push_back(ToSample(made[size_t(i)]));
            if (at == n && (!end || got == 0)) break;
        }
        if (end) break;
    }
    return out;
}

struct TAnalysis {
    std::vector<TBlockLevels> Levels;
    std::vector<TDetectorResults> Results;
};

TAnalysis Analyse(const std::vector<int16_t>& x, bool results = false) {
    TAnalysis a;
    std::vector<int16_t> block(BlockSamples, 0);
    for (size_t start = 0; start < x.size(); start += BufferSamples) {
        const size_t n = std::min<size_t>(BufferSamples, x.size() - start);
        std::copy(x.begin() + long(start), x.begin() + long(start + n), block.begin());
        a.Levels.push_back(BlockLevels(block.data()));
        if (results) a.Results.push_back(BlockDetectorResults(block.data()));
    }
    return a;
}

// How far one analysis lies from another, over both detectors.
struct TDiff {
    int Levels = 0; // the largest difference of a printed level
    int Peak = 0;   // the largest difference of a buffer's peak
    double Db = 0;  // the largest difference of a detector result of 100 or more, in dB
};

TDiff Compare(const TAnalysis& a, const TAnalysis& b, TDiff d = {}) {
    for (size_t r = 0; r < std::min(a.Levels.size(), b.Levels.size()); ++r) {
        d.Peak = std::max(d.Peak, std::abs(a.Levels[r].Peak - b.Levels[r].Peak));
        for (int k = 0; k < DtmfFreqCount; ++k) {
            d.Levels = std::max({d.Levels, std::abs(a.Levels[r].SinSos[k] - b.Levels[r].SinSos[k]),
                                 std::abs(a.Levels[r].Goertzel[k] - b.Levels[r].Goertzel[k])});
            for (auto [x, y] : {std::pair{a.Results[r].SinSos[k], b.Results[r].SinSos[k]},
                                {a.Results[r].Goertzel[k], b.Results[r].Goertzel[k]}})
                if (std::max(x, y) >= 100) d.Db = std::max(d.Db, std::abs(20 * std::log10(x / y)));
        }
    }
    return d;
}

// Seconds to analyse one minute at 48 kHz, the yardstick of the conversion: the best of five.
double AnalysisSecondsPerMinute() {
    static const double seconds = [] {
        const auto x = Sample(RecordingSet()[0], 48000, 60);
        double best = 1e9;
        for (int i = 0; i < 5; ++i) {
            const double t0 = CpuSeconds();
            benchmark::DoNotOptimize(Analyse(x));
            best = std::min(best, CpuSeconds() - t0);
        }
        return best;
    }();
    return seconds;
}

void BM_AnalyseMinute48k(benchmark::State& state) {
    const auto x = Sample(RecordingSet()[0], 48000, 60);
    for (auto _ : state)
        benchmark::DoNotOptimize(Analyse(x));
}

void BM_Convert8kMinute(benchmark::State& state) {
    const auto kind = TConverterKind(state.range(0));
    const auto& set = RecordingSet();
    const auto in = Sample(set[0], 8000, 60);
    const double t0 = CpuSeconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(Convert(kind, in));
    const double seconds = CpuSeconds() - t0;
    state.SetLabel(std::string(ConverterName(kind)) + (kind == AnalyserConverter ? " (the analyser's)" : ""));
    // A converted minute as a share of analysing a minute: the goal is at most 1.
    state.counters["x_analysis"] = seconds / double(state.iterations()) / AnalysisSecondsPerMinute();
    if (std::getenv("DTMF_BENCH_LEVELS") == nullptr) return;
    // How the levels move, once per converter: against the same signals made at 48 kHz, and against
    // the best converter.
    static std::map<int, std::pair<TDiff, TDiff>> diffs;
    if (diffs.count(int(kind)) == 0) {
        TDiff ideal, best;
        for (const auto& s : set) {
            const auto x8 = Sample(s, 8000, 60);
            const auto mine = Analyse(Convert(kind, x8), true);
            ideal = Compare(mine, Analyse(Sample(s, 48000, 60), true), ideal);
            best = Compare(mine, Analyse(Convert(TConverterKind::SrcBest, x8), true), best);
        }
        diffs[int(kind)] = {ideal, best};
    }
    state.counters["levels_vs_48k"] = diffs[int(kind)].first.Levels;
    state.counters["dB_vs_48k"] = diffs[int(kind)].first.Db;
    state.counters["levels_vs_best"] = diffs[int(kind)].second.Levels;
    state.counters["dB_vs_best"] = diffs[int(kind)].second.Db;
    state.counters["peak_vs_48k"] = diffs[int(kind)].first.Peak;
    state.counters["peak_vs_best"] = diffs[int(kind)].second.Peak;
}

BENCHMARK(BM_AnalyseMinute48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert8kMinute)
    ->Unit(benchmark::kMillisecond)
    ->DenseRange(int(TConverterKind::SoxrQuick), int(TConverterKind::SrcBest));

} // namespace
