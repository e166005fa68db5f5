// The detector bank's fast path. Same definitions as CalcFrq, arranged for speed:
// - the eight Goertzel-style resonators run interleaved in one pass, each state rounded to a double at
//   every update exactly as CalcGoertzel does, so every result is bit for bit the same;
// - SinSos reads every step's sine and cosine from a table made once per bank, four
//   frequencies a pass (eight independent accumulator chains), instead of an fsincos per sample. The
//   table holds what an exact evaluation at every anchor (every AnchorInterval steps) turned by an exact
//   offset angle gives; beyond the table's 8192 steps, exact anchors every 8192 steps turn it again.
#include "DetectorBank.h"

#include "CalcFrq.h"
#include "DetectorSteps.h"
#include "Rotation.h"

#include <algorithm>
#include <limits>

namespace {

static_assert(std::numeric_limits<long double>::digits == 64, "the detectors need the x87 format");

constexpr int32_t TableSamples = 8192;
constexpr int32_t GroupSize = 4;
constexpr int32_t Groups = DtmfFreqCount / GroupSize;
static_assert(TableSamples % AnchorInterval == 0 && MaxBankSamples <= TWideAngle::MaxIndex, "");
// The bank's rates keep every step angle where the wide reduction is argued.
static_assert(2 * 3.1416 * DtmfFreqs[DtmfFreqCount - 1] / MinBankRateHz < TWidePi::MaxStep &&
                  2 * 3.1415 * DtmfFreqs[0] / MaxBankRateHz > TWidePi::MinStep,
              "");

using TStep = TDetectorBank::TStep;

// Splits V into its significand's high 48 bits and its low 16 bits, both exact.
void Split(long double V, double& Hi, float& Lo) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &V, sizeof bytes);
    bytes[0] = bytes[1] = 0; // the significand's lowest bytes come first in the x87 format
    long double hi;
    std::memcpy(&hi, bytes, sizeof hi);
    Hi = static_cast<double>(hi);
    Lo = static_cast<float>(V - hi);
}

long double Joined(double Hi, float Lo) {
    return static_cast<long double>(Hi) + static_cast<long double>(Lo); // exact: Lo lies below Hi's bits
}

// Steps 0 .. Count-1 of one frequency, as SinSos's fast path has always formed them: an exact
// angle at every multiple of AnchorInterval, turned by an exact offset.
template <typename TAngle> void FillSteps(double W, int32_t Count, TStep* Out, int32_t Stride) {
    TOffsetTable offsets;
    offsets.Fill<TAngle>(W);
    TAngle anchor(W);
    for (int32_t i = 0; i < Count; ++i) {
        if (i % AnchorInterval == 0) anchor.Set(i);
        long double s, c;
        Rotate(anchor.Sin, anchor.Cos, offsets.At[i % AnchorInterval], s, c);
        TStep& step = Out[size_t(i) * size_t(Stride)];
        Split(s, step.SinHi, step.SinLo);
        Split(c, step.CosHi, step.CosLo);
    }
}

// x * (Hi + Lo) + Sum, the sum stored as a double: steps::Accumulate with the step's sine or cosine,
// since Hi + Lo gives it back exactly. Two loads of a double and a float cost less than one of an
// 80-bit value.
inline double AccumulateStep(double Sum, long double X, double Hi, float Lo) {
    return steps::Accumulate(Sum, X, static_cast<long double>(Hi) + static_cast<long double>(Lo));
}

// The coefficients come as two parts each (see TStep), joined in a register at every update: cheaper
// than loading an 80-bit value, and eight of them do not fit the x87 registers beside the states.
__attribute__((noinline)) void GoertzelAll(const int16_t* X, int32_t N,
                                           const double (&CoeffHi)[DtmfFreqCount],
                                           const float (&CoeffLo)[DtmfFreqCount], double (&S0)[DtmfFreqCount],
                                           double (&S1)[DtmfFreqCount]) {
    // Two generations of the eight states. An update reads the newest and the previous state and
    // overwrites the previous one, which then is the newest: s2 = s1, s1 = s0 without any copy.
    double s[2][DtmfFreqCount] = {};
    auto update = [&](double* previous, const double* newest, int16_t x) {
        for (int32_t k = 0; k < DtmfFreqCount; ++k)
            previous[k] = steps::ResonatorStep(Joined(CoeffHi[k], CoeffLo[k]), newest[k], previous[k], x);
    };
    int32_t i = 0;
    for (; i + 2 <= N; i += 2) {
        update(s[1], s[0], X[i]);
        update(s[0], s[1], X[i + 1]);
    }
    const double* s0 = s[0]; // newest
    const double* s1 = s[1]; // previous
    if (i < N) {
        update(s[1], s[0], X[i]);
        s0 = s[1];
        s1 = s[0];
    }
    std::copy(s0, s0 + DtmfFreqCount, S0);
    std::copy(s1, s1 + DtmfFreqCount, S1);
}

