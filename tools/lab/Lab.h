// The detector lab: both detectors over windows of any block length, hop and rate, and the digit
// decisions a receiver would make from them. Shared by the analyser and the conformance tool; the
// bench itself does not use it.
#pragma once

#include "BlockLevels.h"
#include "Levels.h"
#include "Magnitudes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

enum class TDetector { SinSos, Goertzel };
const char* DetectorName(TDetector D); // "sinsos", "goertzel"

// The bands of the near shares (LowHz 0: none): the low group's from LowHz to SplitHz, the high
// group's from SplitHz to HighHz.
struct TNearBands {
    double LowHz = 0, SplitHz = 0, HighHz = 0;
};

// The dial tones' lines that the notched share leaves out: 350 + 440 Hz, and 425 Hz.
constexpr double DialToneHz[] = {350, 425, 440};

// The decision rule. Levels are detector results, which are already divided by the block length, so
// a level threshold means the same tone amplitude at every block length; the dB figures and the share
// are ratios. The windows count in windows of the setting, the duration in seconds.
struct TDigitRule {
    double MinMarginDb = 0; // each group's strongest over its next-strongest frequency
    double MinTwistDb = 0;  // high group level minus low group level
    double MaxTwistDb = 0;
    // The twist a window inside a run may have and keep it going (NaN, the default: the same as the
    // start's), so that a codec that drops one tone for a while does not cut the run short.
    double MinTwistDbInRun = std::numeric_limits<double>::quiet_NaN();
    double MaxTwistDbInRun = std::numeric_limits<double>::quiet_NaN();
    double MinShare = 0;      // the two tones' amplitudes as a share of the window's peak
    double MinToneLevel = 0;  // the weaker tone's level, so that near-silence is not read
    double MinPowerShare = 0; // the two tones' power as a share of the window's (0: not used)
    int32_t StartWindows = 1; // K: consecutive windows on which the rule holds before a run starts
    int32_t EndWindows = 1;   // M: windows on which it does not hold before the run ends
    double MinDurationS = 0;  // shorter runs are dropped
    // A run shorter than MinDurationS still counts the half of a window just before it and the half
    // just after it toward its duration, where that half holds both of its tones within EdgeWithinDb
    // of their magnitude over the run (0: not used; needs guard figures): a tone that lasts, whose
    // edge windows a codec or speech spoils, from a short one in silence.
    double EdgeWithinDb = 0;
    // The guard figures, from magnitudes that do not swing with the tone's phase (GuardOffset 0:
    // none of them used). MinGuardDb: each tone's magnitude at its nominal frequency over the
    // stronger of those at nominal x (1 - GuardOffset) and x (1 + GuardOffset), so that a tone off
    // its frequency, which lands nearer a guard, is not read. MinToneEnergyShare: the two tones'
    // energy, each at the strongest of nominal and nominal x (1 +- BandOffset), as a share of the
    // block's, so that a voice whose harmonics spread over other frequencies is not read.
    double GuardOffset = 0;
    double MinGuardDb = 0;
    double BandOffset = 0;
    double MinToneEnergyShare = 0;
    // A window inside a run keeps it going from this tone energy share on, so that a run needs the
    // stricter MinToneEnergyShare only on the K windows that start it; below 0 (the default), the
    // same as MinToneEnergyShare.
    double MinToneEnergyShareInRun = -1;
    // The in-band figures (Near.LowHz > 0; not used otherwise), from the block under a Hann window,
    // whose leakage does not carry a dial tone 10 dB above the tones into the DTMF band, each tone at
    // the strongest of nominal and nominal x (1 +- BandOffset). The near shares: each tone's energy
    // as a share of its group's band, so that a harmonic among others of a voice is not read, while
    // white noise spread over the whole band takes little of it; the weaker tone's counts. The
    // notched share: the pair's energy as a share of the block's less the dial tones' lines, so that
    // a voice's energy below and above the groups, its fundamental included, counts against it. Each
    // has a threshold for the K windows that start a run and one (below 0: the same) for a window
    // that keeps one going.
    TNearBands Near;
    double MinNearShare = 0, MinNearShareInRun = -1;
    double MinNotchedShare = 0, MinNotchedShareInRun = -1;
    // The noise floor the notched share leaves out as well (0: none; needs the in-band figures): the
    // least energy outside the pair and the dial tones over the windows of the last NoiseFloorS
    // seconds, so that steady noise does not count against a digit while speech, which falls
    // silent between its words, keeps a floor near nothing.
    double NoiseFloorS = 0;
    double NoiseFloorDb = 0; // the floor raised by this much: the least of a span falls short of the mean
    // A pair clear in its bands (ClearNearShare > 0; needs the in-band figures): a window whose
    // margins reach ClearMarginDb, whose guards reach ClearGuardDb and whose near shares both reach
    // ClearNearShare starts a run (and keeps one going) from a notched share of ClearNotchedShare
    // on: a voice loud below or above the groups, not within them, leaves the pair its bands.
    double ClearMarginDb = 0, ClearGuardDb = 0, ClearNearShare = 0, ClearNotchedShare = 0;
    // A run opens too once its digit has kept going on StreakWindows consecutive windows, one of
    // which holds the start's thresholds (0: not used): a tone whose start windows speech spoils
    // one in two.
    int32_t StreakWindows = 0;
};

