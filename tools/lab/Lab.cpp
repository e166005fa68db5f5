#include "Lab.h"

#include "Stream.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

TLabSetting BenchSetting() {
    TLabSetting s;
    // Chosen by measurement on generated digits and speech (tools/lab/measure, figures in the README):
    // two buffers to start, three to end, so that the Goertzel-style detector's weak buffers in a
    // steady tone do not split it.
    TDigitRule& r = s.Rule;
    r.MinMarginDb = 6;
    r.MinTwistDb = -20;
    r.MaxTwistDb = 20;
    r.MinShare = 0.2;
    r.MinToneLevel = 16;
    r.StartWindows = 2;
    r.EndWindows = 3;
    return s;
}

TLabSetting ReceiverSetting() {
    TLabSetting s;
    s.RateHz = 8000;
    // 18 ms windows every 9 ms: three whole windows in a 40 ms tone. Every threshold below was
    // chosen on the tuning half of the lab's corpus and checked on its held-out half and on the
    // scorecard; why each, its neighbours and their history: docs/decision-rule.md.
    s.Block = 144;
    s.Hop = 72;
    TDigitRule& r = s.Rule;
    // The twist stops at 13 dB below, so that a high tone off its detector gives no neighbouring
    // key; inside a run a codec may drop or raise one tone for a while.
    r.MinMarginDb = 4;
    r.MinTwistDb = -13;
    r.MaxTwistDb = 8;
    r.MinTwistDbInRun = -22;
    r.MaxTwistDbInRun = 13;
    r.MinToneLevel = 30; // nothing from -55 dBm0 down, every digit from -50 up
    // Nothing from a 23 ms tone; a 27 ms run counts the half windows beside it that hold its tones.
    r.StartWindows = 2;
    r.EndWindows = 3;
    r.MinDurationS = 0.03;
    r.EdgeWithinDb = 4;
    // Guards 5 % either side: a tone from 2.5 % off, nearer a guard, is not read.
    r.GuardOffset = 0.05;
    r.MinGuardDb = 0;
    r.BandOffset = 0.015;
    // Against speech, through a dial tone: the tones' shares of their bands and of the block less
    // the dial tones' lines and the noise floor.
    r.Near.LowHz = 620;
    r.Near.SplitHz = 1075;
    r.Near.HighHz = 1800;
    r.MinNearShare = 0.50;
    r.MinNearShareInRun = 0.40;
    r.MinNotchedShare = 0.78;
    r.MinNotchedShareInRun = 0.70;
    r.NoiseFloorS = 1;
    r.NoiseFloorDb = 1;
    // Under speech: a pair clear in its bands, and a streak of windows keeping a digit.
    r.ClearMarginDb = 10;
    r.ClearGuardDb = 5;
    r.ClearNearShare = 0.9;
    r.ClearNotchedShare = 0.5;
    r.StreakWindows = 4;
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
