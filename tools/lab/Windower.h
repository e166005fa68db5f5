// The windower: a stream of samples cut into windows of any block and hop, each with its levels and
// the figures the rule reads.
#pragma once

#include "Decisions.h"
#include "Levels.h"
#include "Magnitudes.h"
#include "Settings.h"
#include "WindowLevels.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Cuts a stream of samples into windows as the bench cuts its capture into buffers, generalised:
// an analysis copy of max(Block, Hop) places holds the samples from the window's start; the next
// window moves it on by Hop and copies the new samples in behind. Where the input ends, places keep
// what they held (zeros at first), as the bench's copy does for a short last buffer. A window is
// made for every start before the end, and handed on as soon as its places are filled. The peak is
// over the window's first Hop places: the samples from its start to the next window's start.
class TWindower {
public:
    // Figures.GuardOffset > 0 also makes each window's guard figures at nominal x (1 +- GuardOffset)
    // and the tones' band at nominal x (1 +- BandOffset), with the in-band figures and the noise floor
    // where asked; Figures.Tones its tone figures (from the guard figures where there are some).
    TWindower(int32_t Block, int32_t Hop, double RateHz, const TWindowFigures& Figures = {});

    // Out sees each window once; the window it is given lives until the next one is made.
    using TWindowOut = std::function<void(const TWindowLevels&)>;
    void Push(const int16_t* X, size_t Count, const TWindowOut& Out);
    void Finish(const TWindowOut& Out);
    // The same, the windows appended to Out.
    void Push(const int16_t* X, size_t Count, std::vector<TWindowLevels>& Out);
    void Finish(std::vector<TWindowLevels>& Out);

    // From now on the guard and tone figures only where a decision reads them: at each group's
    // strongest frequency for either detector (the figures ReadDigit reads; the others stay 0), and,
    // unless EveryWindow, only on windows that may hold a digit by Rule's other clauses for either
    // detector (MayHoldDigit; on the others the window has no figures, and a rule with guards reads
    // no digit from it, as it would not with them). The noise floor counts only those windows,
    // whether or not the others have figures, so that it is the same either way.
    // DecisionsOnly (with in-band figures, unless EveryWindow): the caller reads only the readings'
    // decisions and a run's figures; at a frequency that is no strongest one of a reading its levels'
    // margins and twist do not refuse (MayHoldByLevels), only the figures the floor, a run's edges and
    // the next window's offset read are made (no guards, bands' edges or offset: Band is the nominal,
    // StepOffsetHz NaN).
    void OnlyWhereRead(const TDigitRule& Rule, bool EveryWindow, bool DecisionsOnly = false);
    // The noise floor only, as OnlyWhereRead has it, while every figure is made at every frequency
    // (to compare with what OnlyWhereRead makes).
    void FloorOnlyWhereRead(const TDigitRule& Rule);

    // After OnlyWhereRead: whether the window last handed out may hold a digit by the rule's clauses
    // without logarithms for detector D (MayHoldDigit, as asked of it there).
    bool MayHold(TDetector D) const { return FMayHold[int(D)]; }

    const TLevelBank& Bank() const { return FBank; }

private:
    void Emit(long Samples, const TWindowOut& Out);
    void Advance();
    void Figures(TWindowLevels& W);

