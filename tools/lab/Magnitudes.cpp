// Compiled without contraction into fused multiply-adds (see CMakeLists.txt): each lane must round
// exactly as the scalar recurrence does.
#include "Magnitudes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include <immintrin.h>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int Lanes = 4;
constexpr int MostLanes = 64; // a pass's states live on the stack
// Ten states, the coefficients and the sample fit the sixteen vector registers; a group of five
// takes about 1.4 times a lone vector's time (the recurrence's latency), six spill.
constexpr int GroupVectors = 5;

typedef double v4d __attribute__((vector_size(32)));
typedef double v4du __attribute__((vector_size(32), aligned(8))); // at any double's place
typedef int64_t v4i __attribute__((vector_size(32)));
typedef int64_t v4iu __attribute__((vector_size(32), aligned(8)));

// M vectors of the last two states into Last and Before, lane by lane.
template <int M>
__attribute__((always_inline)) inline void StoreStates(const v4d* S1, const v4d* S2, double* Last,
                                                       double* Before) {
#pragma GCC unroll 8
    for (int v = 0; v < M; ++v) {
        *reinterpret_cast<v4du*>(Last + Lanes * v) = S1[v];
        *reinterpret_cast<v4du*>(Before + Lanes * v) = S2[v];
    }
}

// One step of M recurrences from sample In(v) (vector v's input): the state before the last, S2,
// becomes the new last, so that a pair of steps needs no moves between registers (the same
// operations, in the same order, as s0 = c s1 + (x - s2); s2 = s1; s1 = s0).
template <int M, typename TIn>
__attribute__((always_inline)) inline void Step(const v4d* C, const v4d* S1, v4d* S2, const TIn& In) {
#pragma GCC unroll 8
    for (int v = 0; v < M; ++v)
        S2[v] = C[v] * S1[v] + (In(v) - S2[v]);
}

// The steps over samples From .. To-1, two at a time; Sample(i) gives what each vector reads at i.
template <int M, typename TSample>
__attribute__((always_inline)) inline void Run(const v4d* C, v4d* S1, v4d* S2, int32_t From, int32_t To,
                                               const TSample& Sample) {
    int32_t i = From;
    for (; i + 2 <= To; i += 2) {
        const auto a = Sample(i), b = Sample(i + 1);
        Step<M>(C, S1, S2, a);
        Step<M>(C, S2, S1, b);
    }
    if (i < To) {
        Step<M>(C, S1, S2, Sample(i));
#pragma GCC unroll 8
        for (int v = 0; v < M; ++v)
            std::swap(S1[v], S2[v]);
    }
}

// The last two states of M recurrences at once, each vector four of them, and where Half > 0 also
// the two states after the first Half samples. Unrolled, so that the states stay in registers.
template <int M, typename T>
__attribute__((always_inline)) inline void GroupStates(const T* X, int32_t N, int32_t Half,
                                                       const double* Coeffs, double* Last, double* Before,
                                                       double* HalfLast, double* HalfBefore) {
    v4d c[M], s1[M], s2[M];
#pragma GCC unroll 8
    for (int v = 0; v < M; ++v) {
        c[v] = *reinterpret_cast<const v4du*>(Coeffs + Lanes * v);
        s1[v] = s2[v] = v4d{};
    }
    const auto sample = [X](int32_t I) {
        const double x = X[I];
        return [x](int) { return x; };
    };
    Run<M>(c, s1, s2, 0, Half, sample);
    if (Half > 0) StoreStates<M>(s1, s2, HalfLast, HalfBefore);
    Run<M>(c, s1, s2, Half, N, sample);
    StoreStates<M>(s1, s2, Last, Before);
}

