// Sines and cosines of i*w for the samples of a block, without an fsincos per sample: an exact
// evaluation at every anchor (a multiple of AnchorInterval) and one rotation by a tabled offset angle
// for each sample in between.
#pragma once

#include "X87.h"

#include <cstdint>
#include <cstring>

// How often the fast SinSos evaluates its angle exactly, in samples.
constexpr int32_t AnchorInterval = 128;

// The sine and cosine of r + k*pi/2 from those of r.
inline void Quadrant(int64_t K, long double S, long double C, long double& Sin, long double& Cos) {
    switch (K & 3) {
    case 0:
        Sin = S;
        Cos = C;
        break;
    case 1:
        Sin = C;
        Cos = -S;
        break;
    case 2:
        Sin = -S;
        Cos = -C;
        break;
    default:
        Sin = -C;
        Cos = S;
        break;
    }
}

// sin(i*w) and cos(i*w) from an exact product i*w, split over two extended values (pHi = i * wHi and
// pLo = i * wLo, wHi being w with its low TPi::SplitBits bits cleared), reduced modulo pi/2 by TPi to at
// most about pi/4 in magnitude, where fsincos is accurate; the quadrant then picks and signs the pair.
template <typename TPi> class TReducedAngle {
public:
    static constexpr int32_t MaxIndex = TPi::MaxIndex;

    explicit TReducedAngle(double W) {
        uint64_t bits;
        std::memcpy(&bits, &W, sizeof bits);
        bits &= ~((uint64_t(1) << TPi::SplitBits) - 1);
        std::memcpy(&FWHi, &bits, sizeof bits);
        FWLo = W - FWHi;
    }

    void Set(int32_t I) {
        const long double pHi = static_cast<long double>(I) * FWHi; // exact
        const long double pLo = static_cast<long double>(I) * FWLo; // exact
        // The nearest quadrant number; which of two neighbours is taken near a tie does not matter.
        // Adding and taking away 1.5 * 2^63 rounds to an integer in the 64-bit significand.
        const long double k = ((pHi + pLo) * InvHalfPi + RoundingShift) - RoundingShift;
        long double s, c;
        x87::SinCos(TPi::Reduce(pHi, pLo, k), s, c);
        Quadrant(static_cast<int64_t>(k), s, c, Sin, Cos);
    }

    long double Sin = 0, Cos = 1;

private:
    static constexpr long double InvHalfPi = 4 / x87::TwoPi;
    static constexpr long double RoundingShift = 0x1.8p63L;

    double FWHi, FWLo;
};

// For i below 2^13 and i*w below 3200, to within about one unit of 2^-64 (the last place of the 64-bit
// significand for values from 0.5 to 1): I * wHi is exact with 3 bits cleared; k < 2^11 and HalfPi1 has
// 53 bits, so k * HalfPi1 is exact, and so is pHi - k * HalfPi1; pi/2 is carried to 159 bits.
struct TNarrowPi {
    static constexpr int32_t MaxIndex = 1 << 13;
    static constexpr int SplitBits = 3;
    static long double Reduce(long double PHi, long double PLo, long double K) {
        return ((PHi - K * HalfPi1) + PLo) - K * HalfPi2 - K * HalfPi3;
    }
    // pi/2 as the sum of three doubles.
    static constexpr double HalfPi1 = 0x1.921fb54442d18p+0;
    static constexpr double HalfPi2 = 0x1.1a62633145c07p-54;
    static constexpr double HalfPi3 = -0x1.f1976b7ed8fbcp-110;
};
using TExactAngle = TReducedAngle<TNarrowPi>;

// The wider range that the detector bank needs: any i below 2^20 and any w from 2^-18 to 2^14 (for the
// DTMF frequencies, rates from about 1 Hz to 1e9 Hz), to within about two units of 2^-64.
// - with 11 bits cleared, i * wHi (42 + 20 bits) and i * wLo (11 + 20 bits) are exact;
// - the quadrant number k is below 2^34, and pi/2 is the sum of four pieces of at most 30 bits, so
//   every k * piece is exact;
// - pHi - k * P1 is exact: both are multiples of 2^-59 (wHi's last bit is at least 2^-59 for w at least
//   2^-18, P1's is 2^-29) and the difference is below 2^5 (k * |pi/2 - P1| < 2^34 * 2^-30);
// - subtracting k * P2 (a multiple of 2^-59) leaves less than 1, again a multiple of 2^-59: exact;
// - the last three operations each round once, by at most 2^-65 (the result is below 1), and the pieces
//   miss pi/2 by less than 2^-119, so by 2^-85 after the multiplication by k.
// The reduced angle is thus within 1.5 * 2^-64 of i*w - k*pi/2, and at most about pi/4 in magnitude.
struct TWidePi {
    static constexpr int32_t MaxIndex = 1 << 20;
    static constexpr int SplitBits = 11;
    static constexpr double MinStep = 0x1p-18;
    static constexpr double MaxStep = 0x1p14;
    static long double Reduce(long double PHi, long double PLo, long double K) {
        return (((PHi - K * P1) - K * P2) + PLo) - K * P3 - K * P4;
    }
    // pi/2 in pieces of at most 30 bits: bits 2^0 .. 2^-29, 2^-30 .. 2^-59, and so on.
    static constexpr double P1 = 0x1.921fb544p+0;
    static constexpr double P2 = 0x1.0b461180p-34;
    static constexpr double P3 = 0x1.313198a0p-61;
    static constexpr double P4 = 0x1.701b8390p-92;
};
using TWideAngle = TReducedAngle<TWidePi>;

// cos(j w) and sin(j w) for the offsets j = 0 .. AnchorInterval-1 from an anchor, each exact.
struct TOffsetTable {
    struct TOffset {
        long double Cos;
        long double Sin;
    };
    TOffset At[AnchorInterval]; // side by side, so one offset is one run of loads

    template <typename TAngle = TExactAngle> void Fill(double W) {
        TAngle angle(W);
        for (int32_t j = 0; j < AnchorInterval; ++j) {
            angle.Set(j);
            At[j].Cos = angle.Cos;
            At[j].Sin = angle.Sin;
        }
    }
};

// The anchor's angle (sine S, cosine C) turned by an offset: two exact values, one rotation, so the
// error does not grow from sample to sample.
inline void Rotate(long double S, long double C, const TOffsetTable::TOffset& By, long double& Sin,
                   long double& Cos) {
    Sin = S * By.Cos + C * By.Sin;
    Cos = C * By.Cos - S * By.Sin;
}
