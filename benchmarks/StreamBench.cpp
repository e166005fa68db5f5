// The analyser as a whole process against spandsp's DTMF receiver on the same generated hour of 8 kHz
// audio (white noise with digits of 40 to 400 ms), in processor time, both measured in this run:
// x_spandsp is the analyser's time over spandsp's, at --receiver --digits and with levels at --rate
// file --block 102 --hop 102; x_realtime is how many times faster than real time the bench's own
// setting runs, on the hour at 8 kHz (converted to 48 kHz) and on ten minutes at 48 kHz. Built only
// where Debian's libspandsp-dev is installed; spandsp is a yardstick, nothing of the product uses it.
#include "BlockLevels.h"
#include "CpuTime.h"
#include "RunAnalyser.h"

#include <benchmark/benchmark.h>

#include <sndfile.h>
#include <spandsp.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double HourSeconds = 3600, TenMinutes = 600;

// Writes Seconds of digits of 40 to 400 ms with pauses of 20 to 500 ms, at -25 to -5 dBm0 a tone,
// over white noise, as 16-bit WAV at RateHz; made a second at a time.
bool WriteRecording(const std::string& Path, double Seconds, int RateHz) {
    SF_INFO info{};
    info.samplerate = RateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(Path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    std::mt19937 rng(2025);
    std::normal_distribution<double> noise(0, 300);
    std::uniform_real_distribution<double> u(0, 1);
    const long total = long(Seconds * RateHz);
    long tone = 0, pause = long(0.3 * RateHz), i = 0;
    double a = 0, w1 = 0, w2 = 0;
    std::vector<int16_t> chunk;
    bool ok = true;
    for (long at = 0; at < total && ok;) {
        chunk.clear();
        for (; at < total && chunk.size() < size_t(RateHz); ++at) {
            double v = noise(rng);
            if (tone > 0) {
                v += a * (std::sin(w1 * double(i)) + std::sin(w2 * double(i)));
                ++i;
                if (--tone == 0) pause = long((0.02 + 0.48 * u(rng)) * RateHz);
            } else if (--pause <= 0) {
                const int d = int(u(rng) * 16);
                a = 32768 * std::pow(10, (-25 + 20 * u(rng) - 3.14) / 20);
                w1 = 2 * M_PI * DtmfFreqs[d / 4] / RateHz;
                w2 = 2 * M_PI * DtmfFreqs[4 + d % 4] / RateHz;
                tone = long((0.04 + 0.36 * u(rng)) * RateHz);
                i = 0;
            }
            chunk.push_back(int16_t(std::lround(std::clamp(v, -32768.0, 32767.0))));
        }
        ok = sf_write_short(f, chunk.data(), sf_count_t(chunk.size())) == sf_count_t(chunk.size());
    }
    sf_close(f);
    return ok;
}

// The recordings as WAV files in a temporary folder, made once and removed at exit.
struct TFiles {
    std::string Dir, Hour8k, Minutes48k;
    bool Ok = false;
    TFiles() {
        char pattern[] = "/tmp/dtmfbench-stream-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        Dir = pattern;
        Hour8k = Dir + "/hour-8k.wav";
        Minutes48k = Dir + "/ten-minutes-48k.wav";
        Ok = WriteRecording(Hour8k, HourSeconds, 8000) && WriteRecording(Minutes48k, TenMinutes, 48000);
    }
    ~TFiles() {
        unlink(Hour8k.c_str());
        unlink(Minutes48k.c_str());
        if (!Dir.empty()) rmdir(Dir.c_str());
    }
};

const TFiles& Files() {
    static const TFiles files;
    return files;
}

void CountDigits(void* Count, const char*, int Len) {
    *static_cast<long*>(Count) += Len;
}

// spandsp's receiver on the hour as a program would run it: the file read in chunks, fed 20 ms at
// a time. Its processor time; Digits, what it reported.
double SpandspHour(long& Digits) {
    const double t0 = CpuSeconds();
    Digits = 0;
    SF_INFO info{};
    SNDFILE* f = sf_open(Files().Hour8k.c_str(), SFM_READ, &info);
    if (f == nullptr) return -1;
    dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, CountDigits, &Digits);
    std::vector<int16_t> chunk(8000);
    for (sf_count_t got; (got = sf_read_short(f, chunk.data(), sf_count_t(chunk.size()))) > 0;)
        for (sf_count_t at = 0; at < got; at += 160)
            dtmf_rx(rx, chunk.data() + at, int(std::min<sf_count_t>(160, got - at)));
    dtmf_rx_free(rx);
    sf_close(f);
    return CpuSeconds() - t0;
}

// The best of three, once per run: the yardstick of the ratios.
double SpandspSeconds() {
    static const double seconds = [] {
        double best = 1e9;
        long digits = 0;
        for (int i = 0; i < 3; ++i)
            best = std::min(best, SpandspHour(digits));
        return best;
    }();
    return seconds;
}

// The analyser with Options on File: the processor time of the whole process, or -1 when it could not
// be run or failed.
double AnalyserSeconds(std::vector<std::string> Options, const std::string& File) {
    Options.push_back(File);
    double seconds = -1;
    return RunAnalyser(Options, &seconds) ? seconds : -1;
}

void BM_SpandspReceiverHour(benchmark::State& state) {
    if (!Files().Ok) return state.SkipWithError("could not write the recordings");
    long digits = 0;
    for (auto _ : state)
        state.SetIterationTime(SpandspHour(digits));
    state.counters["digits"] = double(digits);
}

// Each iteration is one run of the analyser; its time is the process's processor time.
void BM_Analyser(benchmark::State& state, std::vector<std::string> Options, bool Hour, bool AgainstSpandsp) {
    if (!Files().Ok) return state.SkipWithError("could not write the recordings");
    const std::string& file = Hour ? Files().Hour8k : Files().Minutes48k;
    double total = 0;
    for (auto _ : state) {
        const double t = AnalyserSeconds(Options, file);
        if (t < 0) return state.SkipWithError("the analyser failed");
        state.SetIterationTime(t);
        total += t;
    }
    const double each = total / double(state.iterations());
    if (AgainstSpandsp)
        state.counters["x_spandsp"] = each / SpandspSeconds();
    else
        state.counters["x_realtime"] = (Hour ? HourSeconds : TenMinutes) / each;
}

} // namespace

BENCHMARK(BM_SpandspReceiverHour)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyser, receiver_digits_hour_8k, std::vector<std::string>{"--receiver", "--digits"},
                  true, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyser, levels_102_hour_8k,
                  std::vector<std::string>{"--rate", "file", "--block", "102", "--hop", "102"}, true, true)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyser, bench_setting_hour_8k, std::vector<std::string>{}, true, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Analyser, bench_setting_10min_48k, std::vector<std::string>{}, false, false)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
