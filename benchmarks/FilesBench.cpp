// Many files on all cores: the analyser run on a set of generated recordings with one job and with one
// job a processor, in wall time (what a person waits for), reported as files per second and their ratio.
#include "BlockLevels.h"
#include "RunAnalyser.h"

#include <benchmark/benchmark.h>

#include <sndfile.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int FileCount = 16;
constexpr double FileSeconds = 20;
constexpr double FileRateHz = 8000;

// A temporary folder of FileCount telephone-rate recordings, digits in noise, made once and removed at
// exit.
struct TCorpus {
    std::string Dir;
    std::vector<std::string> Paths;

    TCorpus() {
        char pattern[] = "/tmp/dtmfbench-files-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        Dir = pattern;
        std::mt19937 random(1);
        std::normal_distribution<double> noise(0, 300);
        std::vector<int16_t> x(size_t(FileSeconds * FileRateHz));
        for (int f = 0; f < FileCount; ++f) {
            for (size_t i = 0; i < x.size(); ++i) {
                const double t = double(i) / FileRateHz;
                const int digit = int(t / 0.2) % 16; // 100 ms on, 100 ms off
                double v = noise(random);
                if (std::fmod(t, 0.2) < 0.1)
                    v += 8000 * (std::sin(2 * M_PI * DtmfFreqs[digit / 4] * t) +
                                 std::sin(2 * M_PI * DtmfFreqs[4 + digit % 4] * t));
                x[i] = int16_t(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v))));
            }
            const std::string path = Dir + "/digits-" + std::to_string(f) + ".wav";
            SF_INFO info{};
            info.samplerate = int(FileRateHz);
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
            if (file == nullptr) continue;
            sf_write_short(file, x.data(), sf_count_t(x.size()));
            sf_close(file);
            Paths.push_back(path);
        }
    }
    ~TCorpus() {
        for (const std::string& p : Paths)
            unlink(p.c_str());
        if (!Dir.empty()) rmdir(Dir.c_str());
    }
};

const TCorpus& Corpus() {
    static const TCorpus corpus;
    return corpus;
}

// Runs the analyser with Options on every file of the corpus.
bool RunOnCorpus(const std::vector<std::string>& Options) {
    std::vector<std::string> args = Options;
    args.insert(args.end(), Corpus().Paths.begin(), Corpus().Paths.end());
    return RunAnalyser(args);
}

double WallSeconds(const std::vector<std::string>& Options, bool& Ok) {
    const auto t0 = std::chrono::steady_clock::now();
    Ok = RunOnCorpus(Options) && Ok;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each iteration runs the whole corpus with -j 1 and with -j N (N = processors), in turn, so that both
// see the same machine; the iteration's time is the -j N run.
void BM_ManyFiles(benchmark::State& state, std::vector<std::string> Options) {
    if (Corpus().Paths.size() != size_t(FileCount)) {
        state.SkipWithError("could not write the corpus");
        return;
    }
    const unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    double one = 0, many = 0;
    bool ok = true;
    for (auto _ : state) {
        std::vector<std::string> single = Options, all = Options;
        single.insert(single.begin(), {"-j", "1"});
        all.insert(all.begin(), {"-j", std::to_string(jobs)});
        one += WallSeconds(single, ok);
        const double t = WallSeconds(all, ok);
        many += t;
        state.SetIterationTime(t);
    }
    if (!ok) {
        state.SkipWithError("the analyser failed");
        return;
    }
    const double n = double(state.iterations());
    state.counters["jobs"] = jobs;
    state.counters["files_per_s_j1"] = FileCount * n / one;
    state.counters["files_per_s_jN"] = FileCount * n / many;
    state.counters["x_j1"] = many / one; // -j N's time over -j 1's
}

} // namespace

// The bench's own windows (each file converted to 48 kHz) and the receiver's (8 kHz, short blocks).
BENCHMARK_CAPTURE(BM_ManyFiles, bench_setting, std::vector<std::string>{})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ManyFiles, receiver_digits, std::vector<std::string>{"--receiver", "--digits"})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