// The same for two inputs at once: the first K vectors read X, vector K (where K < M) reads X where
// its mask is set and W elsewhere, and the rest read W, so that two lists share vectors (the select
// moves bits, it rounds nothing); one select a sample, not one a vector.
template <int M, int K>
__attribute__((always_inline)) inline void
GroupStatesMixed(const double* X, const double* W, int32_t N, int32_t Half, const double* Coeffs,
                 const int64_t* Masks, double* Last, double* Before, double* HalfLast, double* HalfBefore) {
    v4d c[M], s1[M], s2[M];
    v4i m = {};
    if (K < M) m = *reinterpret_cast<const v4iu*>(Masks + Lanes * K);
#pragma GCC unroll 8
    for (int v = 0; v < M; ++v) {
        c[v] = *reinterpret_cast<const v4du*>(Coeffs + Lanes * v);
        s1[v] = s2[v] = v4d{};
    }
    struct TIn {
        v4d X, W, Both;
        const v4d& operator()(int V) const { return V < K ? X : V == K ? Both : W; }
    };
    const auto sample = [X, W, m](int32_t I) {
        const v4d x = {X[I], X[I], X[I], X[I]}, w = {W[I], W[I], W[I], W[I]};
        return TIn{x, w, K < M ? (m ? x : w) : x};
    };
    Run<M>(c, s1, s2, 0, Half, sample);
    if (Half > 0) StoreStates<M>(s1, s2, HalfLast, HalfBefore);
    Run<M>(c, s1, s2, Half, N, sample);
    StoreStates<M>(s1, s2, Last, Before);
}

// GroupStatesMixed<M, K> for K = Pure (0 .. M) at run time.
template <int M, int K = 0>
__attribute__((always_inline)) inline void
MixedGroup(int Pure, const double* X, const double* W, int32_t N, int32_t Half, const double* Coeffs,
           const int64_t* Masks, double* Last, double* Before, double* HalfLast, double* HalfBefore) {
    if constexpr (K < M) {
        if (Pure > K)
            return MixedGroup<M, K + 1>(Pure, X, W, N, Half, Coeffs, Masks, Last, Before, HalfLast,
                                        HalfBefore);
    }
    GroupStatesMixed<M, K>(X, W, N, Half, Coeffs, Masks, Last, Before, HalfLast, HalfBefore);
}

// How many vectors the next group takes of the Left still to run: as even groups of at most
// GroupVectors as cover them (six as three and three, not five and one: a group of one takes
// nearly as long as one of three).
int GroupOf(int Left) {
    const int groups = (Left + GroupVectors - 1) / GroupVectors;
    return (Left + groups - 1) / groups;
}

// The states of each recurrence of the list, a group of vectors at a time.
template <typename T>
__attribute__((always_inline)) inline void StatesOf(const T* X, int32_t N, int32_t Half, const double* Coeffs,
                                                    int Vectors, double* Last, double* Before,
                                                    double* HalfLast, double* HalfBefore) {
    for (int g = 0, m = 0; g < Vectors; g += m) {
        m = GroupOf(Vectors - g);
        const size_t at = size_t(Lanes * g);
        double* hl = Half > 0 ? HalfLast + at : nullptr;
        double* hb = Half > 0 ? HalfBefore + at : nullptr;
        switch (m) {
        case 1:
            GroupStates<1, T>(X, N, Half, Coeffs + at, Last + at, Before + at, hl, hb);
            break;
        case 2:
            GroupStates<2, T>(X, N, Half, Coeffs + at, Last + at, Before + at, hl, hb);
            break;
        case 3:
            GroupStates<3, T>(X, N, Half, Coeffs + at, Last + at, Before + at, hl, hb);
            break;
        case 4:
            GroupStates<4, T>(X, N, Half, Coeffs + at, Last + at, Before + at, hl, hb);
            break;
        default:
            GroupStates<GroupVectors, T>(X, N, Half, Coeffs + at, Last + at, Before + at, hl, hb);
            break;
        }
    }
}

__attribute__((target_clones("avx2", "default"))) void States(const int16_t* X, int32_t N, int32_t Half,
                                                              const double* Coeffs, int Vectors, double* Last,
                                                              double* Before, double* HalfLast,
                                                              double* HalfBefore) {
    StatesOf(X, N, Half, Coeffs, Vectors, Last, Before, HalfLast, HalfBefore);
}
__attribute__((target_clones("avx2", "default"))) void States(const double* X, int32_t N, int32_t Half,
                                                              const double* Coeffs, int Vectors, double* Last,
                                                              double* Before, double* HalfLast,
                                                              double* HalfBefore) {
    StatesOf(X, N, Half, Coeffs, Vectors, Last, Before, HalfLast, HalfBefore);
}

