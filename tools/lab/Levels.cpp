#include "Levels.h"

#include "DetectorSteps.h"
#include "X87.h"

#include <cmath>
#include <utility>

#include <immintrin.h>

namespace {

typedef double v4d __attribute__((vector_size(32)));
// Four doubles at any double's place (a vector type may alias its element type).
typedef double v4du __attribute__((vector_size(32), aligned(8)));
inline const v4du& Load(const double* P) {
    return *reinterpret_cast<const v4du*>(P);
}
inline void Store(double* P, const v4d& V) {
    *reinterpret_cast<v4du*>(P) = V;
}

// Both detectors' sums over X in doubles, in one pass: SinSos's eight sine and eight cosine
// sums and the eight resonators' last two states. The resonators' chain of dependent steps sets the
// pace; SinSos's independent sums fill the time between.
template <typename T>
__attribute__((always_inline)) inline void SumsOf(const T* X, int32_t N, const double* Steps,
                                                  const double* Coeff, double* SinCos, double* S0,
                                                  double* S1) {
    v4d a0 = {}, a1 = {}, a2 = {}, a3 = {};
    const v4d c0 = Load(Coeff), c1 = Load(Coeff + 4);
    v4d p0 = {}, p1 = {}, q0 = {}, q1 = {}; // the last state and the one before, per group of four
    const auto step = [&](int32_t I, const v4d& P0, const v4d& P1, v4d& Q0, v4d& Q1) {
        const double* t = Steps + 16 * size_t(I);
        const double x = X[I];
        a0 += x * Load(t);
        a1 += x * Load(t + 4);
        a2 += x * Load(t + 8);
        a3 += x * Load(t + 12);
        Q0 = c0 * P0 + (x - Q0);
        Q1 = c1 * P1 + (x - Q1);
    };
    // Two samples a turn, the states' roles swapped between them: no moves between registers.
    int32_t i = 0;
    for (; i + 2 <= N; i += 2) {
        step(i, p0, p1, q0, q1);
        step(i + 1, q0, q1, p0, p1);
    }
    if (i < N) {
        step(i, p0, p1, q0, q1);
        std::swap(p0, q0);
        std::swap(p1, q1);
    }
    Store(SinCos, a0);
    Store(SinCos + 4, a1);
    Store(SinCos + 8, a2);
    Store(SinCos + 12, a3);
    Store(S0, p0);
    Store(S0 + 4, p1);
    Store(S1, q0);
    Store(S1 + 4, q1);
}

// From samples, or from the same samples already as doubles (a load less a sample); made for
// processors with AVX2 and FMA, and for any other.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void Sums(const int16_t* X, int32_t N,
                                                                      const double* Steps,
                                                                      const double* Coeff, double* SinCos,
                                                                      double* S0, double* S1) {
    SumsOf(X, N, Steps, Coeff, SinCos, S0, S1);
}
__attribute__((target_clones("arch=x86-64-v3", "default"))) void Sums(const double* X, int32_t N,
                                                                      const double* Steps,
                                                                      const double* Coeff, double* SinCos,
                                                                      double* S0, double* S1) {
    SumsOf(X, N, Steps, Coeff, SinCos, S0, S1);
}

// The bank's step sines and cosines and the resonators' coefficients and decays, as the detectors
// form them: under 64-bit precision, in a call of its own.
struct TExact {
    long double Coeff[DtmfFreqCount];
    double Decay[DtmfFreqCount];
};
__attribute__((noinline)) TExact* ExactConstants(const TDetectorBank* Bank, TExact* E) {
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        const long double w = steps::ResonatorAngle(DtmfFreqs[k], Bank->RateHz());
        E->Coeff[k] = steps::ResonatorCoefficient(w);
        E->Decay[k] = steps::ResonatorDecay(w);
    }
    return E;
}
__attribute__((noinline)) int StepsOf(const TDetectorBank* Bank, double* Sin, double* Cos, int32_t I) {
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        long double s, c;
        Bank->StepSinCos(I, k, s, c);
        Sin[k] = double(s);
        Cos[k] = double(c);
    }
    return 0;
}

constexpr double U = 0x1p-53;         // a double's unit roundoff
constexpr double FullScale = 32768.;  // the largest |sample|
constexpr double SafeBound = 1. / 64; // larger bounds would send too many blocks to the bank

} // namespace

