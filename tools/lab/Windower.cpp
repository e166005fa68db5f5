#include "Windower.h"

#include "Decisions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double Pi = 3.14159265358979323846;

// The largest |sample| of X[0] .. X[Count-1] (Count >= 1) and the sum of the squares of its first N
// samples: integers, so the same in any order, and so in vectors.
__attribute__((target_clones("avx2", "default"))) int32_t Peak(const int16_t* X, int32_t Count) {
    int32_t peak = 0;
    for (int32_t i = 0; i < Count; ++i)
        peak = std::max(peak, std::abs(int32_t(X[i])));
    return peak;
}

__attribute__((target_clones("avx2", "default"))) int64_t SumOfSquares(const int16_t* X, int32_t N) {
    int64_t sum = 0;
    for (int32_t i = 0; i < N; ++i)
        sum += int32_t(X[i]) * int32_t(X[i]);
    return sum;
}

typedef double v4d __attribute__((vector_size(32)));
typedef double v4du __attribute__((vector_size(32), aligned(8))); // at any double's place

// Samples as doubles, exactly.
__attribute__((target_clones("avx2", "default"))) void ToDoubles(const int16_t* X, size_t Count,
                                                                 double* __restrict Out) {
    for (size_t i = 0; i < Count; ++i)
        Out[i] = X[i];
}

// X[0] .. X[N-1] under the window Hann into Windowed; returns the windowed block's sum of squares,
// as eight running sums (place i into sum i % 8) added pairwise. Products and sums each round on
// their own (no fused multiply-add), so any vector width gives the same bits.
__attribute__((target_clones("avx2", "default"))) double Windowed(const double* X, const double* Hann,
                                                                  int32_t N, double* Windowed) {
    v4d low = {}, high = {}; // sums 0 to 3 and 4 to 7
    int32_t i = 0;
    for (; i + 8 <= N; i += 8) {
        const v4d wx = *reinterpret_cast<const v4du*>(Hann + i) * *reinterpret_cast<const v4du*>(X + i),
                  wy = *reinterpret_cast<const v4du*>(Hann + i + 4) *
                       *reinterpret_cast<const v4du*>(X + i + 4);
        *reinterpret_cast<v4du*>(Windowed + i) = wx;
        *reinterpret_cast<v4du*>(Windowed + i + 4) = wy;
        const v4d sx = wx * wx, sy = wy * wy;
        low += sx;
        high += sy;
    }
    double sums[8] = {low[0], low[1], low[2], low[3], high[0], high[1], high[2], high[3]};
    for (; i < N; ++i) {
        Windowed[i] = Hann[i] * X[i];
        const double square = Windowed[i] * Windowed[i];
        sums[0] += square;
    }
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

// The sums of X times C and of X times S over N places, each as four running sums (place i into sum
// i % 4) added pairwise, as any vector width makes them.
__attribute__((target_clones("avx2", "default"))) void
Correlate(const double* X, const double* C, const double* S, int32_t N, double& Re, double& Im) {
    v4d re = {}, im = {};
    int32_t i = 0;
    for (; i + 4 <= N; i += 4) {
        const v4d x = *reinterpret_cast<const v4du*>(X + i);
        re += x * *reinterpret_cast<const v4du*>(C + i);
        im += x * *reinterpret_cast<const v4du*>(S + i);
    }
    for (int k = 0; i < N; ++i, ++k) {
        re[k] += X[i] * C[i];
        im[k] += X[i] * S[i];
    }
    Re = (re[0] + re[1]) + (re[2] + re[3]);
    Im = (im[0] + im[1]) + (im[2] + im[3]);
}

} // namespace

