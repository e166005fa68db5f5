#include "Lab.h"

#include "Stream.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

TLabSetting BenchSetting() {
    TLabSetting s;
    // Chosen by measurement on generated digits and speech (tools/lab/measure, figures in
    // docs/decision-rule.md): two buffers to start, three to end, so that the Goertzel-style detector's
    // weak buffers in a steady tone do not split it.
    s.Rule = {6.0, -20.0, 20.0, 0.2, 16, 0, 2, 3, 0};
    return s;
}

TLabSetting ReceiverSetting() {
    TLabSetting s;
    s.RateHz = 8000;
    // 18 ms windows every 9 ms: three whole windows in a 40 ms tone, and a tone 1.5 % off still
    // within 3 dB at 1633 Hz. Rule chosen by measurement, as the bench's. A high tone off its detector
    // reads as the high group far below the low one, so the twist stops at 13 dB below: enough for a
    // tone 1.5 % off with the high group 8 dB down, and no neighbouring key from a tone 4 % off.
    s.Block = 144;
    s.Hop = 72;
    s.Rule = {7.0, -13.0, 8.0, 0.3, 16, 0.7, 2, 3, 0.03};
    // Against tones off their frequency: each tone's magnitude at its frequency must beat the
    // magnitudes at 5 % either side, so that a tone from 2.5 % off, nearer a guard, is not read;
    // the correlation's level cannot tell, as it swings 3 dB with the tone's phase and at 144
    // samples a low tone 3.5 % off is only 3 to 6 dB down. Against speech: the two tones, each
    // measured at the strongest of its frequency and 1.5 % either side, must carry 80 % of the
    // block's energy on the K windows that start a run, and 68 % on a window that keeps one going.
    // A voice whose harmonics pass the margins and the twist spreads more of it over its other
    // harmonics (the corpus's speech gave 2 digits with a start from 0.71 down); a tone read over
    // a short gap or the edge of a pause has part of its window silent (a 10 ms gap split tones
    // with 0.73 in a run, and 20 ms pauses no longer separated digits with 0.64). With one share
    // for both only 0.72 held both; apart, a start from 0.72 to 0.90 and a run's share from 0.66
    // to 0.72 each read every receiver case and no speech. The start in the middle costs the noise
    // below 6 dB SNR (every digit read down to 5 dB, not 3).
    s.Rule.GuardOffset = 0.05;
    s.Rule.MinGuardDb = 0;
    s.Rule.BandOffset = 0.015;
    s.Rule.MinToneEnergyShare = 0.80;
    s.Rule.MinToneEnergyShareInRun = 0.68;
    return s;
}

bool IsBenchWindowing(const TLabSetting& S) {
    return S.RateHz == SampleRateHz && S.Block == DetectorSamples && S.Hop == BufferSamples;
}

std::string SettingError(const TLabSetting& S) {
    const std::string most = std::to_string(MaxWindowSamples);
    if (S.Block < 1 || S.Block > MaxWindowSamples) return "--block takes 1 to " + most + " samples";
    if (S.Hop < 1 || S.Hop > MaxWindowSamples) return "--hop takes 1 to " + most + " samples";
    if (!(S.RateHz == 0 || (S.RateHz > 0 && std::isfinite(S.RateHz))))
        return "--rate takes a rate in Hz or 'file'";
    return {};
}

bool DecodeDigits(const int16_t* X, size_t Count, double InputRateHz, const TLabSetting& S, TDetector D,
                  std::vector<TDigitRun>& Runs, std::string& Error) {
    Runs.clear();
    struct TCollect : TStreamSink {
        std::vector<TDigitRun>& Runs;
        explicit TCollect(std::vector<TDigitRun>& R) : Runs(R) {}
        void Window(long, const TWindowLevels&, const TDigitReading*) override {}
        void Run(const TDigitRun& R) override { Runs.push_back(R); }
    } collect(Runs);
    TStreamSetup setup;
    setup.Setting = S;
    setup.InputRateHz = InputRateHz;
    setup.Runs[int(D)] = true;
    TLabStream stream;
    if (!stream.Open(setup, collect, Error) || !stream.Push(X, Count, Error) || !stream.Finish(Error)) {
        Runs.clear();
        return false;
    }
    return true;
}

const char* const LabOptionsHelp =
    "  --rate HZ|file    run the detectors at HZ (default 48000), converting the file to it;\n"
    "                    'file' keeps the file's own rate, with no conversion\n"
    "  --block N         samples each detector call reads (default 8191)\n"
    "  --hop N           samples from one window's start to the next (default 8192)\n"
    "  --receiver        the telephone receiver's setting: 8000 Hz, block 144, hop 72, and its\n"
    "                    decision rule (explicit --rate, --block and --hop win over it)\n";

namespace {

// Whether Argv[I] is option Name, as "--name value" or "--name=value"; Value stays null when the
// value is missing.
bool OptionValue(const char* Name, int& I, int Argc, char** Argv, const char*& Value) {
    const size_t n = std::strlen(Name);
    const char* arg = Argv[I];
    if (std::strcmp(arg, Name) == 0) {
        if (I + 1 < Argc) Value = Argv[++I];
        return true;
    }
    if (std::strncmp(arg, Name, n) == 0 && arg[n] == '=') {
        Value = arg + n + 1;
        return true;
    }
    return false;
}

bool ParseCount(const char* Text, int32_t& Out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(Text, &end, 10);
    if (*Text == '\0' || *end != '\0' || errno != 0 || v < 1 || v > MaxWindowSamples) return false;
    Out = int32_t(v);
    return true;
}

} // namespace

bool ParseLabOption(int& I, int Argc, char** Argv, TLabOptions& Options, std::string& Error) {
    const char* value = nullptr;
    if (std::strcmp(Argv[I], "--receiver") == 0) {
        Options.Receiver = true;
        return true;
    }
    if (OptionValue("--rate", I, Argc, Argv, value)) {
        if (value == nullptr) {
            Error = "--rate needs a rate in Hz or 'file'";
            return true;
        }
        Options.HasRate = true;
        if (std::strcmp(value, "file") == 0) {
            Options.RateHz = 0;
            return true;
        }
        char* end = nullptr;
        errno = 0;
        const double v = std::strtod(value, &end);
        // The detectors need the DTMF band below half the rate; above 1 MHz nothing is gained.
        if (*value == '\0' || *end != '\0' || errno != 0 || !(v >= 4000 && v <= 1e6))
            Error = std::string("--rate takes 4000 to 1000000 Hz or 'file', not '") + value + "'";
        Options.RateHz = v;
        return true;
    }
    for (const char* name : {"--block", "--hop"}) {
        if (!OptionValue(name, I, Argc, Argv, value)) continue;
        const bool block = name[2] == 'b';
        int32_t& target = block ? Options.Block : Options.Hop;
        (block ? Options.HasBlock : Options.HasHop) = true;
        if (value == nullptr || !ParseCount(value, target))
            Error = std::string(name) + " takes a number of samples from 1 to " +
                    std::to_string(MaxWindowSamples) +
                    (value == nullptr ? std::string() : std::string(", not '") + value + "'");
        return true;
    }
    return false;
}

TLabSetting ResolveSetting(const TLabOptions& Options) {
    TLabSetting s = Options.Receiver ? ReceiverSetting() : BenchSetting();
    if (Options.HasRate) s.RateHz = Options.RateHz;
    if (Options.HasBlock) s.Block = Options.Block;
    if (Options.HasHop) s.Hop = Options.Hop;
    return s;
}