TLevelBank::TLevelBank(int32_t N, double Fs) : FBank(N, Fs) {
    if (!FBank.Fast() || N > FastMaxSamples) return;
    FSteps.resize(size_t(N));
    for (int32_t i = 0; i < N; ++i)
        x87::WithExtendedPrecision(StepsOf, &FBank, FSteps[size_t(i)].Sin, FSteps[size_t(i)].Cos, i);
    TExact e;
    x87::WithExtendedPrecision(ExactConstants, &FBank, &e);

    // How far the double sums can lie from the bank's, from the local rounding errors of both and
    // the largest values the sums and states can reach (a sample is at most FullScale). Each bound
    // is taken four times over.
    const double n = N, x = FullScale;
    // SinSos: a sum is at most A on the way; each step of either rounds the product and the sum
    // (the bank through 64 bits and then to a double), and the tables differ by a rounding of each
    // value, the bank's own being within 2^-61 of the exact sine. The output (|a| + |b|) / N is
    // rounded in both, by 2 units each on a result of at most 2 FullScale.
    const double a = n * x;
    const double sums = n * (4 * U * a + 3 * U * x);
    for (double& b : FBoundSinSos)
        b = 4 * (2 * sums / n + 8 * U * x);
    FFast = true;
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        FCoeff[k] = double(e.Coeff[k]);
        FDecay[k] = e.Decay[k];
        // Goertzel-style: with C = 2 cos t, a local error at one step reaches the last states times
        // a Chebyshev value, at most K = min(N + 1, 1 / |sin t|); so a state is at most S = N x K. Each
        // step of the bank rounds through 64 bits and to a double (1.1 units on 3 S + x), each of ours
        // uses the coefficient rounded to a double and rounds twice (9 S + 2 x): e units a step, N e K
        // on the last two states. The output |s0 - E s1| / N rounds in both, by 8 units of S / N each.
        const long double half = e.Coeff[k] / 2;
        const double sine = double(std::sqrt(std::max(0.0L, 1 - half * half)));
        const double kMax = sine > 0 ? std::min(n + 1, 1 / sine) : n + 1;
        const double s = n * x * kMax;
        const double eps = U * (13 * s + 4 * x);
        FBoundGoertzel[k] = 4 * ((1 + FDecay[k]) * eps * kMax + 16 * U * s / n);
        if (!(n * eps * kMax <= 0.01 * s) || !(FBoundGoertzel[k] <= SafeBound) ||
            !(FBoundSinSos[k] <= SafeBound))
            FFast = false;
    }
    if (!FFast) FSteps.clear();
}

void TLevelBank::Estimate(const int16_t* X, TDetectorResults& R) const {
    Estimate(X, nullptr, R);
}

void TLevelBank::Estimate(const int16_t* X, const double* Doubles, TDetectorResults& R) const {
    const int32_t n = FBank.Samples();
    double sinCos[16], s0[DtmfFreqCount], s1[DtmfFreqCount];
    if (Doubles != nullptr)
        Sums(Doubles, n, FSteps.front().Sin, FCoeff, sinCos, s0, s1);
    else
        Sums(X, n, FSteps.front().Sin, FCoeff, sinCos, s0, s1);
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        R.SinSos[k] = (std::fabs(sinCos[k]) + std::fabs(sinCos[8 + k])) / n;
        R.Goertzel[k] = std::fabs(s0[k] - FDecay[k] * s1[k]) / n;
    }
}

namespace {
// The levels of eight results, each known to within its bound, into Levels; false where a bound
// holds a whole number (a result is never negative, so below 1 the level is 0 whatever the bound
// below). All eight without a branch a level: floors and comparisons are exact, and so the same in
// vectors, four at a time where the processor has AVX2 (the compiler keeps the loop scalar).
bool SureLevelsScalar(const double* Result, const double* Bound, int32_t* Levels) {
    bool sure = true;
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        const double r = Result[k], b = Bound[k], level = std::floor(r);
        sure &= !(r + b >= level + 1) & !(level >= 1 && r - b < level);
        Levels[k] = int32_t(level);
    }
    return sure;
}

__attribute__((target("avx2"))) bool SureLevelsAvx(const double* Result, const double* Bound,
                                                   int32_t* Levels) {
    static_assert(DtmfFreqCount % 4 == 0, "whole vectors of levels");
    const __m256d one = _mm256_set1_pd(1);
    __m256d unsure = _mm256_setzero_pd();
    for (int32_t k = 0; k < DtmfFreqCount; k += 4) {
        const __m256d r = _mm256_loadu_pd(Result + k), b = _mm256_loadu_pd(Bound + k),
                      level = _mm256_floor_pd(r);
        const __m256d above = _mm256_cmp_pd(_mm256_add_pd(r, b), _mm256_add_pd(level, one), _CMP_GE_OQ),
                      below = _mm256_and_pd(_mm256_cmp_pd(level, one, _CMP_GE_OQ),
                                            _mm256_cmp_pd(_mm256_sub_pd(r, b), level, _CMP_LT_OQ));
        unsure = _mm256_or_pd(unsure, _mm256_or_pd(above, below));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Levels + k), _mm256_cvttpd_epi32(level));
    }
    return _mm256_movemask_pd(unsure) == 0;
}

bool SureLevels(const double* Result, const double* Bound, int32_t* Levels) {
    static const bool avx = __builtin_cpu_supports("avx2");
    return avx ? SureLevelsAvx(Result, Bound, Levels) : SureLevelsScalar(Result, Bound, Levels);
}
} // namespace

void TLevelBank::Levels(const int16_t* X, int32_t* SinSos, int32_t* Goertzel) {
    Levels(X, nullptr, SinSos, Goertzel);
}

void TLevelBank::Levels(const int16_t* X, const double* Doubles, int32_t* SinSos, int32_t* Goertzel) {
    ++FBlocks;
    if (FFast) {
        TDetectorResults r;
        Estimate(X, Doubles, r);
        // (Both always: the bank overwrites what a block it takes was given.)
        const bool sinSos = SureLevels(r.SinSos, FBoundSinSos, SinSos);
        if (SureLevels(r.Goertzel, FBoundGoertzel, Goertzel) && sinSos) return;
    }
    ++FBankBlocks;
    const TDetectorResults r = FBank.Results(X);
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        SinSos[k] = LevelOf(r.SinSos[k]);
        Goertzel[k] = LevelOf(r.Goertzel[k]);
    }
}
