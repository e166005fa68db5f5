// The steps that the straightforward detectors (CalcFrq) and the fast path share, written once so that
// both form every value with the same operations. Every intermediate is a long double (x87 extended);
// a value is converted to double exactly where the detector stores one, so each store rounds once.
#pragma once

#include "X87.h"

#include <cmath>
#include <cstdint>

namespace steps {

// SinSos's step angle (2 pi f) / fs, stored as a double.
inline double SinSosStepAngle(double F, double Fs) {
    return static_cast<double>((x87::TwoPi * static_cast<long double>(F)) / static_cast<long double>(Fs));
}

// One SinSos term added to an accumulator that is stored as a double.
inline double Accumulate(double Sum, long double X, long double SinOrCos) {
    return static_cast<double>(X * SinOrCos + static_cast<long double>(Sum));
}

// (|A| + |B|) / N.
inline double SinSosOutput(double A, double B, int32_t N) {
    const long double sum = std::fabs(static_cast<long double>(A)) + std::fabs(static_cast<long double>(B));
    return static_cast<double>(sum / static_cast<long double>(N));
}

// The resonator's angle (2 pi f) / fs, kept in extended precision.
inline long double ResonatorAngle(double F, double Fs) {
    return (x87::TwoPi * static_cast<long double>(F)) / static_cast<long double>(Fs);
}

// Its coefficient 2 cos w.
inline long double ResonatorCoefficient(long double W) {
    long double sinW, cosW;
    x87::SinCos(W, sinW, cosW);
    return 2.0L * cosW;
}

// s0 = (c s1 - s2) + x, stored as a double.
inline double ResonatorStep(long double Coeff, double S1, double S2, int16_t X) {
    return static_cast<double>((Coeff * static_cast<long double>(S1) - static_cast<long double>(S2)) +
                               static_cast<long double>(X));
}

// The real exponential e = exp(-w) of the output step, stored as a double. -w is formed from -2 pi,
// which gives exactly the negation of w, since rounding to nearest is symmetric.
inline double ResonatorDecay(long double W) {
    return static_cast<double>(std::exp(-W));
}

// |s0 - e s1| / N, stored as a double: this detector's own output step, not the complex factor of the
// textbook Goertzel magnitude.
inline double ResonatorOutputWith(double S0, double S1, double E, int32_t N) {
    const long double out =
        std::fabs(static_cast<long double>(S0) - static_cast<long double>(E) * static_cast<long double>(S1));
    return static_cast<double>(out / static_cast<long double>(N));
}

inline double ResonatorOutput(double S0, double S1, long double W, int32_t N) {
    return ResonatorOutputWith(S0, S1, ResonatorDecay(W), N);
}

} // namespace steps
