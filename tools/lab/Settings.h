// The lab's vocabulary of settings: the two detectors, the decision rule and the figures it reads, and
// a setting (rate, block, hop and rule), with the bench's and the telephone receiver's.
#pragma once

#include "BlockLevels.h"

#include <cstdint>
#include <limits>
#include <string>

enum class TDetector { SinSos, Goertzel };
const char* DetectorName(TDetector D); // "sinsos", "goertzel"
// The eight levels of detector D in L, in DtmfFreqs order.
inline const int32_t* DetectorLevels(const TBlockLevels& L, TDetector D) {
    return D == TDetector::SinSos ? L.SinSos : L.Goertzel;
}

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
    // The margins a window inside a run may have and keep it going (below 0, the default: the same
    // as the start's), so that a run needs the stricter margins only where it starts.
    double MinMarginDbInRun = -1;
    double MinTwistDb = 0; // high group level minus low group level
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
    // The 350 Hz line goes as a dial tone's only where it is at most DialPairDb above the stronger of
    // the 425 and 440 Hz lines (0: always; needs the in-band figures): a dial tone of 350 Hz comes
    // with 440 Hz, while a note or a voice's harmonic there alone is the block's, not a dial tone's.
    double DialPairDb = 0;
    // A pair clear in its bands (ClearNearShare > 0; needs the in-band figures): a window whose
    // margins reach ClearMarginDb, whose guards reach ClearGuardDb and whose near shares both reach
    // ClearNearShare starts a run (and keeps one going) from a notched share of ClearNotchedShare
    // on: a voice loud below or above the groups, not within them, leaves the pair its bands.
    double ClearMarginDb = 0, ClearGuardDb = 0, ClearNearShare = 0, ClearNotchedShare = 0;
    // A run opens too once its digit has kept going on StreakWindows consecutive windows, one of
    // which holds the start's thresholds (0: not used): a tone whose start windows speech spoils
    // one in two.
    int32_t StreakWindows = 0;
    // A run is dropped where either tone's frequency, as its phase turns from window to window over
    // the run (each step weighted by the tone's energy), lies further than MaxToneOffset (a fraction)
    // from the key's (0: not used; needs the in-band figures): a note of music or a voice's harmonic
    // that sits steady beside a DTMF frequency, nearer it than its guards can tell.
    double MaxToneOffset = 0;
    // A guard beside a tone on its frequency (SteadyGuardDb > 0; needs the in-band figures): where a
    // tone's phase has turned from the previous window within SteadyGuardOffset (a fraction) of its
    // frequency's own turn, its guards need SteadyGuardDb less, since what lifts a guard then is
    // another line beside the tone (a third tone), not the tone moved toward it.
    double SteadyGuardDb = 0, SteadyGuardOffset = 0;
    // A twisted pair among a voice's harmonics (HarmonicLineDb > 0; needs the in-band figures): a
    // window whose twist lies below HarmonicTwistDb starts no run where a harmonic line (the pair's
    // midpoint, or half their distance beyond either tone, within the groups' bands) lies less than
    // HarmonicLineDb below its weaker tone: a voice whose telephone band lost its fundamental puts
    // its harmonics n and n + 2 on a pair, weaker as they rise, with n + 1 between them.
    double HarmonicLineDb = 0, HarmonicTwistDb = 0;
    // A steady pair (SteadyPairWindows > 0; needs the in-band figures): a window both of whose tones
    // turned from the previous window within SteadyPairOffset (a fraction) of their frequencies' own
    // turn, with margins of SteadyPairMarginDb, near shares of SteadyPairNearShare and a notched share
    // of SteadyPairNotchedShare (the start's twist, guards and tone energy share), and both tones
    // under the Hann window within SteadyPairWithinDb of their magnitudes in the previous window,
    // which shows the same digit (0: any magnitudes): SteadyPairWindows such windows in a row open a
    // run (once), but keep none going, so that a tone's fading edge does not lengthen it. A DTMF pair
    // stays on its frequencies and its level window after window under speech as loud as itself,
    // while a voice's harmonics glide with its pitch.
    double SteadyPairOffset = 0, SteadyPairMarginDb = 0, SteadyPairNearShare = 0, SteadyPairNotchedShare = 0;
    double SteadyPairWithinDb = 0;
    int32_t SteadyPairWindows = 0;
    bool SteadyPairKept = false; // one of those windows keeps the digit going by the run's thresholds
    // Both tones' steps, as fractions of their frequencies, summed within SteadyPairSumOffset (0: any):
    // speech as loud as a tone moves one tone's step, a voice's harmonics glide both.
    double SteadyPairSumOffset = 0;
    // A row of SteadyPairUnkeptWindows steady pairs (0: none) opens a run without one keeping the
    // digit where each of them has both tones' steps summed within SteadyPairUnkeptSumOffset (0: as
    // any steady pair's).
    int32_t SteadyPairUnkeptWindows = 0;
    double SteadyPairUnkeptSumOffset = 0;
    // A row of SteadyPairOneToneWindows windows (0: none) that are steady pairs but for their steps
    // opens a run without one keeping the digit where the same tone stepped within
    // SteadyPairOneToneOffset on each and the other within SteadyPairOtherOffset (fractions of their
    // frequencies): speech under a pair moves one tone, a voice's glide moves both.
    int32_t SteadyPairOneToneWindows = 0;
    double SteadyPairOneToneOffset = 0, SteadyPairOtherOffset = 0;
    // A row of SteadyPairUntwistedWindows steady pairs (0: none) opens a run without one keeping the
    // digit where the twist (high over low) is at least SteadyPairUntwistedDb on each: a voice's
    // harmonics that hold as still as a pair fall with frequency, a key's high tone does not.
    int32_t SteadyPairUntwistedWindows = 0;
    double SteadyPairUntwistedDb = 0;
};

// The figures a windower makes besides the levels, as a rule reads them.
struct TWindowFigures {
    double GuardOffset = 0, BandOffset = 0;   // the guard figures, where GuardOffset > 0
    bool Tones = false;                       // each window's tone figures
    TNearBands Near;                          // the in-band figures, where Near.LowHz > 0 (and guards)
    double NoiseFloorS = 0, NoiseFloorDb = 0; // the noise floor, where NoiseFloorS > 0 (and in-band ones)
    bool HarmonicLines = false;               // the harmonic lines (with in-band ones)
    double DialPairDb = 0;                    // the 350 Hz line's limit over 425/440 Hz (0: none)
};
TWindowFigures FiguresOf(const TDigitRule& Rule); // the figures Rule reads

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
