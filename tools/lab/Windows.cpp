#include "Lab.h"

#include <algorithm>
#include <cstring>

TWindower::TWindower(int32_t Block, int32_t Hop, double RateHz)
    : FBank(Block, RateHz), FHop(Hop), FCopy(size_t(std::max(Block, Hop)), 0) {}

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
    Out.push_back(w);
}

// The places after the first Hop move to the front; the rest keep their values until overwritten.
void TWindower::Advance() {
    const size_t hop = size_t(FHop), size = FCopy.size();
    if (hop < size) std::memmove(FCopy.data(), FCopy.data() + hop, (size - hop) * sizeof(int16_t));
    FFill = FFill > hop ? FFill - hop : 0;
}
