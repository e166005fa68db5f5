// The magnitudes of a block's components at a list of frequencies: for each, the amplitude
// 2 |sum x e^(-jwi)| / N by the Goertzel recurrence, whose s1^2 + s2^2 - 2 cos(w) s1 s2 is that sum's
// squared magnitude whatever the tone's phase. The list is a table of coefficients, so a figure more
// is a coefficient more; all of them run in one pass over the samples, four to a vector, each lane
// with exactly the operations of one scalar recurrence (Magnitude), so the vectors change no bit.
// Accuracy: the recurrence in doubles, against the exact sum, is within 1e-9 (in sample units, full
// scale being 32768) at the receiver's 144 samples and within 1e-7 up to 8192 samples, at 8 and
// 48 kHz (measured: 2e-10 and 9e-9; held in tests/lab, LabMagnitudes).
#pragma once

#include <cstdint>
#include <vector>

class TMagnitudes;

// One list's share of a joint pass: the magnitudes at its Count places in Places over X[0] ..
// X[N-1], into their places in Out, and the halves of the first HalvesOf of them, as
// TMagnitudes::Compute gives them for one list.
struct TMagnitudeRun {
    const TMagnitudes* List;
    const double* X;
    const int* Places;
    int Count;
    double* Out;
    int HalvesOf = 0;
    double* FirstHalf = nullptr;
    double* SecondHalf = nullptr;
    // With the halves, where not null: the phase of the whole block's sum (radians), by place.
    double* Phase = nullptr;
    // With the halves, where not null: that sum's real and imaginary parts, by place, for a caller
    // that takes the phase (their atan2) only where it reads it.
    double* SumRe = nullptr;
    double* SumIm = nullptr;
};

class TMagnitudes {
public:
    // Adds the frequency Hz at RateHz to the list; returns its place in Compute's output.
    int Add(double Hz, double RateHz);
    int Count() const { return FCount; }

    // The magnitude at every frequency of the list over X[0] .. X[N-1], into Out[0 .. Count()-1]:
    // samples, or a block already weighted by a window (whose own gain the caller divides out).
    void Compute(const int16_t* X, int32_t N, double* Out) const;
    void Compute(const double* X, int32_t N, double* Out) const;
    // The same at the Count places of the list in Places only, each into its place in Out; for the
    // first HalvesOf of those places (after Halves(N)), also the magnitude over X[0] .. X[N/2-1] and
    // over the rest into their places in FirstHalf and SecondHalf, from the same pass: the first
    // half's sum is the recurrence's midway, the second's the whole's less it.
    void Compute(const int16_t* X, int32_t N, const int* Places, int Count, double* Out, int HalvesOf = 0,
                 double* FirstHalf = nullptr, double* SecondHalf = nullptr, double* Phase = nullptr) const;
    void Compute(const double* X, int32_t N, const int* Places, int Count, double* Out) const;
    // Two runs over blocks of N samples in one pass, their lanes side by side so that they fill
    // fewer vectors than apart (a block and its windowed copy: ten and nine figures in five vectors,
    // not six): a group of vectors waits on the recurrence's latency, so five cost little more than
    // three. The same bits as each run's own Compute.
    static void Compute(const TMagnitudeRun& A, const TMagnitudeRun& B, int32_t N);
    // Makes the halves of blocks of N samples (for every frequency added so far).
    void Halves(int32_t N);

    // The same for one coefficient 2 cos(w), one sample at a time: the reference of Compute.
    static double Magnitude(const int16_t* X, int32_t N, double Coeff);
    static double Magnitude(const double* X, int32_t N, double Coeff);

private:
    template <typename T> void ComputeAll(const T* X, int32_t N, double* Out) const;
    template <typename T>
    void ComputeAt(const T* X, int32_t N, const int* Places, int Count, double* Out, int HalvesOf,
                   double* FirstHalf, double* SecondHalf, double* Phase, double* SumRe = nullptr,
                   double* SumIm = nullptr) const;
    // The magnitudes (and halves) from the recurrences' states, lane j at place Places[j] (the
    // magnitudes Given, where not null, lane by lane).
    void Finish(int32_t N, int32_t Half, const int* Places, int Count, const double* Coeffs,
                const double* Last, const double* Before, const double* HalfLast, const double* HalfBefore,
                double* Out, int HalvesOf, double* FirstHalf, double* SecondHalf, double* Phase,
                double* SumRe = nullptr, double* SumIm = nullptr, const double* Given = nullptr) const;
    template <typename T> static double MagnitudeOf(const T* X, int32_t N, double Coeff);

    int FCount = 0;
    std::vector<double> FCoeffs;         // padded with zeros to whole vectors
    std::vector<double> FOmegas, FSines; // each frequency in radians a sample, and its sine
    // For halves of N samples: each frequency's turn over the second half, cos and sin.
    int32_t FHalfN = 0;
    std::vector<double> FTurnCos, FTurnSin;
};
