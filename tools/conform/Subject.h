// What is tested: anything that reads the digits in one test signal.
#pragma once

#include "Scorecard.h"

#include <string>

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
