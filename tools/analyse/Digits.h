// What each detector's levels say about DTMF digits: per buffer, the strongest frequency of each
// group and whether they pass the decision rule; over a recording, runs of the same digit.
#pragma once

#include "BlockLevels.h"

#include <cstdint>
#include <string>
#include <vector>

// The decision rule. The figures behind the thresholds are in the README.
struct TDigitRule {
    double MinMarginDb = 0; // each group's strongest over its next-strongest frequency
    double MinTwistDb = 0;  // high group level minus low group level
    double MaxTwistDb = 0;
    double MinShare = 0;      // the two tones' amplitudes as a share of the buffer's peak
    int32_t MinToneLevel = 0; // the weaker tone's level, so that near-silence is not read
};
extern const TDigitRule DigitRule;

struct TDigitReading {
    int Low = 0, High = 4; // indexes into DtmfFreqs of each group's strongest frequency
    char Digit = '?';      // the key those two make
    double LowMarginDb = 0, HighMarginDb = 0, TwistDb = 0, Share = 0;
    bool IsDigit = false; // the rule holds
};

// Levels are the eight levels of one detector in DtmfFreqs order; Peak is the buffer's peak.
TDigitReading ReadDigit(const int32_t* Levels, int32_t Peak, const TDigitRule& Rule = DigitRule);

enum class TDetector { SinSos, Goertzel };
const char* DetectorName(TDetector D);

// Consecutive digit buffers of one digit, seen by one detector.
struct TDigitRun {
    TDetector Detector;
    char Digit;
    long FirstBuffer, Buffers;
    double StartS, EndS;
};

// One analysed buffer: its levels and how many new samples it held (fewer only at the end).
struct TBufferLevels {
    TBlockLevels Levels;
    long Samples;
};

// The runs of one detector, in time order.
std::vector<TDigitRun> DigitRuns(const std::vector<TBufferLevels>& Buffers, TDetector D);

// The start of buffer Index in seconds.
inline double BufferStartS(long Index) {
    return double(Index) * BufferSamples / SampleRateHz;
}

inline const int32_t* DetectorLevels(const TBlockLevels& L, TDetector D) {
    return D == TDetector::SinSos ? L.SinSos : L.Goertzel;
}
