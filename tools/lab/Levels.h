// The sixteen levels of a window, the very ones the detector bank gives, at a fraction of its time.
// The bank forms every step in x87 extended precision with a double stored each time, which no vector
// unit can do; the levels, though, are whole numbers. So both detectors are first summed here in
// doubles, vectorised, and each result comes with a bound on how far it can lie from the bank's. A
// level whose bound holds no whole number is the bank's level; a block with a level whose bound
// straddles one is handed to the bank, and so is every block at a setting where the bounds are not
// small (blocks longer than FastMaxSamples, rates the bank does not take fast).
#pragma once

#include "BlockLevels.h"
#include "DetectorBank.h"

#include <cstdint>
#include <vector>

class TLevelBank {
public:
    // The longest block summed in doubles: its sine and cosine table is 1 MiB.
    static constexpr int32_t FastMaxSamples = 8192;

    // The caller passes N >= 1 and Fs > 0, as to the bank, which is made here too and owned.
    TLevelBank(int32_t N, double Fs);

    int32_t Samples() const { return FBank.Samples(); }
    // False where every block goes to the bank.
    bool Fast() const { return FFast; }

    // The SinSos and the Goertzel levels of X[0] .. X[N-1], in DtmfFreqs order.
    void Levels(const int16_t* X, int32_t* SinSos, int32_t* Goertzel);
    // The same where Doubles (unless null) holds X[0] .. X[N-1] as doubles, which the sums then read.
    void Levels(const int16_t* X, const double* Doubles, int32_t* SinSos, int32_t* Goertzel);

    // The double sums' results and, for each frequency, the bound on their distance from the bank's
    // results (four times what the rounding analysis gives). Only where Fast().
    void Estimate(const int16_t* X, TDetectorResults& R) const;
    void Estimate(const int16_t* X, const double* Doubles, TDetectorResults& R) const;
    const double* SinSosBound() const { return FBoundSinSos; }
    const double* GoertzelBound() const { return FBoundGoertzel; }

    // Blocks read so far, and how many of them went to the bank.
    long Blocks() const { return FBlocks; }
    long BankBlocks() const { return FBankBlocks; }

private:
    TDetectorBank FBank;
    bool FFast = false;
    struct alignas(32) TStep {
        double Sin[DtmfFreqCount], Cos[DtmfFreqCount];
    };
    std::vector<TStep> FSteps; // the bank's step sines and cosines, each rounded to a double
    double FCoeff[DtmfFreqCount] = {}, FDecay[DtmfFreqCount] = {};
    double FBoundSinSos[DtmfFreqCount] = {}, FBoundGoertzel[DtmfFreqCount] = {};
    long FBlocks = 0, FBankBlocks = 0;
};
