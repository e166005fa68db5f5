#include "Settings.h"

#include <cmath>

const char* DetectorName(TDetector D) {
    return D == TDetector::SinSos ? "sinsos" : "goertzel";
}

TWindowFigures FiguresOf(const TDigitRule& Rule) {
    TWindowFigures f;
    f.GuardOffset = Rule.GuardOffset;
    f.BandOffset = Rule.BandOffset;
    f.Near = Rule.Near;
    f.NoiseFloorS = Rule.NoiseFloorS;
    f.NoiseFloorDb = Rule.NoiseFloorDb;
    f.HarmonicLines = Rule.HarmonicLineDb > 0;
    f.DialPairDb = Rule.DialPairDb;
    return f;
}

TLabSetting BenchSetting() {
    TLabSetting s;
    // Chosen by measurement on generated digits and speech (tools/lab/measure, figures in
    // docs/decision-rule.md): two buffers to start, three to end, so that Goertzel's weak buffers in
    // a steady tone do not split it.
    TDigitRule& r = s.Rule;
    r.MinMarginDb = 6;
    r.MinTwistDb = -20;
    r.MaxTwistDb = 20;
    r.MinShare = 0.2;
    r.MinToneLevel = 16;
    r.StartWindows = 2;
    r.EndWindows = 3;
    return s;
}

TLabSetting ReceiverSetting() {
    TLabSetting s;
    s.RateHz = 8000;
    // 18 ms windows every 9 ms: three whole windows in a 40 ms tone. Every threshold below was
    // chosen on the tuning half of the lab's corpus and checked on its held-out half and on the
    // scorecard; why each, its neighbours and their history: docs/decision-rule.md.
    s.Block = 144;
    s.Hop = 72;
    TDigitRule& r = s.Rule;
    // The twist stops at 13 dB below, so that a high tone off its detector gives no neighbouring
    // key; inside a run a codec may drop or raise one tone for a while.
    r.MinMarginDb = 4;
    r.MinTwistDb = -13;
    r.MaxTwistDb = 8;
    r.MinTwistDbInRun = -22;
    r.MaxTwistDbInRun = 13;
    r.MinToneLevel = 30; // nothing from -55 dBm0 down, every digit from -50 up
    // Nothing from a 23 ms tone; a 27 ms run counts the half windows beside it that hold its tones.
    r.StartWindows = 2;
    r.EndWindows = 3;
    r.MinDurationS = 0.03;
    r.EdgeWithinDb = 3.5;
    // Guards 5 % either side: a tone from 2.5 % off, nearer a guard, is not read.
    r.GuardOffset = 0.05;
    r.MinGuardDb = 0;
    r.BandOffset = 0.015;
    // Against speech, through a dial tone: the tones' shares of their bands and of the block less
    // the dial tones' lines and the noise floor.
    r.Near.LowHz = 620;
    r.Near.SplitHz = 1075;
    r.Near.HighHz = 1800;
    r.MinNearShare = 0.50;
    r.MinNearShareInRun = 0.40;
    r.MinNotchedShare = 0.78;
    r.MinNotchedShareInRun = 0.70;
    r.NoiseFloorS = 3;
    r.NoiseFloorDb = 1.5;
    // A dial tone of 350 Hz comes with 440 Hz: a note or harmonic at 350 Hz 6 dB above 425 and 440
    // Hz is the block's own and counts against the pair.
    r.DialPairDb = 6;
    // Under speech: a pair clear in its bands, and a streak of windows keeping a digit.
    r.ClearMarginDb = 10;
    r.ClearGuardDb = 5;
    r.ClearNearShare = 0.9;
    r.ClearNotchedShare = 0.5;
    r.StreakWindows = 4;
    // Against music and recorded voices: a note or harmonic that sits steady beside a DTMF frequency,
    // 1.7 % off or more, as its phase turns from window to window; a tone 1.5 % off reads at most 1.6 %.
    r.MaxToneOffset = 0.017;
    // A third tone just above 941 Hz lifts its upper guard: a tone whose phase turns within 1 % of its
    // own frequency (codecs and noise move one on its frequency by 0.83 % at most) is not the tone
    // moved toward a guard (2.5 % off reads 2.4 % or more), so its guards may be 3 dB lower.
    r.SteadyGuardDb = 3;
    r.SteadyGuardOffset = 0.01;
    // Against recorded voices without their fundamental: a pair with its high tone 6 dB or more below
    // the low starts no run where a line of the voice's harmonics beside it is within 6 dB of the
    // high tone.
    r.HarmonicLineDb = 6;
    r.HarmonicTwistDb = -6;
    // Under speech as loud as the tones: a pair on its frequencies (each tone within 0.92 %, both
    // within 1.12 % together, where the speech's harmonics glide away and speech under a pair moves
    // one tone's step) and its level (within 15 dB) for three windows, one of which keeps the digit
    // going by the run's thresholds, opens a run from looser margins and shares.
    r.SteadyPairOffset = 0.0092;
    r.SteadyPairSumOffset = 0.0112;
    r.SteadyPairMarginDb = 0.5;
    r.SteadyPairNearShare = 0.25;
    r.SteadyPairNotchedShare = 0.4;
    r.SteadyPairWithinDb = 15;
    r.SteadyPairWindows = 3;
    r.SteadyPairKept = true;
    // Five in a row open a run without one keeping the digit where both tones kept within 0.7 %
    // together on each: speech as loud as the pair holds half of every window beneath it.
    r.SteadyPairUnkeptWindows = 5;
    r.SteadyPairUnkeptSumOffset = 0.007;
    // Or five where the same tone stepped within 0.1 % on each and the other within 1 %: speech under
    // a pair can move one tone's step past the sum, but a voice's glide never holds either so still.
    r.SteadyPairOneToneWindows = 5;
    r.SteadyPairOneToneOffset = 0.001;
    r.SteadyPairOtherOffset = 0.01;
    // Or four where the twist is at least -3.2 dB on each: the voices' rows that hold as still as a
    // pair under the talk-off speech have their high line 3.9 dB or more below the low on one window.
    r.SteadyPairUntwistedWindows = 4;
    r.SteadyPairUntwistedDb = -3.2;
    return s;
}

bool IsBenchWindowing(const TLabSetting& S) {
    return S.RateHz == SampleRateHz && S.Block == DetectorSamples && S.Hop == BufferSamples;
}

std::string SettingError(const TLabSetting& S) {
    const std::string most = std::to_string(MaxWindowSamples);
    if (S.Block < 1 || S.Block > MaxWindowSamples) return "--block takes 1 to " + most + " samples";
    if (S.Hop < 1 || S.Hop > MaxWindowSamples) return "--hop takes 1 to " + most + " samples";
    if (!(S.RateHz == 0 || (S.RateHz > 0 && std::isfinite(S.RateHz))))
        return "--rate takes a rate in Hz or 'file'";
    return {};
}
