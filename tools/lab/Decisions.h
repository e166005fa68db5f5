// The digit decisions: a window's reading of one detector's levels, and the runs a receiver makes of
// the readings, window by window.
#pragma once

#include "Settings.h"
#include "WindowLevels.h"

#include <cstdint>
#include <vector>

struct TDigitRun {
    TDetector Detector;
    char Digit;
    long FirstWindow, Windows;
    double StartS, EndS;
    // Each tone's amplitude over the windows that read the digit (the root of their mean square),
    // from the windows' tone figures; 0 where the windows have none.
    double LowAmplitude = 0, HighAmplitude = 0;
};

// The twist a window inside a run may have: the rule's in-run one, or the start's.
struct TwistRange {
    double Min, Max;
};
TwistRange InRunTwist(const TDigitRule& Rule);
// The margins inside a run (the start's where the rule gives none).
double InRunMargin(const TDigitRule& Rule);

// A rule's thresholds as ratios, for MayHoldInBand (below).
struct TInBandGate {
    TDigitRule Rule;
    double Margin = 1, TwistLow = 0, TwistHigh = 0, Guard = 1, ToneShare = 0, NotchedShare = 0;
};

struct TDigitReading {
    int Low = 0, High = 4; // indexes into DtmfFreqs of each group's strongest frequency
    char Digit = '?';      // the key those two make
    double LowMarginDb = 0, HighMarginDb = 0, TwistDb = 0, Share = 0;
    double PowerShare = 0; // 2 (low^2 + high^2) / mean square: a clean pair gives 1 to 2
    // Each tone's magnitude at its nominal frequency over the stronger guard, in dB, and the two
    // tones' energy in their bands over the block's: (low^2 + high^2) / 2 / mean square, which a
    // clean pair puts near 1 (all 0 without guard figures)
    double LowGuardDb = 0, HighGuardDb = 0;
    double ToneEnergyShare = 0;
    // The in-band figures, near 1 for a clean pair with or without a dial tone (0 without them):
    // low^2 / 2 over the low band's mean square and the same for the high tone, under the Hann
    // window; and (low^2 + high^2) / 2 over the block's mean square less the dial tones'.
    double LowNearShare = 0, HighNearShare = 0, NotchedShare = 0;
    double FloorShare = 0; // the noise floor over the block's mean square less the dial tones'
    // The two tones' magnitudes (each at the strongest of its band's places) and their magnitudes
    // over the block's first and second half, for the run's edges (0 without guard figures).
    double LowTone = 0, HighTone = 0;
    double LowWindowed = 0, HighWindowed = 0; // the same under the Hann window (0 without in-band figures)
    double LowFirstHalf = 0, LowSecondHalf = 0, HighFirstHalf = 0, HighSecondHalf = 0;
    // Each tone's offset from its frequency in Hz as its phase turned since the previous window (NaN
    // where that had no figure at it; 0 without in-band figures), which a run's frequency reads.
    double LowOffsetHz = 0, HighOffsetHz = 0;
    // The weaker tone (under the Hann window) over the strongest of the pair's harmonic lines, in dB
    // (0 without the harmonic lines, or where they hold nothing).
    double HarmonicDb = 0;
    bool MayHold = false; // the clauses without logarithms hold (MayHoldDigit)
    bool IsDigit = false; // the rule's thresholds hold: the window may start a run of Digit
    bool GoesOn = false;  // the same with the energy share of a window inside a run: it keeps one going
    bool Steady = false;  // both tones on their frequencies by the steady pair's thresholds
    bool SteadyButSteps = false; // the steady pair's thresholds hold but for the tones' steps
};

// Levels are the eight levels of one detector in DtmfFreqs order; Peak is the window's peak and
// MeanSquare the mean square of the samples the detectors read; Guards the window's guard figures,
// or null. A rule that uses guards reads no digit from a window without them. DecisionsOnly: where
// the clauses without logarithms already refuse the window, the dB figures stay 0 (MayHold, IsDigit,
// GoesOn, the digit, its frequencies and the guard figures' tones, halves and offsets as ever).
TDigitReading ReadDigit(const int32_t* Levels, int32_t Peak, double MeanSquare, const TDigitRule& Rule,
                        const TGuardLevels* Guards = nullptr, bool DecisionsOnly = false);
// Whether the clauses of Rule that need no logarithm hold (the share, both tone levels, the power
// share), formed as ReadDigit forms them: true on every window that ReadDigit reads as a digit,
// whatever the guard figures. Low and High become each group's strongest frequency, as ReadDigit's.
bool MayHoldDigit(const int32_t* Levels, int32_t Peak, double MeanSquare, const TDigitRule& Rule, int& Low,
                  int& High);