TWindower::TWindower(int32_t Block, int32_t Hop, double RateHz, const TWindowFigures& Figures)
    : FBank(Block, RateHz), FHop(Hop), FGuards(Figures.GuardOffset > 0), FTones(Figures.Tones),
      FCopy(size_t(std::max(Block, Hop)), 0) {
    // Room for the doubles of up to 32 hops' windows (64 Ki doubles at most beyond the copy's own)
    // before they move back to the front.
    const size_t hop = size_t(Hop), turns = Hop < Block ? std::clamp<size_t>(65536 / hop, 1, 32) : 0;
    FDoubles.resize(FCopy.size() + turns * hop, 0.0);
    const double GuardOffset = Figures.GuardOffset, BandOffset = Figures.BandOffset;
    const TNearBands& Near = Figures.Near;
    for (auto& p : FPlaces)
        std::fill(p, p + GuardPlaces, -1);
    if (!FGuards) {
        // The tone figures alone: each frequency's magnitude at nominal.
        if (FTones)
            for (int32_t k = 0; k < DtmfFreqCount; ++k)
                FPlaces[k][GuardNominal] = FMagnitudes.Add(DtmfFreqs[k], RateHz);
        FFigures.resize(size_t(FMagnitudes.Count()));
        return;
    }
    // Each DTMF frequency's figures: at nominal, at its two guards and, where the band is wider than
    // the nominal frequency alone, at the band's two edges.
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        const double f = DtmfFreqs[k];
        int* p = FPlaces[k];
        p[GuardNominal] = FMagnitudes.Add(f, RateHz);
        p[GuardBelow] = FMagnitudes.Add(f * (1 - GuardOffset), RateHz);
        p[GuardAbove] = FMagnitudes.Add(f * (1 + GuardOffset), RateHz);
        if (BandOffset > 0) {
            p[BandBelow] = FMagnitudes.Add(f * (1 - BandOffset), RateHz);
            p[BandAbove] = FMagnitudes.Add(f * (1 + BandOffset), RateHz);
        }
    }
    FFigures.resize(size_t(FMagnitudes.Count()));
    FNear = Near.LowHz > 0;
    if (!FNear) return;
    const int32_t n = Block;
    for (int32_t i = 0; i < n; ++i) {
        FHann.push_back(0.5 - 0.5 * std::cos(2 * Pi * i / n));
        FHannSum += FHann.back();
        FHannSquares += FHann.back() * FHann.back();
    }
    FWindowed.resize(size_t(n));
    FDialPair = Figures.DialPairDb > 0 ? std::pow(10.0, Figures.DialPairDb / 20) : 0;
    // Each key's harmonic lines within the groups' bands, their cosines and sines over the block.
    FHarmonics = Figures.HarmonicLines;
    for (int32_t low = 0; low < 4 && FHarmonics; ++low)
        for (int32_t high = 4; high < 8; ++high) {
            const double a = DtmfFreqs[low], b = DtmfFreqs[high];
            std::vector<size_t>& lines = FHarmonicLines[low][high - 4];
            for (double f : {(a + b) / 2, (3 * a - b) / 2, (3 * b - a) / 2}) {
                if (f < Near.LowHz || f > Near.HighHz) continue;
                lines.push_back(FHarmonicCos.size());
                for (int32_t i = 0; i < n; ++i) {
                    FHarmonicCos.push_back(std::cos(2 * Pi * f / RateHz * i));
                    FHarmonicSin.push_back(std::sin(2 * Pi * f / RateHz * i));
                }
            }
        }
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        const double f = DtmfFreqs[k];
        FWindowedPlaces[k][0] = FWindowedMagnitudes.Add(f, RateHz);
        FWindowedPlaces[k][1] = FWindowedMagnitudes.Add(f * (1 - BandOffset), RateHz);
        FWindowedPlaces[k][2] = FWindowedMagnitudes.Add(f * (1 + BandOffset), RateHz);
    }
    // The DFT bins from LowHz up to (not including) HighHz, below half the rate; how many.
    const auto addBins = [&](double LowHz, double HighHz) {
        const size_t before = FBandPlaces.size();
        for (int32_t k = 1; 2 * k < n; ++k) {
            const double f = RateHz * k / n;
            if (f >= LowHz && f < HighHz) FBandPlaces.push_back(FWindowedMagnitudes.Add(f, RateHz));
        }
        return FBandPlaces.size() - before;
    };
    FLowBins = addBins(Near.LowHz, Near.SplitHz);
    FHighBins = addBins(Near.SplitHz, Near.HighHz);
    for (double f : DialToneHz)
        FBandPlaces.push_back(FWindowedMagnitudes.Add(f, RateHz));
    FWindowedFigures.resize(size_t(FWindowedMagnitudes.Count()));
    FWindowedAt.resize(size_t(FWindowedMagnitudes.Count()));
    FMagnitudes.Halves(Block);
    FFirstHalves.resize(size_t(FMagnitudes.Count()));
    FSecondHalves.resize(size_t(FMagnitudes.Count()));
    FSumRe.resize(size_t(FMagnitudes.Count()));
    FSumIm.resize(size_t(FMagnitudes.Count()));
    FStepHz = RateHz / (2 * Pi * double(Hop));
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        FPreviousPhase[k] = std::nan("");
        FStepTurn[k] = std::remainder(2 * Pi * DtmfFreqs[k] / RateHz * Hop, 2 * Pi);
    }
    if (Figures.NoiseFloorS > 0) {
        FFloorWindows = std::max(1L, std::lround(Figures.NoiseFloorS * RateHz / Hop));
        FFloorGain = std::pow(10.0, Figures.NoiseFloorDb / 10);
        FFloorRing.resize(size_t(FFloorWindows));
    }
}