// Four frequencies over Count samples, the steps read straight from the table.
__attribute__((noinline)) void CorrelateSteps(const int16_t* X, int32_t Count, const TStep* Steps,
                                              double (&A)[GroupSize], double (&B)[GroupSize]) {
    double a0 = A[0], a1 = A[1], a2 = A[2], a3 = A[3], b0 = B[0], b1 = B[1], b2 = B[2], b3 = B[3];
    for (int32_t i = 0; i < Count; ++i) {
        const long double x = X[i];
        const TStep* s = Steps + size_t(i) * GroupSize;
        a0 = AccumulateStep(a0, x, s[0].SinHi, s[0].SinLo);
        b0 = AccumulateStep(b0, x, s[0].CosHi, s[0].CosLo);
        a1 = AccumulateStep(a1, x, s[1].SinHi, s[1].SinLo);
        b1 = AccumulateStep(b1, x, s[1].CosHi, s[1].CosLo);
        a2 = AccumulateStep(a2, x, s[2].SinHi, s[2].SinLo);
        b2 = AccumulateStep(b2, x, s[2].CosHi, s[2].CosLo);
        a3 = AccumulateStep(a3, x, s[3].SinHi, s[3].SinLo);
        b3 = AccumulateStep(b3, x, s[3].CosHi, s[3].CosLo);
    }
    A[0] = a0, A[1] = a1, A[2] = a2, A[3] = a3, B[0] = b0, B[1] = b1, B[2] = b2, B[3] = b3;
}

// The same beyond the table: each step is the table's turned by the anchor's angle.
__attribute__((noinline)) void CorrelateTurned(const int16_t* X, int32_t Count, const TStep* Steps,
                                               const long double (&AnchorSin)[GroupSize],
                                               const long double (&AnchorCos)[GroupSize],
                                               double (&A)[GroupSize], double (&B)[GroupSize]) {
    for (int32_t i = 0; i < Count; ++i) {
        const long double x = X[i];
        for (int32_t f = 0; f < GroupSize; ++f) {
            const TStep& t = Steps[size_t(i) * GroupSize + size_t(f)];
            const TOffsetTable::TOffset by{Joined(t.CosHi, t.CosLo), Joined(t.SinHi, t.SinLo)};
            long double s, c;
            Rotate(AnchorSin[f], AnchorCos[f], by, s, c);
            A[f] = steps::Accumulate(A[f], x, s);
            B[f] = steps::Accumulate(B[f], x, c);
        }
    }
}

} // namespace

TDetectorBank::TDetectorBank(int32_t N, double Fs) : FN(N), FFs(Fs) {
    FFast = N >= 1 && N <= MaxBankSamples && Fs >= MinBankRateHz && Fs <= MaxBankRateHz;
    if (FFast) x87::WithExtendedPrecision(Build, this);
}

