#include "Lab.h"

#include <algorithm>
#include <cstring>

TWindower::TWindower(int32_t Block, int32_t Hop, double RateHz, double GuardOffset, double BandOffset,
                     bool Tones)
    : FBank(Block, RateHz), FHop(Hop), FGuards(GuardOffset > 0), FTones(Tones),
      FCopy(size_t(std::max(Block, Hop)), 0) {
    if (!FGuards) {
        // The tone figures alone: each frequency's magnitude at nominal.
        if (FTones)
            for (int32_t k = 0; k < DtmfFreqCount; ++k)
                FPlaces[k][GuardNominal] = FMagnitudes.Add(DtmfFreqs[k], RateHz);
        FFigures.resize(size_t(FMagnitudes.Count()));
        return;
    }
    // Each DTMF frequency's figures: at nominal, at its two guards and, where the band is wider than
    // the nominal frequency alone, at the band's two edges.
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        const double f = DtmfFreqs[k];
        int* p = FPlaces[k];
        p[GuardNominal] = FMagnitudes.Add(f, RateHz);
        p[GuardBelow] = FMagnitudes.Add(f * (1 - GuardOffset), RateHz);
        p[GuardAbove] = FMagnitudes.Add(f * (1 + GuardOffset), RateHz);
        p[BandBelow] = p[BandAbove] = -1;
        if (BandOffset > 0) {
            p[BandBelow] = FMagnitudes.Add(f * (1 - BandOffset), RateHz);
            p[BandAbove] = FMagnitudes.Add(f * (1 + BandOffset), RateHz);
        }
    }
    FFigures.resize(size_t(FMagnitudes.Count()));
}

void TWindower::Push(const int16_t* X, size_t Count, const TWindowOut& Out) {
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

void TWindower::Finish(const TWindowOut& Out) {
    // Every window that starts before the end, each with what the input left in its places.
    while (FFill > 0) {
        Emit(long(FFill), Out);
        Advance();
    }
}

void TWindower::Push(const int16_t* X, size_t Count, std::vector<TWindowLevels>& Out) {
    Push(X, Count, [&Out](const TWindowLevels& W) { Out.push_back(W); });
}

void TWindower::Finish(std::vector<TWindowLevels>& Out) {
    Finish([&Out](const TWindowLevels& W) { Out.push_back(W); });
}

void TWindower::Emit(long Samples, const TWindowOut& Out) {
    TWindowLevels& w = FWindow;
    const int32_t n = FBank.Samples();
    const int16_t* x = FCopy.data();
    w.Samples = Samples;
    w.Levels.Peak = SamplesPeak(x, FHop); // the hop's samples, as a bench buffer's; Hop >= 1
    FBank.Levels(x, w.Levels.SinSos, w.Levels.Goertzel);
    // Squares of 16-bit samples are exact, and so is their sum below 2^53 (2^20 of them are 2^50):
    // the same in any order, and in integers.
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += int32_t(x[i]) * int32_t(x[i]);
    w.MeanSquare = double(sum) / n;
    w.HasGuards = FGuards;
    w.HasTones = FTones;
    if (FTones && !FGuards) {
        FMagnitudes.Compute(x, n, FFigures.data());
        for (int32_t k = 0; k < DtmfFreqCount; ++k)
            w.Tones[k] = FFigures[size_t(FPlaces[k][GuardNominal])];
    }
    if (FGuards) {
        FMagnitudes.Compute(x, n, FFigures.data());
        for (int32_t k = 0; k < DtmfFreqCount; ++k) {
            const int* p = FPlaces[k];
            w.Guards.Nominal[k] = FFigures[size_t(p[GuardNominal])];
            w.Guards.Below[k] = FFigures[size_t(p[GuardBelow])];
            w.Guards.Above[k] = FFigures[size_t(p[GuardAbove])];
            w.Guards.Band[k] = w.Guards.Nominal[k];
            for (int edge : {BandBelow, BandAbove})
                if (p[edge] >= 0) w.Guards.Band[k] = std::max(w.Guards.Band[k], FFigures[size_t(p[edge])]);
            w.Tones[k] = w.Guards.Band[k];
        }
    }
    Out(w);
}

// The places after the first Hop move to the front; the rest keep their values until overwritten.
void TWindower::Advance() {
    const size_t hop = size_t(FHop), size = FCopy.size();
    if (hop < size) std::memmove(FCopy.data(), FCopy.data() + hop, (size - hop) * sizeof(int16_t));
    FFill = FFill > hop ? FFill - hop : 0;
}