void TWindower::Push(const int16_t* X, size_t Count, const TWindowOut& Out) {
    while (Count > 0) {
        const size_t n = std::min(Count, FCopy.size() - FFill);
        std::memcpy(FCopy.data() + FFill, X, n * sizeof(int16_t));
        ToDoubles(X, n, Doubles() + FFill);
        FFill += n;
        X += n;
        Count -= n;
        if (FFill == FCopy.size()) {
            Emit(long(FFill), Out);
            Advance();
        }
    }
}

void TWindower::Finish(const TWindowOut& Out) {
    // Every window that starts before the end, each with what the input left in its places (the
    // copy's: the doubles' places past the input's end are not those).
    while (FFill > 0) {
        ToDoubles(FCopy.data(), FCopy.size(), Doubles());
        Emit(long(FFill), Out);
        Advance();
    }
}

void TWindower::Push(const int16_t* X, size_t Count, std::vector<TWindowLevels>& Out) {
    Push(X, Count, [&Out](const TWindowLevels& W) { Out.push_back(W); });
}

void TWindower::Finish(std::vector<TWindowLevels>& Out) {
    Finish([&Out](const TWindowLevels& W) { Out.push_back(W); });
}

void TWindower::Emit(long Samples, const TWindowOut& Out) {
    TWindowLevels& w = FWindow;
    const int32_t n = FBank.Samples();
    const int16_t* x = FCopy.data();
    w.Samples = Samples;
    w.Levels.Peak = Peak(x, FHop); // the hop's samples, as a bench buffer's (SamplesPeak); Hop >= 1
    FBank.Levels(x, Doubles(), w.Levels.SinSos, w.Levels.Goertzel);
    // Squares of 16-bit samples are exact, and so is their sum below 2^53 (2^20 of them are 2^50):
    // the same in integers as in doubles.
    w.MeanSquare = double(SumOfSquares(x, n)) / n;
    Figures(w);
    Out(w);
}

void TWindower::OnlyWhereRead(const TDigitRule& Rule, bool EveryWindow, bool DecisionsOnly) {
    FOnlyRead = true;
    FEveryWindow = EveryWindow;
    FDecisionsOnly = DecisionsOnly && !EveryWindow;
    FRule = Rule;
    FGate = InBandGateOf(Rule);
    FHarmonicTwist = std::pow(10.0, Rule.HarmonicTwistDb / 20) * (1 + 1e-9);
}

void TWindower::FloorOnlyWhereRead(const TDigitRule& Rule) {
    FRule = Rule;
}