// The states of A lanes reading X and, straight after them, the rest reading W.
__attribute__((target_clones("avx2", "default"))) void
StatesMixed(const double* X, const double* W, int32_t N, int32_t Half, const double* Coeffs,
            const int64_t* Masks, int A, int Vectors, double* Last, double* Before, double* HalfLast,
            double* HalfBefore) {
    for (int g = 0, m = 0; g < Vectors; g += m) {
        m = GroupOf(Vectors - g);
        const size_t at = size_t(Lanes * g);
        double* hl = Half > 0 ? HalfLast + at : nullptr;
        double* hb = Half > 0 ? HalfBefore + at : nullptr;
        // The group's vectors that read X alone.
        const int pure = std::clamp(A / Lanes - g, 0, m);
        switch (m) {
        case 1:
            MixedGroup<1>(pure, X, W, N, Half, Coeffs + at, Masks + at, Last + at, Before + at, hl, hb);
            break;
        case 2:
            MixedGroup<2>(pure, X, W, N, Half, Coeffs + at, Masks + at, Last + at, Before + at, hl, hb);
            break;
        case 3:
            MixedGroup<3>(pure, X, W, N, Half, Coeffs + at, Masks + at, Last + at, Before + at, hl, hb);
            break;
        case 4:
            MixedGroup<4>(pure, X, W, N, Half, Coeffs + at, Masks + at, Last + at, Before + at, hl, hb);
            break;
        default:
            MixedGroup<GroupVectors>(pure, X, W, N, Half, Coeffs + at, Masks + at, Last + at, Before + at, hl,
                                     hb);
            break;
        }
    }
}

double Amplitude(double S1, double S2, double Coeff, int32_t N) {
    const double power = S1 * S1 + S2 * S2 - Coeff * S1 * S2;
    return 2 * std::sqrt(std::max(power, 0.0)) / N;
}

// Amplitude of Count lanes into Out[0 .. Count-1], four at a time where the processor has AVX:
// the same operations in the same order, and a vector's square root and quotient round as the
// scalar ones do.
__attribute__((target("avx2"))) void AmplitudesAvx(const double* S1, const double* S2, const double* Coeffs,
                                                   int Count, int32_t N, double* Out) {
    const __m256d two = _mm256_set1_pd(2), n = _mm256_set1_pd(N), zero = _mm256_setzero_pd();
    int j = 0;
    for (; j + Lanes <= Count; j += Lanes) {
        const __m256d s1 = _mm256_loadu_pd(S1 + j), s2 = _mm256_loadu_pd(S2 + j),
                      c = _mm256_loadu_pd(Coeffs + j);
        const __m256d power = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(s1, s1), _mm256_mul_pd(s2, s2)),
                                            _mm256_mul_pd(_mm256_mul_pd(c, s1), s2));
        // std::max(power, 0.0): 0 where power < 0, else power (a -0 stays -0).
        const __m256d held = _mm256_blendv_pd(power, zero, _mm256_cmp_pd(power, zero, _CMP_LT_OQ));
        _mm256_storeu_pd(Out + j, _mm256_div_pd(_mm256_mul_pd(two, _mm256_sqrt_pd(held)), n));
    }
    for (; j < Count; ++j)
        Out[j] = Amplitude(S1[j], S2[j], Coeffs[j], N);
}

void Amplitudes(const double* S1, const double* S2, const double* Coeffs, int Count, int32_t N, double* Out) {
    static const bool avx = __builtin_cpu_supports("avx2");
    if (avx) return AmplitudesAvx(S1, S2, Coeffs, Count, N, Out);
    for (int j = 0; j < Count; ++j)
        Out[j] = Amplitude(S1[j], S2[j], Coeffs[j], N);
}

// The recurrence's sum s1 - e^(-jw) s2, which is sum x_n e^(jw(m-1-n)) over the samples so far.
struct TSum {
    double Re, Im;
};
TSum SumOf(double S1, double S2, double Coeff, double Sine) {
    return {S1 - Coeff / 2 * S2, Sine * S2};
}

} // namespace

int TMagnitudes::Add(double Hz, double RateHz) {
    if (FCount % Lanes == 0) FCoeffs.resize(FCoeffs.size() + Lanes, 0.0);
    const double w = 2 * Pi * Hz / RateHz;
    FCoeffs[size_t(FCount)] = 2 * std::cos(w);
    FOmegas.push_back(w);
    FSines.push_back(std::sin(w));
    return FCount++;
}

