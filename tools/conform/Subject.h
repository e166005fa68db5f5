// What is tested: anything that reads the digits in one test signal, and what it made of one.
#pragma once

#include "Sweeps.h"

#include <string>
#include <utility>
#include <vector>

// What a subject made of one case.
enum class TReadStatus { Read, Failed, NotStarted, Skipped };
struct TOutcome {
    TReadStatus Status = TReadStatus::Skipped;
    std::string Digits; // the DTMF characters read, in order
    std::string Error;  // why it failed
    // Each digit's start and end in seconds, when the subject tells them (the bench's detectors).
    bool HasTimes = false;
    std::vector<std::pair<double, double>> Times;
};

class TSubject {
public:
    virtual ~TSubject() = default;
    // How the report names it.
    virtual std::string Name() const = 0;
    // Whether Read needs the signal written as a WAV file at Path first.
    virtual bool NeedsWav() const = 0;
    // The digits read in C (8000 Hz samples; at Path as 8000 Hz 16-bit mono WAV when NeedsWav).
    virtual TOutcome Read(const TCase& C, const std::string& Path) = 0;
};