void TWindower::Figures(TWindowLevels& W) {
    W.HasGuards = W.HasTones = false;
    ++FWindowIndex;
    if (!FGuards && !FTones && !FOnlyRead) return;
    // Each detector's reading takes each group's strongest frequency; whether either may hold a
    // digit (with no rule given, every window may). The stream asks the same, so it is kept.
    auto& strongest = FStrongestPair;
    for (int d = 0; d < 2; ++d)
        FMayHold[d] = MayHoldDigit(DetectorLevels(W.Levels, TDetector(d)), W.Levels.Peak, W.MeanSquare, FRule,
                                   strongest[d][0], strongest[d][1]);
    if (!FGuards && !FTones) return;
    for (const auto& s : strongest)
        FStrongest[s[0]] = FStrongest[s[1]] = true;
    // Where only read, the harmonic lines only of the pairs twisted far enough for the clause (a
    // hair looser than it).
    const bool onlyTwisted = FHarmonics && FOnlyRead && !FEveryWindow;
    for (int d = 0; d < 2 && onlyTwisted; ++d) {
        const int32_t* levels = DetectorLevels(W.Levels, TDetector(d));
        const auto atLeast1 = [](int32_t V) { return V < 1 ? 1.0 : double(V); };
        FHarmonicNeeded[d] = FMayHold[d] && atLeast1(levels[strongest[d][1]]) <
                                                FHarmonicTwist * atLeast1(levels[strongest[d][0]]);
    }
    const bool either = FMayHold[0] || FMayHold[1];
    // The frequencies to measure: all, or those strongest ones.
    bool at[DtmfFreqCount];
    if (FOnlyRead) {
        std::copy(FStrongest, FStrongest + DtmfFreqCount, at);
        if (!either && !FEveryWindow) {
            std::fill(FStrongest, FStrongest + DtmfFreqCount, false);
            if (FFloorWindows > 0) Floor(W, 0);
            std::fill(FPreviousPhase, FPreviousPhase + DtmfFreqCount, std::nan(""));
            std::fill(FPreviousPending, FPreviousPending + DtmfFreqCount, false);
            return;
        }
    } else {
        std::fill(at, at + DtmfFreqCount, true);
    }
    FFloorCounts = either;
    // Where only decisions are read, a reading whose levels' margins and twist refuse it reads no
    // guard, band's edge or offset: a frequency that is no other reading's needs only what the floor,
    // a run's edges and the next window's offsets read (the tones' windowed figures, the nominal
    // places' halves and sums), not the guards or bands' edges.
    bool decides[DtmfFreqCount];
    std::copy(at, at + DtmfFreqCount, decides);
    if (FDecisionsOnly && FNear) {
        std::fill(decides, decides + DtmfFreqCount, false);
        for (int d = 0; d < 2; ++d) {
            FByLevels[d] = FMayHold[d] && MayHoldByLevels(DetectorLevels(W.Levels, TDetector(d)),
                                                          strongest[d][0], strongest[d][1], FGate);
            if (FByLevels[d]) decides[strongest[d][0]] = decides[strongest[d][1]] = true;
        }
    }
    // The nominal places first: with in-band figures, their halves come from the same pass.
    int places[DtmfFreqCount * GuardPlaces], count = 0;
    for (int32_t k = 0; k < DtmfFreqCount; ++k)
        if (at[k]) places[count++] = FPlaces[k][GuardNominal];
    const int nominals = count;
    for (int32_t k = 0; k < DtmfFreqCount; ++k)
        for (int g = GuardNominal + 1; g < GuardPlaces && decides[k]; ++g)
            if (FPlaces[k][g] >= 0) places[count++] = FPlaces[k][g];
    if (FNear) {
        // The windowed tones and dial tones in the guards' pass, side by side in its vectors.
        Window();
        const TMagnitudeRun guards{&FMagnitudes,
                                   Doubles(),
                                   places,
                                   count,
                                   FFigures.data(),
                                   nominals,
                                   FFirstHalves.data(),
                                   FSecondHalves.data(),
                                   nullptr,
                                   FSumRe.data(),
                                   FSumIm.data()};
        int windowedCount = WindowedTonePlaces(at);
        // The last vector's spare lanes take the last of the bands' bins, which then need no lanes
        // of their own (six vectors' pass of 21 bins becomes one of five where one lane is spare).
        const size_t bins = FLowBins + FHighBins;
        FSpareBins = std::min(size_t((4 - (count + windowedCount) % 4) % 4), bins);
        for (size_t j = bins - FSpareBins; j < bins; ++j)
            FWindowedAt[size_t(windowedCount++)] = FBandPlaces[j];
        const TMagnitudeRun windowed{&FWindowedMagnitudes, FWindowed.data(), FWindowedAt.data(),
                                     windowedCount, FWindowedFigures.data()};
        TMagnitudes::Compute(guards, windowed, FBank.Samples());
    } else {
        FMagnitudes.Compute(FCopy.data(), FBank.Samples(), places, count, FFigures.data());
    }
    W.HasGuards = FGuards;
    W.HasTones = FTones;
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        const int* p = FPlaces[k];
        if (!at[k]) {
            W.Guards.Nominal[k] = W.Guards.Below[k] = W.Guards.Above[k] = W.Guards.Band[k] = W.Tones[k] = 0;
            W.Guards.FirstHalf[k] = W.Guards.SecondHalf[k] = 0;
            W.Guards.StepOffsetHz[k] = FPreviousPhase[k] = std::nan("");
            FPreviousPending[k] = false;
            continue;
        }
        if (!FGuards) {
            W.Tones[k] = FFigures[size_t(p[GuardNominal])];
            continue;
        }
        W.Guards.Nominal[k] = FFigures[size_t(p[GuardNominal])];
        W.Guards.Band[k] = W.Guards.Nominal[k];
        if (decides[k]) {
            W.Guards.Below[k] = FFigures[size_t(p[GuardBelow])];
            W.Guards.Above[k] = FFigures[size_t(p[GuardAbove])];
            for (int edge : {BandBelow, BandAbove})
                if (p[edge] >= 0) W.Guards.Band[k] = std::max(W.Guards.Band[k], FFigures[size_t(p[edge])]);
        } else {
            // Read by nothing: no reading of this window is a digit or keeps one going (its phase
            // still is, by the next window's offset).
            W.Guards.Below[k] = W.Guards.Above[k] = 0;
        }
        W.Tones[k] = W.Guards.Band[k];
        if (FNear) {
            W.Guards.FirstHalf[k] = FFirstHalves[size_t(p[GuardNominal])];
            W.Guards.SecondHalf[k] = FSecondHalves[size_t(p[GuardNominal])];
            const double re = FSumRe[size_t(p[GuardNominal])], im = FSumIm[size_t(p[GuardNominal])];
            if (decides[k]) {
                const double previous =
                    FPreviousPending[k] ? std::atan2(FPreviousIm[k], FPreviousRe[k]) : FPreviousPhase[k];
                const double phase = std::atan2(im, re);
                // The turn beyond the frequency's own over a hop, within half a turn either way.
                W.Guards.StepOffsetHz[k] = FStepHz * std::remainder(phase - previous - FStepTurn[k], 2 * Pi);
                FPreviousPhase[k] = phase;
                FPreviousPending[k] = false;
            } else {
                // Read by nothing; the phase is taken only if the next window reads its offset.
                W.Guards.StepOffsetHz[k] = std::nan("");
                FPreviousRe[k] = re;
                FPreviousIm[k] = im;
                FPreviousPending[k] = true;
            }
        }
    }
    if (FNear) InBandFigures(W, at);
    std::fill(FStrongest, FStrongest + DtmfFreqCount, false);
}