__attribute__((noinline)) void TDetectorBank::Build(TDetectorBank* Bank) {
    const int32_t n = Bank->FN;
    Bank->FTableSamples = std::min(n, TableSamples);
    const int32_t anchors = (n - 1) / TableSamples + 1;
    Bank->FSteps.resize(size_t(DtmfFreqCount) * size_t(Bank->FTableSamples));
    Bank->FAnchors.resize(size_t(DtmfFreqCount) * size_t(anchors));
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        Bank->FResonatorAngle[k] = steps::ResonatorAngle(DtmfFreqs[k], Bank->FFs);
        Split(steps::ResonatorCoefficient(Bank->FResonatorAngle[k]), Bank->FCoeffHi[k], Bank->FCoeffLo[k]);
        Bank->FDecay[k] = steps::ResonatorDecay(Bank->FResonatorAngle[k]);
        const double w = steps::SinSosStepAngle(DtmfFreqs[k], Bank->FFs);
        TStep* out = &Bank->FSteps[size_t(k / GroupSize) * size_t(Bank->FTableSamples) * GroupSize +
                                   size_t(k % GroupSize)];
        // The narrower reduction wherever it holds, which keeps the bench's own setting bit for bit
        // what it was before the bank; the wider one elsewhere.
        if (n <= TExactAngle::MaxIndex && static_cast<long double>(n - 1) * w < 3200)
            FillSteps<TExactAngle>(w, Bank->FTableSamples, out, GroupSize);
        else
            FillSteps<TWideAngle>(w, Bank->FTableSamples, out, GroupSize);
        TWideAngle anchor(w);
        for (int32_t m = 0; m < anchors; ++m) {
            anchor.Set(m * TableSamples);
            Bank->FAnchors[size_t(m) * DtmfFreqCount + size_t(k)] = {anchor.Sin, anchor.Cos};
        }
    }
}

const TStep& TDetectorBank::Step(int32_t J, int32_t K) const {
    return FSteps[(size_t(K / GroupSize) * size_t(FTableSamples) + size_t(J)) * GroupSize +
                  size_t(K % GroupSize)];
}

void TDetectorBank::StepSinCos(int32_t I, int32_t K, long double& Sin, long double& Cos) const {
    const TStep& t = Step(I % FTableSamples, K);
    Sin = Joined(t.SinHi, t.SinLo);
    Cos = Joined(t.CosHi, t.CosLo);
    if (I < FTableSamples) return;
    const TAnchor& a = FAnchors[size_t(I / FTableSamples) * DtmfFreqCount + size_t(K)];
    Rotate(a.Sin, a.Cos, {Cos, Sin}, Sin, Cos);
}

__attribute__((noinline)) TDetectorResults* TDetectorBank::Compute(const TDetectorBank* Bank,
                                                                   const int16_t* X, TDetectorResults* R) {
    const int32_t n = Bank->FN;
    double s0[DtmfFreqCount], s1[DtmfFreqCount];
    GoertzelAll(X, n, Bank->FCoeffHi, Bank->FCoeffLo, s0, s1);
    for (int32_t k = 0; k < DtmfFreqCount; ++k)
        R->Goertzel[k] = steps::ResonatorOutputWith(s0[k], s1[k], Bank->FDecay[k], n);

    const int32_t table = Bank->FTableSamples;
    for (int32_t g = 0; g < Groups; ++g) {
        const TStep* group = &Bank->FSteps[size_t(g) * size_t(table) * GroupSize];
        double a[GroupSize] = {}, b[GroupSize] = {};
        CorrelateSteps(X, table, group, a, b);
        for (int32_t base = table; base < n; base += table) {
            long double anchorSin[GroupSize], anchorCos[GroupSize];
            for (int32_t f = 0; f < GroupSize; ++f) {
                const TAnchor& anchor =
                    Bank->FAnchors[size_t(base / table) * DtmfFreqCount + size_t(g * GroupSize + f)];
                anchorSin[f] = anchor.Sin;
                anchorCos[f] = anchor.Cos;
            }
            CorrelateTurned(X + base, std::min(table, n - base), group, anchorSin, anchorCos, a, b);
        }
        for (int32_t f = 0; f < GroupSize; ++f)
            R->SinSos[g * GroupSize + f] = steps::SinSosOutput(a[f], b[f], n);
    }
    return R;
}

TDetectorResults TDetectorBank::Results(const int16_t* X) const {
    if (!FFast) return DetectorResultsReference(X, FN, FFs);
    TDetectorResults r;
    x87::WithExtendedPrecision(Compute, this, X, &r);
    return r;
}

TDetectorResults DetectorResultsReference(const int16_t* X, int32_t N, double Fs) {
    TDetectorResults r;
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        // Goertzel first, then SinSos, for every frequency.
        r.Goertzel[k] = CalcGoertzel(X, N, DtmfFreqs[k], Fs);
        r.SinSos[k] = CalcSinCos(X, N, DtmfFreqs[k], Fs);
    }
    return r;
}
