// Runs a subject over the sweeps: makes each signal, writes it as a WAV file when the subject needs
// one, and judges each sweep from what the subject read.
#pragma once

#include "Subject.h"
#include "Verdicts.h"

#include <string>
#include <vector>

// One 8000 Hz 16-bit mono WAV file. False with a reason.
bool WriteWav(const std::string& Path, const std::vector<int16_t>& Samples, std::string& Error);

// What is kept of a sweep once it has run: its verdicts and what the picture draws; the signals go
// as soon as they are judged.
struct TSweepResult {
    TSweep Sweep;
    std::vector<TVerdict> Verdicts;
    std::vector<TResponse> Responses;
};

struct TRunOptions {
    TPlan Plan;
    std::vector<TSweep> Sweeps; // in this order
    std::vector<TCase> TalkOff; // the talk-off sweep's audio
    std::string TalkOffMissing; // why there is none, for the report
    bool Progress = false;      // a progress line on standard error
};

// False with a reason when the subject could not be started at all, or a signal file could not be
// written; the sweeps run so far are then in Results. Any other failure of the subject fails the
// sweep it happened in, whose remaining signals are skipped.
bool RunScorecard(TSubject& Subject, const TRunOptions& Options, std::vector<TSweepResult>& Results,
                  std::string& Error);

// Removes the folder of signal files if one is open (for a signal handler: only unlink and rmdir).
void RemoveSignalFiles();