void TWindower::Window() {
    FWindowedSquares = Windowed(Doubles(), FHann.data(), FBank.Samples(), FWindowed.data());
}

int TWindower::WindowedTonePlaces(const bool* At) {
    // The tones and the dial tones' lines, which the floor and every clause but the near shares read.
    int* places = FWindowedAt.data();
    int count = 0;
    for (int32_t k = 0; k < DtmfFreqCount; ++k)
        for (int j = 0; j < 3 && At[k]; ++j)
            places[count++] = FWindowedPlaces[k][j];
    for (size_t j = FLowBins + FHighBins; j < FBandPlaces.size(); ++j)
        places[count++] = FBandPlaces[j];
    return count;
}

void TWindower::InBandFigures(TWindowLevels& W, const bool* At) {
    const int32_t n = FBank.Samples();
    const double total = FWindowedSquares;
    const size_t dial = FLowBins + FHighBins;
    // A magnitude over the windowed block is 2 |X| / N; a sine's amplitude is 2 |X| / (sum of the
    // window), and a bin below half the rate with its mirror holds 2 |X|^2 of the N times the
    // windowed block's energy that all bins hold (Parseval).
    const double toAmplitude = double(n) / FHannSum;
    for (int32_t k = 0; k < DtmfFreqCount; ++k) {
        const int* p = FWindowedPlaces[k];
        W.Guards.Windowed[k] =
            At[k] ? toAmplitude * std::max({FWindowedFigures[size_t(p[0])], FWindowedFigures[size_t(p[1])],
                                            FWindowedFigures[size_t(p[2])]})
                  : 0;
    }
    // A sine of amplitude a has a mean square of a^2 / 2. Only the dial tone's own lines go: the band
    // around them would take a voice's fundamental with it. 425 and 440 Hz lie within one lobe, so
    // only the stronger of them counts.
    // The 350 Hz line goes only with 440 Hz (DialPairDb): a note or harmonic there alone stays.
    const auto amplitude = [&](size_t J) { return toAmplitude * FWindowedFigures[size_t(FBandPlaces[J])]; };
    const double a350 = amplitude(dial), a425 = amplitude(dial + 1), a440 = amplitude(dial + 2),
                 a4xx = std::max(a425, a440), line350 = FDialPair > 0 && a350 > FDialPair * a4xx ? 0 : a350,
                 dialSquare = (line350 * line350 + a4xx * a4xx) / 2;
    W.Guards.NotchedMeanSquare = std::max(total / FHannSquares - dialSquare, 0.0);
    if (FFloorWindows > 0) {
        // What lies outside the pair at the readings' strongest frequencies, as the floor's value of
        // this window: the same whether the other frequencies were measured or not.
        double low = 0, high = 0;
        for (int32_t k = 0; k < DtmfFreqCount; ++k)
            if (FStrongest[k]) (k < 4 ? low : high) = std::max(k < 4 ? low : high, W.Guards.Windowed[k]);
        const double residual = W.Guards.NotchedMeanSquare - (low * low + high * high) / 2;
        Floor(W, FFloorCounts ? std::max(residual, 0.0) : 0);
    }
    // Then the bands' bins, only where the near shares can decide (wherever every figure is asked
    // for, always).
    W.Guards.LowBandMeanSquare = W.Guards.HighBandMeanSquare = 0;
    if (FHarmonics)
        for (auto& m : W.Guards.HarmonicLine)
            std::fill(m, m + 4, 0.0);
    // (MayHoldInBand holds nowhere that MayHoldDigit does not, so the reading asked once is enough;
    // where only decisions are read, nowhere that MayHoldByLevels does not, asked already too.)
    if (FOnlyRead && !FEveryWindow) {
        bool inBand = false;
        for (int d = 0; d < 2 && !inBand; ++d)
            inBand = FDecisionsOnly
                         ? FByLevels[d] && MayHoldInBand(W, FStrongestPair[d][0], FStrongestPair[d][1], FGate)
                         : FMayHold[d] && MayHoldInBand(W, TDetector(d), FGate);
        if (!inBand) return;
    }
    FWindowedMagnitudes.Compute(FWindowed.data(), n, FBandPlaces.data(), int(dial - FSpareBins),
                                FWindowedFigures.data());
    size_t b = 0;
    const auto meanSquare = [&](size_t Bins) {
        double e = 0;
        for (size_t j = 0; j < Bins; ++j, ++b) {
            const double m = FWindowedFigures[size_t(FBandPlaces[b])];
            e += m * m;
        }
        // m^2 = 4 |X|^2 / N^2, and the band's mean square 2 |X|^2 per bin over N times the window's
        // sum of squares.
        return e * double(n) / (2 * FHannSquares);
    };
    W.Guards.LowBandMeanSquare = meanSquare(FLowBins);
    W.Guards.HighBandMeanSquare = meanSquare(FHighBins);
    if (FHarmonics) HarmonicLines(W);
}

