// The fast path of the block levels. Same definitions as CalcFrq, arranged for speed:
// - the eight Goertzel-style resonators run interleaved in one pass, each state rounded to a double at
//   every update exactly as CalcGoertzel does, so every result is bit for bit the same;
// - the correlation finds sin(i w) and cos(i w) by rotating an exact evaluation at every anchor (every
//   AnchorInterval samples) by a tabled exact offset angle, instead of an fsincos per sample.
#include "BlockLevels.h"
#include "DetectorSteps.h"
#include "Rotation.h"

namespace {

static_assert(DetectorSamples <= TExactAngle::MaxIndex, "angles are exact only below index 2^13");

__attribute__((noinline)) void GoertzelAll(const int16_t* X, double (&Out)[DtmfFreqCount]) {
    long double w[DtmfFreqCount];
    long double coeff[DtmfFreqCount];
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        w[k] = steps::ResonatorAngle(DtmfFreqs[k], SampleRateHz);
        coeff[k] = steps::ResonatorCoefficient(w[k]);
    }
    // Two generations of the eight states. An update reads the newest and the previous state and
    // overwrites the previous one, which then is the newest: s2 = s1, s1 = s0 without any copy.
    double s[2][DtmfFreqCount] = {};
    auto update = [&](double* previous, const double* newest, int16_t x) {
        for (int32_t k = 0; k < DtmfFreqCount; ++k)
            previous[k] = steps::ResonatorStep(coeff[k], newest[k], previous[k], x);
    };
    int32_t i = 0;
    for (; i + 2 <= DetectorSamples; i += 2) {
        update(s[1], s[0], X[i]);
        update(s[0], s[1], X[i + 1]);
    }
    const double* s0 = s[0]; // newest
    const double* s1 = s[1]; // previous
    if (i < DetectorSamples) {
        update(s[1], s[0], X[i]);
        s0 = s[1];
        s1 = s[0];
    }
    for (int32_t k = 0; k < DtmfFreqCount; ++k)
        Out[k] = steps::ResonatorOutput(s0[k], s1[k], w[k], DetectorSamples);
}

// The offset tables of the eight frequencies (32 KiB), made once, at the first block: they depend on
// nothing but the frequencies.
struct TDtmfOffsets {
    TOffsetTable Freq[DtmfFreqCount];
    TDtmfOffsets() {
        for (int32_t k = 0; k < DtmfFreqCount; ++k)
            Freq[k].Fill(steps::CorrelationStepAngle(DtmfFreqs[k], SampleRateHz));
    }
};

// Two frequencies per pass: their four accumulators are independent chains, which hides the latency
// of each (an accumulator must be rounded to a double, through memory, every step).
__attribute__((noinline)) void CorrelationPair(const int16_t* X, int32_t K1, const TOffsetTable& T1,
                                               int32_t K2, const TOffsetTable& T2,
                                               double (&Out)[DtmfFreqCount]) {
    TExactAngle anchor1(steps::CorrelationStepAngle(DtmfFreqs[K1], SampleRateHz));
    TExactAngle anchor2(steps::CorrelationStepAngle(DtmfFreqs[K2], SampleRateHz));
    double a1 = 0.0, b1 = 0.0, a2 = 0.0, b2 = 0.0;
    for (int32_t base = 0; base < DetectorSamples; base += AnchorInterval) {
        anchor1.Set(base);
        anchor2.Set(base);
        const long double s1 = anchor1.Sin, c1 = anchor1.Cos, s2 = anchor2.Sin, c2 = anchor2.Cos;
        const int32_t count =
            base + AnchorInterval < DetectorSamples ? AnchorInterval : DetectorSamples - base;
        const int16_t* x = X + base;
        for (int32_t j = 0; j < count; ++j) {
            const long double xj = x[j];
            long double sin1, cos1, sin2, cos2;
            Rotate(s1, c1, T1.At[j], sin1, cos1);
            a1 = steps::Accumulate(a1, xj, sin1);
            b1 = steps::Accumulate(b1, xj, cos1);
            Rotate(s2, c2, T2.At[j], sin2, cos2);
            a2 = steps::Accumulate(a2, xj, sin2);
            b2 = steps::Accumulate(b2, xj, cos2);
        }
    }
    auto level = [](double a, double b) {
        const long double sum =
            std::fabs(static_cast<long double>(a)) + std::fabs(static_cast<long double>(b));
        return static_cast<double>(sum / static_cast<long double>(DetectorSamples));
    };
    Out[K1] = level(a1, b1);
    Out[K2] = level(a2, b2);
}

__attribute__((noinline)) void CorrelationAll(const int16_t* X, double (&Out)[DtmfFreqCount]) {
    static const TDtmfOffsets offsets;
    for (int32_t k = 0; k < DtmfFreqCount; k += 2)
        CorrelationPair(X, k, offsets.Freq[k], k + 1, offsets.Freq[k + 1], Out);
}

__attribute__((noinline)) TDetectorResults* AllDetectors(const int16_t* X, TDetectorResults* R) {
    GoertzelAll(X, R->Goertzel);
    CorrelationAll(X, R->SinSos);
    return R;
}

} // namespace

TDetectorResults BlockDetectorResults(const int16_t* Block) {
    TDetectorResults r;
    x87::WithExtendedPrecision(AllDetectors, Block, &r);
    return r;
}
