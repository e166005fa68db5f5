#include "DetectorBank.h"

#include "CalcFrq.h"

TDetectorBank::TDetectorBank(int32_t N, double Fs) : FN(N), FFs(Fs) {}

TDetectorResults TDetectorBank::Results(const int16_t* X) const {
    // The bench's own setting has the fast path; other settings take the reference for now.
    if (FN == DetectorSamples && FFs == SampleRateHz) return BlockDetectorResults(X);
    return DetectorResultsReference(X, FN, FFs);
}

TDetectorResults DetectorResultsReference(const int16_t* X, int32_t N, double Fs) {
    TDetectorResults r;
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        r.Goertzel[k] = CalcGoertzel(X, N, DtmfFreqs[k], Fs);
        r.SinSos[k] = CalcSinCos(X, N, DtmfFreqs[k], Fs);
    }
    return r;
}