void TWindower::HarmonicLines(TWindowLevels& W) {
    const size_t n = size_t(FBank.Samples());
    const auto lines = [&](int Low, int High) {
        double most = 0;
        for (size_t at : FHarmonicLines[Low][High - 4]) {
            double re, im;
            Correlate(FWindowed.data(), FHarmonicCos.data() + at, FHarmonicSin.data() + at, int32_t(n), re,
                      im);
            most = std::max(most, std::hypot(re, im));
        }
        // A sine's amplitude is 2 |X| / (the sum of the window), as the windowed tones'.
        W.Guards.HarmonicLine[Low][High - 4] = 2 * most / FHannSum;
    };
    if (FOnlyRead && !FEveryWindow) {
        // The twisted readings' pairs, each once.
        for (int d = 0; d < 2; ++d)
            if (FHarmonicNeeded[d] &&
                !(d == 1 && FHarmonicNeeded[0] && FStrongestPair[0][0] == FStrongestPair[1][0] &&
                  FStrongestPair[0][1] == FStrongestPair[1][1]))
                lines(FStrongestPair[d][0], FStrongestPair[d][1]);
        return;
    }
    // Every pair of the readings' strongest: one to four of the sixteen.
    for (int32_t low = 0; low < 4; ++low)
        for (int32_t high = 4; high < 8; ++high)
            if (FStrongest[low] && FStrongest[high]) lines(low, high);
}

