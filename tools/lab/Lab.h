// The detector lab: both detectors over windows of any block length, hop and rate, and the digit
// decisions a receiver would make from them. Shared by the analyser and the conformance tool; the
// bench itself does not use it. This header is what the tools use: the pieces below, the decoding of
// a whole recording and the lab's command-line options.
#pragma once

#include "CommandLine.h"
#include "Decisions.h"
#include "Settings.h"
#include "WindowLevels.h"
#include "Windower.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The digit runs that detector D reads in Count mono 16-bit samples at InputRateHz, at setting S
// (converted to S.RateHz first when that is not 0 and differs). Errors (a rate the converter refuses,
// a block or hop that does not fit) come back as false with a one-line message.
bool DecodeDigits(const int16_t* X, size_t Count, double InputRateHz, const TLabSetting& S, TDetector D,
                  std::vector<TDigitRun>& Runs, std::string& Error);

// The lab's shared options, so that both tools accept them alike.
struct TLabOptions {
    bool Receiver = false;
    bool HasRate = false, HasBlock = false, HasHop = false;
    double RateHz = 0; // 0 = the file's own rate
    int32_t Block = 0, Hop = 0;
};

// --rate HZ|file, --block N, --hop N, --receiver (explicit --rate/--block/--hop win over --receiver
// whatever the order). Returns true when the current argument of Args was one of them (taking a
// separate value with it); sets Error on a bad value.
bool ParseLabOption(TCommandLine& Args, TLabOptions& Options, std::string& Error);
TLabSetting ResolveSetting(const TLabOptions& Options); // defaults, then --receiver, then explicit ones

// The options' lines for a --help text.
extern const char* const LabOptionsHelp;