void TMagnitudes::Halves(int32_t N) {
    FHalfN = N;
    FTurnCos.clear();
    FTurnSin.clear();
    // The first half's sum turned by w (N - N/2), so that the second half's is the whole's less it.
    for (double w : FOmegas) {
        FTurnCos.push_back(std::cos(w * (N - N / 2)));
        FTurnSin.push_back(std::sin(w * (N - N / 2)));
    }
}

template <typename T> void TMagnitudes::ComputeAll(const T* X, int32_t N, double* Out) const {
    const int vectors = int(FCoeffs.size()) / Lanes;
    // At most a few dozen figures: the states live on the stack.
    double last[256], before[256];
    for (int base = 0; base < vectors; base += 64) {
        const int v = std::min(64, vectors - base);
        States(X, N, 0, FCoeffs.data() + Lanes * base, v, last, before, nullptr, nullptr);
        for (int j = 0; j < Lanes * v && Lanes * base + j < FCount; ++j)
            Out[Lanes * base + j] = Amplitude(last[j], before[j], FCoeffs[size_t(Lanes * base + j)], N);
    }
}

template <typename T>
void TMagnitudes::ComputeAt(const T* X, int32_t N, const int* Places, int Count, double* Out, int HalvesOf,
                            double* FirstHalf, double* SecondHalf, double* Phase, double* SumRe,
                            double* SumIm) const {
    const bool halves = HalvesOf > 0 && FirstHalf != nullptr && N == FHalfN && N >= 2;
    const int32_t half = halves ? N / 2 : 0;
    // The chosen coefficients side by side, so that they fill as few vectors as they can.
    for (int base = 0; base < Count; base += MostLanes) {
        const int m = std::min(MostLanes, Count - base), vectors = (m + Lanes - 1) / Lanes;
        double coeffs[MostLanes], last[MostLanes], before[MostLanes], halfLast[MostLanes],
            halfBefore[MostLanes];
        for (int j = 0; j < m; ++j)
            coeffs[j] = FCoeffs[size_t(Places[base + j])];
        // Only the last vector's spare lanes need zeros (clearing all of them showed in the profile).
        std::fill(coeffs + m, coeffs + Lanes * vectors, 0.0);
        States(X, N, half, coeffs, vectors, last, before, halfLast, halfBefore);
        // Whole vectors of amplitudes, the spare lanes' too: no scalar rest.
        double amplitudes[MostLanes];
        Amplitudes(last, before, coeffs, Lanes * vectors, N, amplitudes);
        Finish(N, half, Places + base, m, coeffs, last, before, halfLast, halfBefore, Out,
               halves ? HalvesOf - base : 0, FirstHalf, SecondHalf, Phase, SumRe, SumIm, amplitudes);
    }
}

void TMagnitudes::Finish(int32_t N, int32_t Half, const int* Places, int Count, const double* Coeffs,
                         const double* Last, const double* Before, const double* HalfLast,
                         const double* HalfBefore, double* Out, int HalvesOf, double* FirstHalf,
                         double* SecondHalf, double* Phase, double* SumRe, double* SumIm,
                         const double* Given) const {
    double amplitudes[MostLanes];
    if (Given == nullptr) {
        Amplitudes(Last, Before, Coeffs, Count, N, amplitudes);
        Given = amplitudes;
    }
    for (int j = 0; j < Count; ++j)
        Out[Places[j]] = Given[j];
    for (int j = 0; j < std::min(Count, HalvesOf); ++j) {
        const int p = Places[j];
        const double sine = FSines[size_t(p)];
        const TSum whole = SumOf(Last[j], Before[j], Coeffs[j], sine),
                   first = SumOf(HalfLast[j], HalfBefore[j], Coeffs[j], sine);
        const double c = FTurnCos[size_t(p)], s = FTurnSin[size_t(p)];
        const double re = whole.Re - (c * first.Re - s * first.Im),
                     im = whole.Im - (s * first.Re + c * first.Im);
        FirstHalf[p] = 2 * std::sqrt(first.Re * first.Re + first.Im * first.Im) / Half;
        SecondHalf[p] = 2 * std::sqrt(re * re + im * im) / (N - Half);
        if (Phase != nullptr) Phase[p] = std::atan2(whole.Im, whole.Re);
        if (SumRe != nullptr) SumRe[p] = whole.Re;
        if (SumIm != nullptr) SumIm[p] = whole.Im;
    }
}

