#include "Lab.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The Goertzel recurrence's coefficient 2 cos(w) for frequency F.
double Coefficient(double F, double RateHz) {
    return 2 * std::cos(2 * Pi * F / RateHz);
}

// The amplitude of X's component at the frequency of Coeff: 2 |sum x e^(-jwi)| / N, by the Goertzel
// recurrence, whose s1^2 + s2^2 - 2 cos(w) s1 s2 is that sum's squared magnitude whatever the tone's
// phase.
double Amplitude(const int16_t* X, int32_t N, double Coeff) {
    double s1 = 0, s2 = 0;
    for (int32_t i = 0; i < N; ++i) {
        const double s0 = double(X[i]) + Coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - Coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / N;
}

} // namespace

TWindower::TWindower(int32_t Block, int32_t Hop, double RateHz, double GuardOffset, double BandOffset)
    : FBank(Block, RateHz), FHop(Hop), FGuards(GuardOffset > 0), FBand(BandOffset > 0),
      FCopy(size_t(std::max(Block, Hop)), 0) {
    if (!FGuards) return;
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        const double f = DtmfFreqs[k];
        double* c = FGuardCoeffs[k];
        c[GuardNominal] = Coefficient(f, RateHz);
        c[GuardBelow] = Coefficient(f * (1 - GuardOffset), RateHz);
        c[GuardAbove] = Coefficient(f * (1 + GuardOffset), RateHz);
        c[BandBelow] = Coefficient(f * (1 - BandOffset), RateHz);
        c[BandAbove] = Coefficient(f * (1 + BandOffset), RateHz);
    }
}

void TWindower::Push(const int16_t* X, size_t Count, std::vector<TWindowLevels>& Out) {
    while (Count > 0) {
        const size_t n = std::min(Count, FCopy.size() - FFill);
        std::memcpy(FCopy.data() + FFill, X, n * sizeof(int16_t));
        FFill += n;
        X += n;
        Count -= n;
        if (FFill == FCopy.size()) {
            Emit(long(FFill), Out);
            Advance();
        }
    }
}

void TWindower::Finish(std::vector<TWindowLevels>& Out) {
    // Every window that starts before the end, each with what the input left in its places.
    while (FFill > 0) {
        Emit(long(FFill), Out);
        Advance();
    }
}

void TWindower::Emit(long Samples, std::vector<TWindowLevels>& Out) {
    const TDetectorResults r = FBank.Results(FCopy.data());
    TWindowLevels w;
    w.Samples = Samples;
    w.Levels.Peak = SamplesPeak(FCopy.data(), FHop); // the hop's samples, as a bench buffer's; Hop >= 1
    double sum = 0;
    for (int32_t i = 0; i < FBank.Samples(); ++i)
        sum += double(FCopy[size_t(i)]) * FCopy[size_t(i)];
    w.MeanSquare = sum / FBank.Samples();
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        w.Levels.SinSos[k] = LevelOf(r.SinSos[k]);
        w.Levels.Goertzel[k] = LevelOf(r.Goertzel[k]);
    }
    if (FGuards) {
        w.HasGuards = true;
        const int32_t n = FBank.Samples();
        for (int32_t k = 0; k < DtmfFreqCount; ++k) {
            const double* c = FGuardCoeffs[k];
            w.Guards.Nominal[k] = Amplitude(FCopy.data(), n, c[GuardNominal]);
            w.Guards.Below[k] = Amplitude(FCopy.data(), n, c[GuardBelow]);
            w.Guards.Above[k] = Amplitude(FCopy.data(), n, c[GuardAbove]);
            w.Guards.Band[k] = w.Guards.Nominal[k];
            if (FBand)
                for (int edge : {BandBelow, BandAbove})
                    w.Guards.Band[k] = std::max(w.Guards.Band[k], Amplitude(FCopy.data(), n, c[edge]));
        }
    }
    Out.push_back(w);
}

// The places after the first Hop move to the front; the rest keep their values until overwritten.
void TWindower::Advance() {
    const size_t hop = size_t(FHop), size = FCopy.size();
    if (hop < size) std::memmove(FCopy.data(), FCopy.data() + hop, (size - hop) * sizeof(int16_t));
    FFill = FFill > hop ? FFill - hop : 0;
}
