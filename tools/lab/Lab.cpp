/*
 * Decodes a recording into digit runs and handles the lab's shared command-line options.
 * DecodeDigits feeds the samples through a TLabStream that asks for one detector's runs, and a
 * sink keeps only the runs. ParseLabOption just records each option with its Has flag.
 * ResolveSetting then starts from the receiver or bench setting and lays the recorded values over
 * it, so explicit values win whatever their order on the line.
 */
#include "Lab.h"

#include "Stream.h"

#include <cstring>

bool DecodeDigits(const int16_t* X, size_t Count, double InputRateHz, const TLabSetting& S, TDetector D,
                  std::vector<TDigitRun>& Runs, std::string& Error) {
    Runs.clear();
    struct TCollect : TStreamSink {
        std::vector<TDigitRun>& Runs;
        explicit TCollect(std::vector<TDigitRun>& R) : Runs(R) {}
        // Per-window levels and readings are ignored; only finished runs are collected.
        void Window(long, const TWindowLevels&, const TDigitReading*) override {}
        void Run(const TDigitRun& R) override { Runs.push_back(R); }
    } collect(Runs);
    TStreamSetup setup;
    setup.Setting = S;
    setup.InputRateHz = InputRateHz;
    setup.Runs[int(D)] = true;
    TLabStream stream;
    // Open, Push and Finish must run in this order; the first to fail stops the rest and leaves
    // its message in Error.
    if (!stream.Open(setup, collect, Error) || !stream.Push(X, Count, Error) || !stream.Finish(Error)) {
        // Cleared again because the sink may already hold runs from before the failing step.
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

bool ParseLabOption(TCommandLine& Args, TLabOptions& Options, std::string& Error) {
    const char* value = nullptr;
    if (Args.Flag("--receiver")) {
        Options.Receiver = true;
        return true;
    }
    if (Args.Option("--rate", value)) {
        if (value == nullptr) {
            Error = "--rate needs a rate in Hz or 'file'";
            // True even here: the argument was this option, and the caller learns of the problem
            // from Error.
            return true;
        }
        Options.HasRate = true;
        if (std::strcmp(value, "file") == 0) {
            // RateHz 0 means the file's own rate, with no conversion.
            Options.RateHz = 0;
            return true;
        }
        double v = 0;
        // The detectors need the DTMF band below half the rate; above 1 MHz nothing is gained.
        if (!ParseNumber(value, v) || !(v >= 4000 && v <= 1e6))
            Error = std::string("--rate takes 4000 to 1000000 Hz or 'file', not '") + value + "'";
        Options.RateHz = v;
        return true;
    }
    for (const char* name : {"--block", "--hop"}) {
        if (!Args.Option(name, value)) continue;
        // The third character tells the two names apart: 'b' in "--block", 'h' in "--hop".
        const bool block = name[2] == 'b';
        (block ? Options.HasBlock : Options.HasHop) = true;
        long count = 0;
        if (value != nullptr && ParseWhole(value, 1, MaxWindowSamples, count))
            (block ? Options.Block : Options.Hop) = int32_t(count);
        else
            Error = std::string(name) + " takes a number of samples from 1 to " +
                    std::to_string(MaxWindowSamples) +
                    (value == nullptr ? std::string() : std::string(", not '") + value + "'");
        return true;
    }
    // False leaves the current argument for the caller's own options.
    return false;
}

TLabSetting ResolveSetting(const TLabOptions& Options) {
    // A Has flag set by a bad value still overrides here, so the caller has to act on Error first.
    TLabSetting s = Options.Receiver ? ReceiverSetting() : BenchSetting();
    if (Options.HasRate) s.RateHz = Options.RateHz;
    if (Options.HasBlock) s.Block = Options.Block;
    if (Options.HasHop) s.Hop = Options.Hop;
    return s;
}
