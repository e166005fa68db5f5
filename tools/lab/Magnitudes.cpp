// Compiled without contraction into fused multiply-adds (see CMakeLists.txt): each lane must round
// exactly as the scalar recurrence does.
#include "Magnitudes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int Lanes = 4;
constexpr int GroupVectors = 5; // ten states and the sample fit the sixteen vector registers

typedef double v4d __attribute__((vector_size(32)));
typedef double v4du __attribute__((vector_size(32), aligned(8))); // at any double's place

// The last two states of M recurrences at once, each vector four of them. Unrolled, so that the
// states stay in registers.
template <int M, typename T>
__attribute__((always_inline)) inline void GroupStates(const T* X, int32_t N, const double* Coeffs,
                                                       double* Last, double* Before) {
    v4d c[M], s1[M], s2[M];
#pragma GCC unroll 8
    for (int v = 0; v < M; ++v) {
        c[v] = *reinterpret_cast<const v4du*>(Coeffs + Lanes * v);
        s1[v] = s2[v] = v4d{};
    }
    for (int32_t i = 0; i < N; ++i) {
        const double x = X[i];
#pragma GCC unroll 8
        for (int v = 0; v < M; ++v) {
            const v4d s0 = (x + c[v] * s1[v]) - s2[v];
            s2[v] = s1[v];
            s1[v] = s0;
        }
    }
#pragma GCC unroll 8
    for (int v = 0; v < M; ++v) {
        *reinterpret_cast<v4du*>(Last + Lanes * v) = s1[v];
        *reinterpret_cast<v4du*>(Before + Lanes * v) = s2[v];
    }
}

// The last two states of each recurrence of the list, GroupVectors vectors at a time.
template <typename T>
__attribute__((always_inline)) inline void StatesOf(const T* X, int32_t N, const double* Coeffs, int Vectors,
                                                    double* Last, double* Before) {
    for (int g = 0; g < Vectors; g += GroupVectors) {
        const size_t at = size_t(Lanes * g);
        switch (std::min(GroupVectors, Vectors - g)) {
        case 1:
            GroupStates<1, T>(X, N, Coeffs + at, Last + at, Before + at);
            break;
        case 2:
            GroupStates<2, T>(X, N, Coeffs + at, Last + at, Before + at);
            break;
        case 3:
            GroupStates<3, T>(X, N, Coeffs + at, Last + at, Before + at);
            break;
        case 4:
            GroupStates<4, T>(X, N, Coeffs + at, Last + at, Before + at);
            break;
        default:
            GroupStates<GroupVectors, T>(X, N, Coeffs + at, Last + at, Before + at);
            break;
        }
    }
}

__attribute__((target_clones("avx2", "default"))) void
States(const int16_t* X, int32_t N, const double* Coeffs, int Vectors, double* Last, double* Before) {
    StatesOf(X, N, Coeffs, Vectors, Last, Before);
}
__attribute__((target_clones("avx2", "default"))) void
States(const double* X, int32_t N, const double* Coeffs, int Vectors, double* Last, double* Before) {
    StatesOf(X, N, Coeffs, Vectors, Last, Before);
}

double Amplitude(double S1, double S2, double Coeff, int32_t N) {
    const double power = S1 * S1 + S2 * S2 - Coeff * S1 * S2;
    return 2 * std::sqrt(std::max(power, 0.0)) / N;
}

} // namespace

int TMagnitudes::Add(double Hz, double RateHz) {
    if (FCount % Lanes == 0) FCoeffs.resize(FCoeffs.size() + Lanes, 0.0);
    FCoeffs[size_t(FCount)] = 2 * std::cos(2 * Pi * Hz / RateHz);
    return FCount++;
}

template <typename T> void TMagnitudes::ComputeAll(const T* X, int32_t N, double* Out) const {
    const int vectors = int(FCoeffs.size()) / Lanes;
    // At most a few dozen figures: the states live on the stack.
    double last[256], before[256];
    for (int base = 0; base < vectors; base += 64) {
        const int v = std::min(64, vectors - base);
        States(X, N, FCoeffs.data() + Lanes * base, v, last, before);
        for (int j = 0; j < Lanes * v && Lanes * base + j < FCount; ++j)
            Out[Lanes * base + j] = Amplitude(last[j], before[j], FCoeffs[size_t(Lanes * base + j)], N);
    }
}

template <typename T>
void TMagnitudes::ComputeAt(const T* X, int32_t N, const int* Places, int Count, double* Out) const {
    // The chosen coefficients side by side, so that they fill as few vectors as they can.
    for (int base = 0; base < Count; base += 64) {
        const int m = std::min(64, Count - base), vectors = (m + Lanes - 1) / Lanes;
        double coeffs[64] = {}, last[64], before[64];
        for (int j = 0; j < m; ++j)
            coeffs[j] = FCoeffs[size_t(Places[base + j])];
        States(X, N, coeffs, vectors, last, before);
        for (int j = 0; j < m; ++j)
            Out[Places[base + j]] = Amplitude(last[j], before[j], coeffs[j], N);
    }
}

void TMagnitudes::Compute(const int16_t* X, int32_t N, double* Out) const {
    ComputeAll(X, N, Out);
}
void TMagnitudes::Compute(const double* X, int32_t N, double* Out) const {
    ComputeAll(X, N, Out);
}
void TMagnitudes::Compute(const int16_t* X, int32_t N, const int* Places, int Count, double* Out) const {
    ComputeAt(X, N, Places, Count, Out);
}
void TMagnitudes::Compute(const double* X, int32_t N, const int* Places, int Count, double* Out) const {
    ComputeAt(X, N, Places, Count, Out);
}

template <typename T> double TMagnitudes::MagnitudeOf(const T* X, int32_t N, double Coeff) {
    double s1 = 0, s2 = 0;
    for (int32_t i = 0; i < N; ++i) {
        const double s0 = double(X[i]) + Coeff * s1 - s2;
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
