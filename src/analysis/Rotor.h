// Sine and cosine of i*w for consecutive i, carried by rotation in extended precision.
#pragma once

#include "X87.h"

#include <cstdint>
#include <cstring>

// The angle i*w is an exact product of an integer below 2^13 and a double. Anchor evaluates its sine
// and cosine to within about one unit of 2^-64 (the last place of the 64-bit significand for values
// from 0.5 to 1); Step advances by w and adds up to half a unit of rounding per step, which adds up
// like a random walk. Re-anchored every 32 steps, the carried values stay within about 6 units of the
// exact ones for the DTMF frequencies at 48 kHz. Anchor needs i*w below 3200 (w below 0.39 rad).
class TRotor {
public:
    // How often the fast correlation re-anchors its rotors, in samples.
    static constexpr int32_t AnchorInterval = 32;

    // Angle indexes that Anchor handles exactly are below this.
    static constexpr int32_t MaxIndex = 1 << 13;

    explicit TRotor(double W) {
        // sin w and cos w - 1 from their series, so that both are within half a unit of their last
        // place: a unit of error in the step constants would add up over the steps between anchors.
        // sin w = w - T with T = w^3/3! - w^5/5! + ..., cos w - 1 = -(w^2/2! - w^4/4! + ...).
        const long double w = W;
        long double terms[26]; // terms[n] = w^n / n!
        terms[1] = w;
        for (int n = 2; n < 26; ++n)
            terms[n] = terms[n - 1] * w / n;
        long double t = 0, u = 0;
        for (int n = 24; n >= 2; n -= 2) { // smallest first
            u += (n % 4 == 2) ? terms[n] : -terms[n];
            t += (n % 4 == 2) ? terms[n + 1] : -terms[n + 1];
        }
        FSinW = w - t;
        FCosWMinus1 = -u;
        // Split w so that I * wHi is exact in 64 bits for every I below 2^13: clear its low 3 bits.
        uint64_t bits;
        std::memcpy(&bits, &W, sizeof bits);
        bits &= ~uint64_t(7);
        std::memcpy(&FWHi, &bits, sizeof bits);
        FWLo = W - FWHi;
    }

    // Sets the angle to I*w, I in 0 .. MaxIndex-1. The angle is reduced modulo pi/2 (with pi/2 to 159
    // bits) to at most pi/4 in magnitude, where fsincos is accurate and the reduced angle's own rounding
    // is at most half a unit of 2^-64; the quadrant then picks and signs the pair.
    void Anchor(int32_t I) {
        const long double pHi = static_cast<long double>(I) * FWHi; // exact
        const long double pLo = static_cast<long double>(I) * FWLo; // exact
        const long double k = __builtin_rintl((pHi + pLo) / HalfPi);
        // k < 2^11 and HalfPi1 has 53 bits, so k * HalfPi1 is exact, and so is pHi - k * HalfPi1.
        const long double r = ((pHi - k * HalfPi1) + pLo) - k * HalfPi2 - k * HalfPi3;
        long double s, c;
        x87::SinCos(r, s, c);
        switch (static_cast<int32_t>(k) & 3) {
        case 0:
            Sin = s;
            Cos = c;
            break;
        case 1:
            Sin = c;
            Cos = -s;
            break;
        case 2:
            Sin = -s;
            Cos = -c;
            break;
        default:
            Sin = -c;
            Cos = s;
            break;
        }
    }

    void Step() {
        const long double s = Sin, c = Cos;
        Sin = s + (s * FCosWMinus1 + c * FSinW);
        Cos = c + (c * FCosWMinus1 - s * FSinW);
    }

    long double Sin = 0, Cos = 1;

private:
    // pi/2 as the sum of three doubles, and rounded to the extended format.
    static constexpr double HalfPi1 = 0x1.921fb54442d18p+0;
    static constexpr double HalfPi2 = 0x1.1a62633145c07p-54;
    static constexpr double HalfPi3 = -0x1.f1976b7ed8fbcp-110;
    static constexpr long double HalfPi = x87::TwoPi / 4;

    double FWHi, FWLo;
    long double FSinW, FCosWMinus1;
};
