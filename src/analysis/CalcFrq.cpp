#include "CalcFrq.h"

#include "X87.h"

#include <cmath>

namespace {

// Every intermediate result below is a long double (x87 extended); a value is converted to double
// exactly where the detector stores one, so each store rounds once to nearest.
template <void (*SinCosFn)(long double, long double&, long double&)>
__attribute__((noinline)) double CorrelationLevel(const int16_t* Samples, int32_t N, double F, double Fs) {
    const double w =
        static_cast<double>((x87::TwoPi * static_cast<long double>(F)) / static_cast<long double>(Fs));
    double a = 0.0;
    double b = 0.0;
    for (int32_t i = 0; i < N; ++i) {
        // The angle is not reduced first: it grows with i, as the detector is defined.
        const long double theta = static_cast<long double>(i) * static_cast<long double>(w);
        long double s, c;
        SinCosFn(theta, s, c);
        const long double x = Samples[i];
        a = static_cast<double>(x * s + static_cast<long double>(a));
        b = static_cast<double>(x * c + static_cast<long double>(b));
    }
    const long double sum = std::fabs(static_cast<long double>(a)) + std::fabs(static_cast<long double>(b));
    return static_cast<double>(sum / static_cast<long double>(N));
}

__attribute__((noinline)) double GoertzelLevel(const int16_t* Samples, int32_t N, double F, double Fs) {
    const long double f = F;
    const long double fs = Fs;
    const long double w = (x87::TwoPi * f) / fs; // kept in extended precision
    long double sinW, cosW;
    x87::SinCos(w, sinW, cosW);
    const long double coeff = 2.0L * cosW;
    double s0 = 0.0;
    double s1 = 0.0;
    for (int32_t i = 0; i < N; ++i) {
        const double s2 = s1;
        s1 = s0;
        s0 = static_cast<double>((coeff * static_cast<long double>(s1) - static_cast<long double>(s2)) +
                                 static_cast<long double>(Samples[i]));
    }
    // The real exponential exp(-w), with -w formed from -2*pi: this detector's own output step, not
    // the complex factor of the textbook Goertzel magnitude.
    const double e = static_cast<double>(std::exp((-x87::TwoPi * f) / fs));
    const long double out =
        std::fabs(static_cast<long double>(s0) - static_cast<long double>(e) * static_cast<long double>(s1));
    return static_cast<double>(out / static_cast<long double>(N));
}

} // namespace

double CalcSinCos(const int16_t* Samples, int32_t N, double F, double Fs) {
    return x87::WithExtendedPrecision(CorrelationLevel<x87::SinCos>, Samples, N, F, Fs);
}

double CalcSinCosLibm(const int16_t* Samples, int32_t N, double F, double Fs) {
    return x87::WithExtendedPrecision(CorrelationLevel<x87::SinCosLibm>, Samples, N, F, Fs);
}

double CalcGoertzel(const int16_t* Samples, int32_t N, double F, double Fs) {
    return x87::WithExtendedPrecision(GoertzelLevel, Samples, N, F, Fs);
}