void TMagnitudes::Compute(const TMagnitudeRun& A, const TMagnitudeRun& B, int32_t N) {
    const auto halvesOf = [N](const TMagnitudeRun& R) {
        return R.HalvesOf > 0 && R.FirstHalf != nullptr && N == R.List->FHalfN && N >= 2;
    };
    const int lanes = A.Count + B.Count, vectors = (lanes + Lanes - 1) / Lanes;
    if (lanes > MostLanes) {
        A.List->ComputeAt(A.X, N, A.Places, A.Count, A.Out, A.HalvesOf, A.FirstHalf, A.SecondHalf, A.Phase,
                          A.SumRe, A.SumIm);
        B.List->ComputeAt(B.X, N, B.Places, B.Count, B.Out, B.HalvesOf, B.FirstHalf, B.SecondHalf, B.Phase,
                          B.SumRe, B.SumIm);
        return;
    }
    // A's lanes, then B's straight after them: at most one vector reads both inputs.
    double coeffs[MostLanes], last[MostLanes], before[MostLanes], halfLast[MostLanes], halfBefore[MostLanes];
    int64_t masks[MostLanes];
    for (int j = 0; j < A.Count; ++j) {
        coeffs[j] = A.List->FCoeffs[size_t(A.Places[j])];
        masks[j] = -1;
    }
    for (int j = 0; j < B.Count; ++j) {
        coeffs[A.Count + j] = B.List->FCoeffs[size_t(B.Places[j])];
        masks[A.Count + j] = 0;
    }
    std::fill(coeffs + lanes, coeffs + Lanes * vectors, 0.0);
    std::fill(masks + lanes, masks + Lanes * vectors, 0);
    // Stopping midway changes no state, so both lists may share the halves' pass.
    const bool halvesA = halvesOf(A), halvesB = halvesOf(B);
    const int32_t half = halvesA || halvesB ? N / 2 : 0;
    StatesMixed(A.X, B.X, N, half, coeffs, masks, A.Count, vectors, last, before, halfLast, halfBefore);
    // Both lists' amplitudes in whole vectors at once (the spare lanes' too): no scalar rest.
    double amplitudes[MostLanes];
    Amplitudes(last, before, coeffs, Lanes * vectors, N, amplitudes);
    A.List->Finish(N, half, A.Places, A.Count, coeffs, last, before, halfLast, halfBefore, A.Out,
                   halvesA ? A.HalvesOf : 0, A.FirstHalf, A.SecondHalf, A.Phase, A.SumRe, A.SumIm,
                   amplitudes);
    const int b = A.Count;
    B.List->Finish(N, half, B.Places, B.Count, coeffs + b, last + b, before + b, halfLast + b, halfBefore + b,
                   B.Out, halvesB ? B.HalvesOf : 0, B.FirstHalf, B.SecondHalf, B.Phase, B.SumRe, B.SumIm,
                   amplitudes + b);
}

void TMagnitudes::Compute(const int16_t* X, int32_t N, double* Out) const {
    ComputeAll(X, N, Out);
}
void TMagnitudes::Compute(const double* X, int32_t N, double* Out) const {
    ComputeAll(X, N, Out);
}
void TMagnitudes::Compute(const int16_t* X, int32_t N, const int* Places, int Count, double* Out,
                          int HalvesOf, double* FirstHalf, double* SecondHalf, double* Phase) const {
    ComputeAt(X, N, Places, Count, Out, HalvesOf, FirstHalf, SecondHalf, Phase);
}
void TMagnitudes::Compute(const double* X, int32_t N, const int* Places, int Count, double* Out) const {
    ComputeAt(X, N, Places, Count, Out, 0, nullptr, nullptr, nullptr);
}

template <typename T> double TMagnitudes::MagnitudeOf(const T* X, int32_t N, double Coeff) {
    double s1 = 0, s2 = 0;
    for (int32_t i = 0; i < N; ++i) {
        const double s0 = Coeff * s1 + (double(X[i]) - s2);
        s2 = s1;
        s1 = s0;
    }
    return Amplitude(s1, s2, Coeff, N);
}

double TMagnitudes::Magnitude(const int16_t* X, int32_t N, double Coeff) {
    return MagnitudeOf(X, N, Coeff);
}
double TMagnitudes::Magnitude(const double* X, int32_t N, double Coeff) {
    return MagnitudeOf(X, N, Coeff);
}