    TLevelBank FBank;
    int32_t FHop;
    bool FGuards, FTones;
    bool FOnlyRead = false, FEveryWindow = true, FDecisionsOnly = false;
    TDigitRule FRule;
    TInBandGate FGate;
    // The guard figures' places in the list of magnitudes: for each DTMF frequency, at nominal, at
    // its two guards and at its band's two edges (-1: no band).
    enum { GuardNominal, GuardBelow, GuardAbove, BandBelow, BandAbove, GuardPlaces };
    TMagnitudes FMagnitudes;
    int FPlaces[DtmfFreqCount][GuardPlaces] = {};
    std::vector<double> FFigures;
    // The in-band figures over the block under the Hann window FHann: each frequency at its band's
    // three places, then the DFT bins of the low band and of the high band, then the dial tones.
    // The block under the window into FWindowed (from FDoubles), with the windowed
    // block's sum of squares; the windowed list's places of the tones at At and of the dial tones.
    void Window();
    int WindowedTonePlaces(const bool* At);
    void InBandFigures(TWindowLevels& W, const bool* At);
    bool FNear = false;
    TMagnitudes FWindowedMagnitudes;
    int FWindowedPlaces[DtmfFreqCount][3] = {};
    std::vector<int> FBandPlaces; // the low band's bins, the high band's, then the dial tones
    std::vector<int> FWindowedAt; // the places computed for one window
    std::vector<double> FFirstHalves, FSecondHalves; // the guard list's halves, by place
    std::vector<double> FSumRe, FSumIm;              // the nominal places' sums, whose atan2 is the phase
    double FPreviousPhase[DtmfFreqCount] = {};       // the previous window's, NaN where it had none
    // Where the previous window's phase is not yet taken: its sum, whose atan2 it is.
    bool FPreviousPending[DtmfFreqCount] = {};
    double FPreviousRe[DtmfFreqCount] = {}, FPreviousIm[DtmfFreqCount] = {};
    double FStepHz = 0;                   // Hz of offset a radian of turn over a hop is
    double FStepTurn[DtmfFreqCount] = {}; // each frequency's own turn over a hop
    size_t FLowBins = 0, FHighBins = 0;
    std::vector<double> FHann, FWindowed, FWindowedFigures;
    double FWindowedSquares = 0;
    size_t FSpareBins = 0; // the bands' last bins, made in the guards' pass
    double FHannSum = 0, FHannSquares = 0;
    // The harmonic lines: each key's lines' places in the tables of their cosines and sines over
    // the block.
    void HarmonicLines(TWindowLevels& W);
    bool FHarmonics = false;
    std::vector<size_t> FHarmonicLines[4][4];
    std::vector<double> FHarmonicCos, FHarmonicSin;
    bool FHarmonicNeeded[2] = {}; // whether its lines may decide its reading
    double FHarmonicTwist = 1;    // the clause's twist as a ratio, a hair looser
    // The 350 Hz line's limit over the stronger of 425 and 440 Hz, as a ratio (0: none).
    double FDialPair = 0;
    // The noise floor: the least over a sliding span of windows, kept as a queue of the windows whose
    // value no later window has undercut (index, value), in a ring of the span's size.
    void Floor(TWindowLevels& W, double Residual);
    long FFloorWindows = 0, FWindowIndex = 0;
    double FFloorGain = 1;
    // The last few windows' values, whose mean the floor takes, so that one window's dip does not
    // set it.
    static constexpr int FloorMean = 4;
    double FFloorLast[FloorMean] = {};
    bool FFloorCounts = true;            // whether this window's value counts (it may hold a digit)
    bool FStrongest[DtmfFreqCount] = {}; // this window's strongest frequencies, either detector
    bool FMayHold[2] = {};         // whether each detector's reading may hold a digit (SinSos, Goertzel)
    int FStrongestPair[2][2] = {}; // each detector's reading's strongest low and high frequency
    // Where only decisions are read: whether each reading also holds by its levels' margins and twist
    // (MayHoldByLevels).
    bool FByLevels[2] = {};
    std::vector<std::pair<long, double>> FFloorRing;
    size_t FFloorHead = 0, FFloorCount = 0;
    std::vector<int16_t> FCopy;
    // The copy's samples as doubles, place by place, from FDoublesAt on: a window moves on by a hop
    // in place, and back to the front only when it reaches the end.
    std::vector<double> FDoubles;
    size_t FDoublesAt = 0;
    double* Doubles() { return FDoubles.data() + FDoublesAt; }
    size_t FFill = 0; // places of the current window filled from the input
    TWindowLevels FWindow;
};