// The figures a windower makes besides the levels, as a rule reads them.
struct TWindowFigures {
    double GuardOffset = 0, BandOffset = 0;   // the guard figures, where GuardOffset > 0
    bool Tones = false;                       // each window's tone figures
    TNearBands Near;                          // the in-band figures, where Near.LowHz > 0 (and guards)
    double NoiseFloorS = 0, NoiseFloorDb = 0; // the noise floor, where NoiseFloorS > 0 (and in-band ones)
};
TWindowFigures FiguresOf(const TDigitRule& Rule); // the figures Rule reads

// The twist a window inside a run may have: the rule's in-run one, or the start's.
struct TwistRange {
    double Min, Max;
};
TwistRange InRunTwist(const TDigitRule& Rule);

// A rule's thresholds as ratios, for MayHoldInBand (below).
struct TInBandGate {
    TDigitRule Rule;
    double Margin = 1, TwistLow = 0, TwistHigh = 0, Guard = 1, ToneShare = 0, NotchedShare = 0;
};

struct TLabSetting {
    double RateHz = 48000; // the rate the detectors run at; 0 = the input's own rate, no conversion
    int32_t Block = 8191;  // samples each detector call reads
    int32_t Hop = 8192;    // samples from one window's start to the next
    TDigitRule Rule;       // the decision rule used with this setting
};
TLabSetting BenchSetting();    // the bench's own setting, with its rule
TLabSetting ReceiverSetting(); // what `--receiver` selects

// Whether S is the bench's windowing (rate, block and hop; the rule may differ).
bool IsBenchWindowing(const TLabSetting& S);

// The largest block or hop the lab takes.
constexpr int32_t MaxWindowSamples = 1 << 20;

// Why setting S cannot be used, or empty when it can.
std::string SettingError(const TLabSetting& S);

struct TDigitRun {
    TDetector Detector;
    char Digit;
    long FirstWindow, Windows;
    double StartS, EndS;
    // Each tone's amplitude over the windows that read the digit (the root of their mean square),
    // from the windows' tone figures; 0 where the windows have none.
    double LowAmplitude = 0, HighAmplitude = 0;
};

// The digit runs that detector D reads in Count mono 16-bit samples at InputRateHz, at setting S
// (converted to S.RateHz first when that is not 0 and differs). Errors (a rate the converter refuses,
// a block or hop that does not fit) come back as false with a one-line message.
bool DecodeDigits(const int16_t* X, size_t Count, double InputRateHz, const TLabSetting& S, TDetector D,
                  std::vector<TDigitRun>& Runs, std::string& Error);

// The lab's shared options, so that both tools accept them alike.
struct TLabOptions {
    bool Receiver = false;
    bool HasRate = false, HasBlock = false, HasHop = false;
    double RateHz = 0; // 0 = the file's own rate
    int32_t Block = 0, Hop = 0;
};

// --rate HZ|file, --block N, --hop N, --receiver (explicit --rate/--block/--hop win over --receiver
// whatever the order). Returns true when Argv[I] was one of them (advancing I past a separate value);
// sets Error on a bad value.
bool ParseLabOption(int& I, int Argc, char** Argv, TLabOptions& Options, std::string& Error);
TLabSetting ResolveSetting(const TLabOptions& Options); // defaults, then --receiver, then explicit ones

// The options' lines for a --help text.
extern const char* const LabOptionsHelp;

// ---- Windows ----

// The guard detectors' figures of one window: for each DTMF frequency, the amplitude of the block's
// component at it and at its two guard frequencies, from the magnitude of the sine and cosine sums
// together, which does not swing with the tone's phase as the correlation's level does.
struct TGuardLevels {
    double Nominal[DtmfFreqCount] = {};
    double Below[DtmfFreqCount] = {}; // at nominal x (1 - offset)
    double Above[DtmfFreqCount] = {}; // at nominal x (1 + offset)
    double Band[DtmfFreqCount] = {};  // the largest at nominal and nominal x (1 +- band offset)
    // With near bands, from the block under a Hann window: each frequency's amplitude (the largest at
    // nominal and nominal x (1 +- band offset)), and the mean squares of the block's parts in the low
    // group's band, in the high group's, and of the whole block less the dial tones' lines.
    double Windowed[DtmfFreqCount] = {};
    double LowBandMeanSquare = 0, HighBandMeanSquare = 0, NotchedMeanSquare = 0;
    // With a noise floor: the least of the mean squares outside the pair and the dial tones over the
    // floor's windows (a window that cannot hold a digit counts as nothing), which the notched share
    // leaves out too.
    double FloorMeanSquare = 0;
    // With in-band figures: each frequency's magnitude over the block's first half and over its
    // second half.
    double FirstHalf[DtmfFreqCount] = {}, SecondHalf[DtmfFreqCount] = {};
};