// Whether every clause of a rule but the near shares holds for detector D's reading of W, as
// ReadDigit forms them, at the looser of the start's and the run's thresholds (a hair looser
// still, never stricter): true on every window that ReadDigit reads as a digit or as keeping one
// going, whatever the bands' mean squares. W has its guard figures, the in-band ones but the
// bands'. The gate holds the rule's thresholds as ratios, so that no logarithm is taken.
TInBandGate InBandGateOf(const TDigitRule& Rule);
// The margins' and the twist's clauses of that, from one detector's levels alone (Low and High as
// MayHoldDigit gives them): false where no reading of them is a digit or keeps one going.
bool MayHoldByLevels(const int32_t* Levels, int Low, int High, const TInBandGate& Gate);
bool MayHoldInBand(const TWindowLevels& W, TDetector D, const TInBandGate& Gate);
// The same where MayHoldDigit and MayHoldByLevels hold for that reading, Low and High its strongest.
bool MayHoldInBand(const TWindowLevels& W, int Low, int High, const TInBandGate& Gate);

inline TDigitReading ReadDigit(const TWindowLevels& W, TDetector D, const TDigitRule& Rule,
                               bool DecisionsOnly = false) {
    return ReadDigit(DetectorLevels(W.Levels, D), W.Levels.Peak, W.MeanSquare, Rule,
                     W.HasGuards ? &W.Guards : nullptr, DecisionsOnly);
}

// A run opens once its digit has held on K consecutive windows, from the first of them, or (with a
// streak) once it has kept going on the rule's StreakWindows consecutive windows, one of which held
// it, from the first of those; it closes after M windows without its digit, or when another digit
// has held K windows or made such a streak. Inside a run a window
// keeps its digit by the looser energy share of a run (GoesOn), while the K windows that start a run
// need the full rule (IsDigit). Windows without the digit inside a run that goes on count as part
// of it. Runs shorter than the rule's minimum duration are dropped.
//
// The runs of one detector as its windows come: each reading in, and each run out at the window
// that closes it (M windows after its last, at the latest), or at the end.
class TRunTracker {
public:
    TRunTracker(TDetector D, const TDigitRule& Rule);
    // The reading of window W, which spans StartS to EndS, and its tone figures (or null). True when
    // a run ended here: Ended.
    bool Add(long W, const TDigitReading& R, double StartS, double EndS, TDigitRun& Ended,
             const double* Tones = nullptr);
    // The end of the windows: true when the run still open ends here, as Ended.
    bool Finish(TDigitRun& Ended);

private:
    bool Close(TDigitRun& Ended);

    TDetector FDetector;
    TDigitRule FRule;
    long FK, FM;
    bool FOpen = false;
    TDigitRun FRun{};
    long FMissed = 0;
    char FCandidate = 0;
    long FCandidateFirst = 0, FCandidateCount = 0;
    double FCandidateStartS = 0;
    // The tones' squared amplitudes summed over the windows that read the candidate and the run.
    struct TPower {
        double Low = 0, High = 0;
        long Windows = 0;
    } FCandidatePower, FRunPower;
    // For the edges of a run: the previous window's digit and first halves, the same of the window
    // before the candidate's first, and the window after the run's last; the readings' own tone
    // magnitudes summed over the candidate's and the run's windows.
    struct TEdge {
        char Digit = 0;
        double Low = 0, High = 0;
        double HalfS = 0;
        bool GoesOn = false; // the window keeps its digit going
    } FPrevious, FCandidateBefore, FRunBefore, FRunAfter;
    TPower FCandidateTones, FRunTones;
    // Each tone's offset in Hz from window to window, summed weighted by its energy, over the steps
    // between consecutive windows of the candidate, the streak and the run.
    struct TOffset {
        double Low = 0, High = 0, LowWeight = 0, HighWeight = 0;
    } FCandidateOffset, FRunOffset;
    bool Steady(const TOffset& O) const;
    // The windows that keep one digit going in a row: the first, its start, how many, whether one
    // of them held the digit, their tones' sums and the edge before the first.
    struct TStreak {
        char Digit = 0;
        long First = 0, Count = 0;
        double StartS = 0;
        bool Held = false;
        TPower Power, Tones;
        TEdge Before;
        TOffset Offset;
    } FStreak;
    bool Edge(const TEdge& E) const;
    // The steady pairs in a row (their windows' sums as the streak's; Held: one of them kept the digit
    // going) and whether a run of their digit has been open since they began; the previous window's
    // digit and windowed tones, and whether it kept a digit going or was a steady pair.
    TStreak FSteady;
    bool FSteadyOpened = false;
    char FPreviousToneDigit = 0;
    double FPreviousLowWindowed = 0, FPreviousHighWindowed = 0;
    bool FPreviousKept = false;
    double FSteadySum = 0;   // the row's largest steps summed
    double FSteadyTwist = 0; // the row's least twist (dB)
    // The windows in a row that are steady pairs but for their steps, one tone's steps tight on each
    // (which: FOneToneLow, FOneToneHigh), as the steady pairs' row.
    TStreak FOneTone;
    bool FOneToneOpened = false, FOneToneLow = false, FOneToneHigh = false;
};

// The runs of one detector over a series, in time order.
std::vector<TDigitRun> DigitRuns(const TWindowSeries& Series, TDetector D, const TDigitRule& Rule);
