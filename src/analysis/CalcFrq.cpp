/*
 * Each of the three public detectors runs its loop through x87::WithExtendedPrecision, so every
 * long double step from DetectorSteps works with a 64-bit significand. SinSosLevel takes its
 * sine-cosine routine as a template argument, so the fsincos and C-library variants share one
 * loop.
 */
#include "CalcFrq.h"

#include "DetectorSteps.h"

namespace {

template <void (*SinCosFn)(long double, long double&, long double&)>
__attribute__((noinline)) double SinSosLevel(const int16_t* Samples, int32_t N, double F, double Fs) {
    const double w = steps::SinSosStepAngle(F, Fs);
    double a = 0.0;
    double b = 0.0;
    for (int32_t i = 0; i < N; ++i) {
        // The angle is not reduced first: it grows with i, as the detector is defined.
        const long double theta = static_cast<long double>(i) * static_cast<long double>(w);
        long double s, c;
        SinCosFn(theta, s, c);
        const long double x = Samples[i];
        // The product and sum are formed in extended precision and rounded to a double once per
        // term.
        a = steps::Accumulate(a, x, s);
        b = steps::Accumulate(b, x, c);
    }
    return steps::SinSosOutput(a, b, N);
}

__attribute__((noinline)) double GoertzelLevel(const int16_t* Samples, int32_t N, double F, double Fs) {
    const long double w = steps::ResonatorAngle(F, Fs);
    const long double coeff = steps::ResonatorCoefficient(w);
    double s0 = 0.0;
    double s1 = 0.0;
    for (int32_t i = 0; i < N; ++i) {
        // s2 takes s1 before s1 takes s0; in the other order both would hold s0.
        const double s2 = s1;
        s1 = s0;
        s0 = steps::ResonatorStep(coeff, s1, s2, Samples[i]);
    }
    // After the loop, s0 holds the state of the last sample and s1 that of the one before.
    return steps::ResonatorOutput(s0, s1, w, N);
}

} // namespace

double CalcSinCos(const int16_t* Samples, int32_t N, double F, double Fs) {
    return x87::WithExtendedPrecision(SinSosLevel<x87::SinCos>, Samples, N, F, Fs);
}

double CalcSinCosLibm(const int16_t* Samples, int32_t N, double F, double Fs) {
    return x87::WithExtendedPrecision(SinSosLevel<x87::SinCosLibm>, Samples, N, F, Fs);
}

double CalcGoertzel(const int16_t* Samples, int32_t N, double F, double Fs) {
    return x87::WithExtendedPrecision(GoertzelLevel, Samples, N, F, Fs);
}
