// The two detectors at one setting: N samples a call at a rate of Fs, for the eight DTMF frequencies.
// The bench uses N = 8191 at 48000 Hz (BlockLevels); the analyser's windows use any N and rate.
#pragma once

#include "BlockLevels.h"

#include <cstdint>
#include <vector>

// The longest block the fast path takes (about 21.8 s at 48000 Hz): its exact angles hold below this
// index. A longer block still gets the right results, from the reference, at its speed.
constexpr int32_t MaxBankSamples = 1 << 20;
// The rates at which the fast path's angles are exact for all eight frequencies. Outside them the bank
// also falls back to the reference.
constexpr double MinBankRateHz = 1.0;
constexpr double MaxBankRateHz = 1e9;

class TDetectorBank {
public:
    // The caller passes N >= 1 and Fs > 0. The sines and cosines of SinSos's steps (at most
    // 8 x 8192 of them, about 1.5 MiB) are made here, once, and owned by the bank.
    TDetectorBank(int32_t N, double Fs);

    int32_t Samples() const { return FN; }
    double RateHz() const { return FFs; }
    // False where the bank hands every call to the reference (N or Fs outside the limits above).
    bool Fast() const { return FFast; }

    // Both detectors for the eight frequencies over X[0] .. X[N-1]. Allocates nothing. The
    // Goertzel results are bit for bit CalcGoertzel's; the SinSos levels (LevelOf) are CalcSinCos's.
    TDetectorResults Results(const int16_t* X) const;

    // One step's sine and cosine, each split into a high part of 48 bits (a double) and the low 16 bits
    // of the 64-bit significand (a float): a 16-bit sample times either part is exact in the x87
    // format, so (x * Hi + x * Lo) is x * (Hi + Lo) rounded once, as the detector forms it.
    struct TStep {
        double SinHi, CosHi;
        float SinLo, CosLo;
    };
    // The sine and cosine of step I (below N) of frequency K, as the fast path uses them. Call it under
    // 64-bit precision control (x87::WithExtendedPrecision).
    void StepSinCos(int32_t I, int32_t K, long double& Sin, long double& Cos) const;

private:
    struct TAnchor {
        long double Sin, Cos;
    };
    static void Build(TDetectorBank* Bank);
    static TDetectorResults* Compute(const TDetectorBank* Bank, const int16_t* X, TDetectorResults* R);
    const TStep& Step(int32_t J, int32_t K) const;

    int32_t FN;
    double FFs;
    bool FFast;
    int32_t FTableSamples = 0; // steps held in FSteps; beyond them the anchors turn them
    long double FResonatorAngle[DtmfFreqCount] = {};
    double FCoeffHi[DtmfFreqCount] = {}; // the resonators' 2 cos w, split as a step's sine is
    float FCoeffLo[DtmfFreqCount] = {};
    double FDecay[DtmfFreqCount] =
        {};                        // the output step's exp(-w), made once: it costs more than a short block
    std::vector<TStep> FSteps;     // [group of four frequencies][step][frequency in the group]
    std::vector<TAnchor> FAnchors; // [multiple of FTableSamples][frequency]
};

// The same results from sixteen calls of CalcGoertzel and CalcSinCos: the reference.
TDetectorResults DetectorResultsReference(const int16_t* X, int32_t N, double Fs);