// One window: its peak and levels, the mean square of the block the detectors read, how many of its
// places the input filled (fewer at the end), and the guard and tone figures when the windower makes
// them. A tone figure is the magnitude at a DTMF frequency, at the strongest of it and its band's
// edges where there are guard figures with a band: the amplitude of a tone there, whatever its phase.
struct TWindowLevels {
    TBlockLevels Levels;
    long Samples;
    double MeanSquare = 0;
    bool HasGuards = false;
    TGuardLevels Guards;
    bool HasTones = false;
    double Tones[DtmfFreqCount] = {};
};

// The windows of one recording at one effective rate.
struct TWindowSeries {
    double RateHz = 48000;
    int32_t Block = 8191, Hop = 8192;
    std::vector<TWindowLevels> Windows;

    double StartS(long W) const { return double(W) * Hop / RateHz; }
    double EndS(long W) const { return StartS(W) + double(Windows[size_t(W)].Samples) / RateHz; }
    double Seconds() const { return Windows.empty() ? 0 : EndS(long(Windows.size()) - 1); }
};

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
    void OnlyWhereRead(const TDigitRule& Rule, bool EveryWindow);
    // The noise floor only, as OnlyWhereRead has it, while every figure is made at every frequency
    // (to compare with what OnlyWhereRead makes).
    void FloorOnlyWhereRead(const TDigitRule& Rule);

    const TLevelBank& Bank() const { return FBank; }

private:
    void Emit(long Samples, const TWindowOut& Out);
    void Advance();
    void Figures(TWindowLevels& W);

    TLevelBank FBank;
    int32_t FHop;
    bool FGuards, FTones;
    bool FOnlyRead = false, FEveryWindow = true;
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
    void InBandFigures(TWindowLevels& W, const bool* At);
    bool FNear = false;
    TMagnitudes FWindowedMagnitudes;
    int FWindowedPlaces[DtmfFreqCount][3] = {};
    std::vector<int> FBandPlaces; // the low band's bins, the high band's, then the dial tones
    std::vector<int> FWindowedAt; // the places computed for one window
    std::vector<double> FFirstHalves, FSecondHalves; // the guard list's halves, by place
    size_t FLowBins = 0, FHighBins = 0;
    std::vector<double> FHann, FWindowed, FWindowedFigures;
    double FHannSum = 0, FHannSquares = 0;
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
    std::vector<std::pair<long, double>> FFloorRing;
    size_t FFloorHead = 0, FFloorCount = 0;
    std::vector<int16_t> FCopy;
    size_t FFill = 0; // places of the current window filled from the input
    TWindowLevels FWindow;
};

// ---- Decisions ----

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
    double LowFirstHalf = 0, LowSecondHalf = 0, HighFirstHalf = 0, HighSecondHalf = 0;
    bool MayHold = false; // the clauses without logarithms hold (MayHoldDigit)
    bool IsDigit = false; // the rule's thresholds hold: the window may start a run of Digit
    bool GoesOn = false;  // the same with the energy share of a window inside a run: it keeps one going
};

inline const int32_t* DetectorLevels(const TBlockLevels& L, TDetector D) {
    return D == TDetector::SinSos ? L.SinSos : L.Goertzel;
}

// Levels are the eight levels of one detector in DtmfFreqs order; Peak is the window's peak and
// MeanSquare the mean square of the samples the detectors read; Guards the window's guard figures,
// or null. A rule that uses guards reads no digit from a window without them.
TDigitReading ReadDigit(const int32_t* Levels, int32_t Peak, double MeanSquare, const TDigitRule& Rule,
                        const TGuardLevels* Guards = nullptr);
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
bool MayHoldInBand(const TWindowLevels& W, TDetector D, const TInBandGate& Gate);

inline TDigitReading ReadDigit(const TWindowLevels& W, TDetector D, const TDigitRule& Rule) {
    return ReadDigit(DetectorLevels(W.Levels, D), W.Levels.Peak, W.MeanSquare, Rule,
                     W.HasGuards ? &W.Guards : nullptr);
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
    // The windows that keep one digit going in a row: the first, its start, how many, whether one
    // of them held the digit, their tones' sums and the edge before the first.
    struct TStreak {
        char Digit = 0;
        long First = 0, Count = 0;
        double StartS = 0;
        bool Held = false;
        TPower Power, Tones;
        TEdge Before;
    } FStreak;
    bool Edge(const TEdge& E) const;
};

// The runs of one detector over a series, in time order.
std::vector<TDigitRun> DigitRuns(const TWindowSeries& Series, TDetector D, const TDigitRule& Rule);