void TWindower::Floor(TWindowLevels& W, double Value) {
    const long index = FWindowIndex;
    FFloorLast[(index - 1) % FloorMean] = Value; // indexes count from 1
    // The mean of the last FloorMean windows' values, or of all there were.
    const long n = std::min<long>(index, FloorMean);
    double Residual = 0;
    for (long j = 0; j < n; ++j)
        Residual += FFloorLast[j];
    Residual /= double(n);
    const size_t size = FFloorRing.size();
    // A place in the ring of at most twice its size, without a division.
    const auto ring = [size](size_t At) { return At < size ? At : At - size; };
    // Windows that have left the span go from the front; values no smaller than this one from the
    // back, as this one undercuts them for as long as they stay.
    while (FFloorCount > 0 && FFloorRing[FFloorHead].first <= index - FFloorWindows) {
        FFloorHead = ring(FFloorHead + 1);
        --FFloorCount;
    }
    while (FFloorCount > 0 && FFloorRing[ring(FFloorHead + FFloorCount - 1)].second >= Residual)
        --FFloorCount;
    FFloorRing[ring(FFloorHead + FFloorCount)] = {index, Residual};
    ++FFloorCount;
    W.Guards.FloorMeanSquare = FFloorGain * FFloorRing[FFloorHead].second;
}

// The places after the first Hop move to the front; the rest keep their values until overwritten.
void TWindower::Advance() {
    const size_t hop = size_t(FHop), size = FCopy.size();
    if (hop < size) {
        std::memmove(FCopy.data(), FCopy.data() + hop, (size - hop) * sizeof(int16_t));
        // The doubles' window moves on instead, and back to the front when it reaches the end.
        FDoublesAt += hop;
        if (FDoublesAt + size > FDoubles.size()) {
            std::memmove(FDoubles.data(), Doubles(), (size - hop) * sizeof(double));
            FDoublesAt = 0;
        }
    }
    FFill = FFill > hop ? FFill - hop : 0;
}
