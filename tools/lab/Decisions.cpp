#include "Decisions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Levels are integers; a level of 0 counts as 1 so that every ratio stays finite.
double Db(int32_t A, int32_t B) {
    return 20 * std::log10(double(A < 1 ? 1 : A) / double(B < 1 ? 1 : B));
}

// The strongest of four levels and the next-strongest level.
int Strongest(const int32_t* L, int32_t& Second) {
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (L[k] > L[best]) best = k;
    Second = -1;
    for (int k = 0; k < 4; ++k)
        if (k != best && L[k] > Second) Second = L[k];
    return best;
}

// A tone's step from the previous window as a fraction of its frequency (NaN where it has none).
double StepOf(double OffsetHz, int K) {
    return std::fabs(OffsetHz) / DtmfFreqs[K];
}

// A tone's magnitude at its frequency over the stronger of its guards, in dB; a magnitude below the
// smallest level (1) counts as 1, as levels do.
double GuardDb(const TGuardLevels& G, int K) {
    const auto floor = [](double V) { return V < 1 ? 1.0 : V; };
    return 20 * std::log10(floor(G.Nominal[K]) / floor(std::max(G.Below[K], G.Above[K])));
}

} // namespace

bool MayHoldDigit(const int32_t* Levels, int32_t Peak, double MeanSquare, const TDigitRule& Rule, int& Low,
                  int& High) {
    Low = 0;
    High = 4;
    for (int k = 1; k < 4; ++k) {
        if (Levels[k] > Levels[Low]) Low = k;
        if (Levels[4 + k] > Levels[High]) High = 4 + k;
    }
    // As ReadDigit forms them.
    const int32_t low = Levels[Low], high = Levels[High];
    const double share = Peak > 0 ? 2.0 * (double(low) + double(high)) / Peak : 0;
    const double power = MeanSquare > 0 ? 2.0 * (double(low) * low + double(high) * high) / MeanSquare : 0;
    return share >= Rule.MinShare && low >= Rule.MinToneLevel && high >= Rule.MinToneLevel &&
           (Rule.MinPowerShare <= 0 || power >= Rule.MinPowerShare);
}

TwistRange InRunTwist(const TDigitRule& Rule) {
    if (std::isnan(Rule.MinTwistDbInRun) || std::isnan(Rule.MaxTwistDbInRun))
        return {Rule.MinTwistDb, Rule.MaxTwistDb};
    return {Rule.MinTwistDbInRun, Rule.MaxTwistDbInRun};
}

double InRunMargin(const TDigitRule& Rule) {
    return Rule.MinMarginDbInRun < 0 ? Rule.MinMarginDb : Rule.MinMarginDbInRun;
}

TInBandGate InBandGateOf(const TDigitRule& Rule) {
    TInBandGate g;
    g.Rule = Rule;
    // Ratios a hair looser than the rule's dB, so that rounding never makes the gate the stricter.
    constexpr double Looser = 1e-9;
    const auto ratio = [](double Db) { return std::pow(10.0, Db / 20); };
    const bool steady = Rule.SteadyPairWindows > 0;
    g.Margin =
        ratio(std::min({Rule.MinMarginDb, InRunMargin(Rule), steady ? Rule.SteadyPairMarginDb : 1e9})) *
        (1 - Looser);
    const TwistRange inRun = InRunTwist(Rule);
    g.TwistLow = ratio(std::min(Rule.MinTwistDb, inRun.Min)) * (1 - Looser);
    g.TwistHigh = ratio(std::max(Rule.MaxTwistDb, inRun.Max)) * (1 + Looser);
    g.Guard = ratio(Rule.MinGuardDb - std::max(Rule.SteadyGuardDb, 0.0)) * (1 - Looser);
    const auto looser = [](double Start, double InRun) { return std::min(Start, InRun < 0 ? Start : InRun); };
    g.ToneShare = looser(Rule.MinToneEnergyShare, Rule.MinToneEnergyShareInRun) * (1 - Looser);
    g.NotchedShare = looser(Rule.MinNotchedShare, Rule.MinNotchedShareInRun);
    // A clear pair holds every other clause as well, and its own notched share may be the looser.
    if (Rule.ClearNearShare > 0) g.NotchedShare = std::min(g.NotchedShare, Rule.ClearNotchedShare);
    if (steady) g.NotchedShare = std::min(g.NotchedShare, Rule.SteadyPairNotchedShare);
    g.NotchedShare *= 1 - Looser;
    return g;
}

bool MayHoldByLevels(const int32_t* Levels, int Low, int High, const TInBandGate& Gate) {
    // Levels below 1 count as 1, as in the dB figures.
    const auto atLeast1 = [](double V) { return V < 1 ? 1.0 : V; };
    for (int first : {0, 4}) {
        const int best = first == 0 ? Low : High;
        double second = -1;
        for (int k = first; k < first + 4; ++k)
            if (k != best) second = std::max(second, double(Levels[k]));
        if (atLeast1(Levels[best]) < Gate.Margin * atLeast1(second)) return false;
    }
    const double l = atLeast1(Levels[Low]), h = atLeast1(Levels[High]);
    return !(h < Gate.TwistLow * l || h > Gate.TwistHigh * l);
}

bool MayHoldInBand(const TWindowLevels& W, TDetector D, const TInBandGate& Gate) {
    const int32_t* levels = DetectorLevels(W.Levels, D);
    int low, high;
    if (!MayHoldDigit(levels, W.Levels.Peak, W.MeanSquare, Gate.Rule, low, high)) return false;
    if (!MayHoldByLevels(levels, low, high, Gate)) return false;
    return MayHoldInBand(W, low, high, Gate);
}

bool MayHoldInBand(const TWindowLevels& W, int low, int high, const TInBandGate& Gate) {
    const TDigitRule& rule = Gate.Rule;
    // Levels and magnitudes below 1 count as 1, as in the dB figures.
    const auto atLeast1 = [](double V) { return V < 1 ? 1.0 : V; };
    if (rule.GuardOffset <= 0) return true;
    if (!W.HasGuards) return false;
    const TGuardLevels& g = W.Guards;
    for (int k : {low, high})
        if (atLeast1(g.Nominal[k]) < Gate.Guard * atLeast1(std::max(g.Below[k], g.Above[k]))) return false;
    const double a = g.Band[low], b = g.Band[high];
    if ((W.MeanSquare > 0 ? (a * a + b * b) / 2 / W.MeanSquare : 0) < Gate.ToneShare) return false;
    if (!(rule.Near.LowHz > 0)) return true;
    const double c = g.Windowed[low], d = g.Windowed[high], of = g.NotchedMeanSquare - g.FloorMeanSquare;
    return (of > 0 ? (c * c + d * d) / 2 / of : 0) >= Gate.NotchedShare;
}

TDigitReading ReadDigit(const int32_t* Levels, int32_t Peak, double MeanSquare, const TDigitRule& Rule,
                        const TGuardLevels* Guards, bool DecisionsOnly) {
    TDigitReading r;
    int32_t lowSecond, highSecond;
    r.Low = Strongest(Levels, lowSecond);
    r.High = Strongest(Levels + 4, highSecond);
    r.Digit = DtmfKeys[r.Low][r.High];
    r.High += 4;
    const int32_t low = Levels[r.Low], high = Levels[r.High];
    // A steady tone of amplitude a gives a Goertzel-style level of a/2, so 2 * level is its amplitude.
    r.Share = Peak > 0 ? 2.0 * (double(low) + double(high)) / Peak : 0;
    // A tone of amplitude a has a power of a^2 / 2 and levels of a/2 to a/sqrt(2).
    r.PowerShare = MeanSquare > 0 ? 2.0 * (double(low) * low + double(high) * high) / MeanSquare : 0;
    const auto share = [](double Energy, double Of) { return Of > 0 ? Energy / Of : 0; };
    if (Guards != nullptr) {
        const double a = Guards->Band[r.Low], b = Guards->Band[r.High];
        r.ToneEnergyShare = MeanSquare > 0 ? (a * a + b * b) / 2 / MeanSquare : 0;
        const double c = Guards->Windowed[r.Low], d = Guards->Windowed[r.High];
        r.LowNearShare = share(c * c / 2, Guards->LowBandMeanSquare);
        r.HighNearShare = share(d * d / 2, Guards->HighBandMeanSquare);
        r.NotchedShare = share((c * c + d * d) / 2, Guards->NotchedMeanSquare - Guards->FloorMeanSquare);
        r.FloorShare = share(Guards->FloorMeanSquare, Guards->NotchedMeanSquare);
        r.LowWindowed = c;
        r.HighWindowed = d;
        r.LowTone = Guards->Band[r.Low];
        r.HighTone = Guards->Band[r.High];
        r.LowFirstHalf = Guards->FirstHalf[r.Low];
        r.LowSecondHalf = Guards->SecondHalf[r.Low];
        r.HighFirstHalf = Guards->FirstHalf[r.High];
        r.HighSecondHalf = Guards->SecondHalf[r.High];
        r.LowOffsetHz = Guards->StepOffsetHz[r.Low];
        r.HighOffsetHz = Guards->StepOffsetHz[r.High];
    }
    r.MayHold = r.Share >= Rule.MinShare && low >= Rule.MinToneLevel && high >= Rule.MinToneLevel &&
                (Rule.MinPowerShare <= 0 || r.PowerShare >= Rule.MinPowerShare);
    const auto inRunOf = [](double Start, double InRun) { return InRun < 0 ? Start : InRun; };
    const double inRunEnergy = inRunOf(Rule.MinToneEnergyShare, Rule.MinToneEnergyShareInRun);
    const double near = std::min(r.LowNearShare, r.HighNearShare);
    const bool nearBands = Rule.GuardOffset > 0 && Rule.Near.LowHz > 0;
    // Where only the decisions are read, the clauses without logarithms go first: where they fail
    // for a start, a run and a clear pair alike, the reading is no digit whatever the dB figures.
    if (DecisionsOnly) {
        bool start = r.MayHold, run = r.MayHold;
        if (Rule.GuardOffset > 0 && Guards != nullptr) {
            const bool clear = nearBands && Rule.ClearNearShare > 0 && near >= Rule.ClearNearShare &&
                               r.NotchedShare >= Rule.ClearNotchedShare &&
                               r.ToneEnergyShare >= Rule.MinToneEnergyShare;
            start = start && r.ToneEnergyShare >= Rule.MinToneEnergyShare;
            run = run && r.ToneEnergyShare >= inRunEnergy;
            if (nearBands) {
                start = (start && near >= Rule.MinNearShare && r.NotchedShare >= Rule.MinNotchedShare) ||
                        (r.MayHold && clear);
                run = (run && near >= inRunOf(Rule.MinNearShare, Rule.MinNearShareInRun) &&
                       r.NotchedShare >= inRunOf(Rule.MinNotchedShare, Rule.MinNotchedShareInRun)) ||
                      (r.MayHold && clear);
            }
        }
        const bool steady =
            nearBands && Rule.SteadyPairWindows > 0 && r.MayHold && near >= Rule.SteadyPairNearShare &&
            r.NotchedShare >= Rule.SteadyPairNotchedShare && r.ToneEnergyShare >= Rule.MinToneEnergyShare;
        if (!start && !run && !steady) return r;
    }
    r.LowMarginDb = Db(low, lowSecond);
    r.HighMarginDb = Db(high, highSecond);
    r.TwistDb = Db(high, low);
    if (Guards != nullptr) {
        r.LowGuardDb = GuardDb(*Guards, r.Low);
        r.HighGuardDb = GuardDb(*Guards, r.High);
    }
    const double weaker = std::min(r.LowMarginDb, r.HighMarginDb);
    const TwistRange inRunTwist = InRunTwist(Rule);
    r.IsDigit = r.MayHold && weaker >= Rule.MinMarginDb && r.TwistDb >= Rule.MinTwistDb &&
                r.TwistDb <= Rule.MaxTwistDb;
    r.GoesOn = r.MayHold && weaker >= InRunMargin(Rule) && r.TwistDb >= inRunTwist.Min &&
               r.TwistDb <= inRunTwist.Max;
    if (Rule.GuardOffset > 0) {
        // A tone on its frequency (its phase's turn within the offset; NaN, no previous window: not)
        // may have its guards lower by SteadyGuardDb.
        const auto guardOf = [&](double OffsetHz, int K) {
            return Rule.SteadyGuardDb > 0 && std::fabs(OffsetHz) <= Rule.SteadyGuardOffset * DtmfFreqs[K]
                       ? Rule.MinGuardDb - Rule.SteadyGuardDb
                       : Rule.MinGuardDb;
        };
        const bool guardsHold = Guards != nullptr && r.LowGuardDb >= guardOf(r.LowOffsetHz, r.Low) &&
                                r.HighGuardDb >= guardOf(r.HighOffsetHz, r.High);
        const bool guards = r.IsDigit && guardsHold;
        r.IsDigit = guards && r.ToneEnergyShare >= Rule.MinToneEnergyShare;
        r.GoesOn = r.GoesOn && guardsHold && r.ToneEnergyShare >= inRunEnergy;
        if (Rule.Near.LowHz > 0) {
            r.IsDigit = r.IsDigit && near >= Rule.MinNearShare && r.NotchedShare >= Rule.MinNotchedShare;
            r.GoesOn = r.GoesOn && near >= inRunOf(Rule.MinNearShare, Rule.MinNearShareInRun) &&
                       r.NotchedShare >= inRunOf(Rule.MinNotchedShare, Rule.MinNotchedShareInRun);
            const bool clear = Rule.ClearNearShare > 0 && guards && r.LowMarginDb >= Rule.ClearMarginDb &&
                               r.HighMarginDb >= Rule.ClearMarginDb && r.LowGuardDb >= Rule.ClearGuardDb &&
                               r.HighGuardDb >= Rule.ClearGuardDb && near >= Rule.ClearNearShare &&
                               r.NotchedShare >= Rule.ClearNotchedShare &&
                               r.ToneEnergyShare >= Rule.MinToneEnergyShare;
            r.IsDigit = r.IsDigit || clear;
            r.GoesOn = r.GoesOn || clear;
            // A steady pair: both tones on their frequencies since the previous window (NaN: not).
            const auto onFrequency = [&](double OffsetHz, int K) {
                return std::fabs(OffsetHz) <= Rule.SteadyPairOffset * DtmfFreqs[K];
            };
            const bool sum =
                Rule.SteadyPairSumOffset <= 0 ||
                StepOf(r.LowOffsetHz, r.Low) + StepOf(r.HighOffsetHz, r.High) <= Rule.SteadyPairSumOffset;
            r.SteadyButSteps = Rule.SteadyPairWindows > 0 && r.MayHold && guardsHold &&
                               weaker >= Rule.SteadyPairMarginDb && r.TwistDb >= Rule.MinTwistDb &&
                               r.TwistDb <= Rule.MaxTwistDb && near >= Rule.SteadyPairNearShare &&
                               r.NotchedShare >= Rule.SteadyPairNotchedShare &&
                               r.ToneEnergyShare >= Rule.MinToneEnergyShare;
            r.Steady = r.SteadyButSteps && onFrequency(r.LowOffsetHz, r.Low) &&
                       onFrequency(r.HighOffsetHz, r.High) && sum;
            const double line = Guards != nullptr ? Guards->HarmonicLine[r.Low][r.High - 4] : 0;
            if (line > 0)
                r.HarmonicDb =
                    20 * std::log10(std::min(Guards->Windowed[r.Low], Guards->Windowed[r.High]) / line);
            // A voice's harmonic lines beside a twisted pair start no run, by either start.
            if (Rule.HarmonicLineDb > 0 && r.TwistDb < Rule.HarmonicTwistDb && line > 0 &&
                !(r.HarmonicDb >= Rule.HarmonicLineDb))
                r.IsDigit = r.Steady = r.SteadyButSteps = false;
        }
    }
    return r;
}

TRunTracker::TRunTracker(TDetector D, const TDigitRule& Rule)
    : FDetector(D), FRule(Rule), FK(Rule.StartWindows < 1 ? 1 : Rule.StartWindows),
      FM(Rule.EndWindows < 1 ? 1 : Rule.EndWindows) {}

bool TRunTracker::Edge(const TEdge& E) const {
    if (E.Digit != FRun.Digit || FRunTones.Windows == 0) return false;
    if (E.GoesOn) return true;
    const double within = std::pow(10.0, -FRule.EdgeWithinDb / 20);
    return E.Low >= within * FRunTones.Low / double(FRunTones.Windows) &&
           E.High >= within * FRunTones.High / double(FRunTones.Windows);
}

bool TRunTracker::Steady(const TOffset& O) const {
    if (FRule.MaxToneOffset <= 0) return true;
    const char* keys = DtmfKeyString.Text;
    const char* at = std::strchr(keys, FRun.Digit);
    if (at == nullptr) return true;
    const long k = long(at - keys);
    const auto within = [&](double Sum, double Weight, double Hz) {
        return Weight <= 0 || std::fabs(Sum / Weight) <= FRule.MaxToneOffset * Hz;
    };
    return within(O.Low, O.LowWeight, DtmfFreqs[k / 4]) && within(O.High, O.HighWeight, DtmfFreqs[4 + k % 4]);
}

bool TRunTracker::Close(TDigitRun& Ended) {
    FOpen = false;
    if (!Steady(FRunOffset)) return false;
    double seconds = FRun.EndS - FRun.StartS;
    if (seconds < FRule.MinDurationS && FRule.EdgeWithinDb > 0)
        for (const TEdge* e : {&FRunBefore, &FRunAfter})
            if (Edge(*e)) seconds += e->HalfS;
    if (seconds < FRule.MinDurationS) return false;
    Ended = FRun;
    if (FRunPower.Windows > 0) {
        Ended.LowAmplitude = std::sqrt(FRunPower.Low / double(FRunPower.Windows));
        Ended.HighAmplitude = std::sqrt(FRunPower.High / double(FRunPower.Windows));
    }
    return true;
}

bool TRunTracker::Add(long W, const TDigitReading& R, double StartS, double EndS, TDigitRun& Ended,
                      const double* Tones) {
    bool ended = false;
    const char held = R.IsDigit ? R.Digit : 0, kept = R.GoesOn ? R.Digit : 0;
    const auto count = [&](TPower& P) {
        if (Tones == nullptr) return;
        P.Low += Tones[R.Low] * Tones[R.Low];
        P.High += Tones[R.High] * Tones[R.High];
        ++P.Windows;
    };
    const auto tones = [&](TPower& P) {
        P.Low += R.LowTone;
        P.High += R.HighTone;
        ++P.Windows;
    };
    // This window's first halves, the edge before a run that starts at the next window.
    // A window that cannot hold a digit holds no edge either, whatever figures it was given.
    const TEdge previous = FPrevious;
    // A steady pair: on its frequencies (the reading's) and at its level since the previous window,
    // by the windowed tones, which every window that may hold a digit has whatever else it was given.
    const auto level = [&](double A, double B) {
        return FRule.SteadyPairWithinDb <= 0 ||
               (A > 0 && B > 0 && std::fabs(20 * std::log10(A / B)) <= FRule.SteadyPairWithinDb);
    };
    // (The levels only where a steady pair, or one but for its steps, may count: they take logarithms.)
    const bool levels = (R.Steady || R.SteadyButSteps) && FPreviousToneDigit == R.Digit &&
                        level(R.LowWindowed, FPreviousLowWindowed) &&
                        level(R.HighWindowed, FPreviousHighWindowed);
    const bool steadyNow = FRule.SteadyPairWindows > 0 && R.Steady && levels;
    const char steady = steadyNow ? R.Digit : 0;
    // A steady pair but for its steps where one tone stepped tight and the other within its limit.
    bool lowTight = false, highTight = false;
    if (FRule.SteadyPairOneToneWindows > 0 && R.SteadyButSteps && levels) {
        const double lowStep = StepOf(R.LowOffsetHz, R.Low), highStep = StepOf(R.HighOffsetHz, R.High);
        lowTight = lowStep <= FRule.SteadyPairOneToneOffset && highStep <= FRule.SteadyPairOtherOffset;
        highTight = highStep <= FRule.SteadyPairOneToneOffset && lowStep <= FRule.SteadyPairOtherOffset;
    }
    const char oneTone = lowTight || highTight ? R.Digit : 0;
    // This window's step from the previous one, where both keep the same digit going (or, with steady
    // pairs, are one).
    const bool step = R.GoesOn && previous.GoesOn && previous.Digit == R.Digit;
    const bool steadyStep = (R.GoesOn || steadyNow) && FPreviousKept && previous.Digit == R.Digit;
    FPreviousToneDigit = R.MayHold ? R.Digit : char(0);
    FPreviousLowWindowed = R.LowWindowed;
    FPreviousHighWindowed = R.HighWindowed;
    FPreviousKept = R.GoesOn || steadyNow;
    const auto offsetOf = [&](TOffset& O, bool Step) {
        if (!Step) return;
        const double low = R.LowTone * R.LowTone, high = R.HighTone * R.HighTone;
        if (std::isfinite(R.LowOffsetHz)) O.Low += low * R.LowOffsetHz, O.LowWeight += low;
        if (std::isfinite(R.HighOffsetHz)) O.High += high * R.HighOffsetHz, O.HighWeight += high;
    };
    const auto offset = [&](TOffset& O) { offsetOf(O, step); };
    FPrevious = {R.MayHold ? R.Digit : char(0), R.LowFirstHalf, R.HighFirstHalf, (EndS - StartS) / 2,
                 R.GoesOn};
    if (kept != 0 && kept == FStreak.Digit) {
        ++FStreak.Count;
    } else {
        FStreak = {kept, W, kept != 0 ? 1L : 0L, StartS, false, {}, {}, previous, {}};
    }
    if (kept != 0) {
        FStreak.Held = FStreak.Held || held == kept;
        count(FStreak.Power);
        tones(FStreak.Tones);
        if (FStreak.Count > 1) offset(FStreak.Offset);
    }
    const bool streak = FRule.StreakWindows > 0 && FStreak.Held && FStreak.Count >= FRule.StreakWindows &&
                        !(FOpen && FStreak.Digit == FRun.Digit);
    // The steady pairs in a row, which open a run where one of them kept the digit going (once: not
    // where a run of their digit was open while they came).
    if (steady != 0 && steady == FSteady.Digit) {
        ++FSteady.Count;
    } else {
        FSteady = {steady, W, steady != 0 ? 1L : 0L, StartS, false, {}, {}, previous, {}};
        FSteadyOpened = false;
        FSteadySum = 0;
        FSteadyTwist = R.TwistDb;
    }
    if (steady != 0) {
        FSteadyTwist = std::min(FSteadyTwist, R.TwistDb);
        FSteadySum = std::max(FSteadySum, StepOf(R.LowOffsetHz, R.Low) + StepOf(R.HighOffsetHz, R.High));
        FSteady.Held = FSteady.Held || kept == steady;
        count(FSteady.Power);
        tones(FSteady.Tones);
        if (FSteady.Count > 1) offsetOf(FSteady.Offset, steadyStep);
    }
    if (FOpen && FSteady.Digit == FRun.Digit) FSteadyOpened = true;
    // The one-tone row goes on while the same tone keeps its steps tight.
    if (oneTone != 0 && oneTone == FOneTone.Digit &&
        ((FOneToneLow && lowTight) || (FOneToneHigh && highTight))) {
        ++FOneTone.Count;
        FOneToneLow = FOneToneLow && lowTight;
        FOneToneHigh = FOneToneHigh && highTight;
    } else if (oneTone != 0 || FOneTone.Count != 0) { // (an empty row stays as it is)
        FOneTone = {oneTone, W, oneTone != 0 ? 1L : 0L, StartS, false, {}, {}, previous, {}};
        FOneToneOpened = false;
        FOneToneLow = lowTight;
        FOneToneHigh = highTight;
    }
    if (oneTone != 0) {
        count(FOneTone.Power);
        tones(FOneTone.Tones);
        if (FOneTone.Count > 1) offsetOf(FOneTone.Offset, true);
    }
    if (FOpen && FOneTone.Digit == FRun.Digit) FOneToneOpened = true;
    const bool oneToneOpens = FRule.SteadyPairOneToneWindows > 0 &&
                              FOneTone.Count >= FRule.SteadyPairOneToneWindows && !FOneToneOpened;
    const bool steadyOpens =
        FRule.SteadyPairWindows > 0 && FSteady.Count >= FRule.SteadyPairWindows &&
        (FSteady.Held || !FRule.SteadyPairKept ||
         (FRule.SteadyPairUnkeptWindows > 0 && FSteady.Count >= FRule.SteadyPairUnkeptWindows &&
          (FRule.SteadyPairUnkeptSumOffset <= 0 || FSteadySum <= FRule.SteadyPairUnkeptSumOffset)) ||
         (FRule.SteadyPairUntwistedWindows > 0 && FSteady.Count >= FRule.SteadyPairUntwistedWindows &&
          FSteadyTwist >= FRule.SteadyPairUntwistedDb)) &&
        !FSteadyOpened;
    if (held != 0 && !(FOpen && held == FRun.Digit)) {
        if (held == FCandidate && FCandidateCount > 0) {
            ++FCandidateCount;
        } else {
            FCandidate = held;
            FCandidateFirst = W;
            FCandidateStartS = StartS;
            FCandidateCount = 1;
            FCandidatePower = FCandidateTones = {};
            FCandidateOffset = {};
            FCandidateBefore = previous;
        }
        count(FCandidatePower);
        tones(FCandidateTones);
        if (FCandidateCount > 1) offset(FCandidateOffset);
    } else {
        FCandidateCount = 0;
    }
    if (FOpen) {
        if (kept == FRun.Digit) {
            FMissed = 0;
            FRun.Windows = W - FRun.FirstWindow + 1;
            FRun.EndS = EndS;
            count(FRunPower);
            tones(FRunTones);
            offset(FRunOffset);
            FRunAfter = {};
        } else {
            // The window right after the run's last: its second halves, the edge after the run.
            if (W == FRun.FirstWindow + FRun.Windows)
                FRunAfter = {R.MayHold ? R.Digit : char(0), R.LowSecondHalf, R.HighSecondHalf,
                             (EndS - StartS) / 2, false};
            if (++FMissed >= FM || FCandidateCount >= FK || streak || steadyOpens || oneToneOpens)
                ended = Close(Ended);
        }
    }
    // A streak that opens its run as the K windows do starts it the earlier; so do steady pairs.
    const long opens = !FOpen && streak                  ? FStreak.First
                       : !FOpen && FCandidateCount >= FK ? FCandidateFirst
                                                         : W + 1;
    if (!FOpen && oneToneOpens && FOneTone.First < opens &&
        !(steadyOpens && FSteady.First <= FOneTone.First)) {
        FRun = {FDetector, FOneTone.Digit, FOneTone.First, W - FOneTone.First + 1, FOneTone.StartS, EndS};
        FRunPower = FOneTone.Power;
        FRunTones = FOneTone.Tones;
        FRunOffset = FOneTone.Offset;
        FRunBefore = FOneTone.Before;
    } else if (!FOpen && steadyOpens && FSteady.First < opens) {
        FRun = {FDetector, FSteady.Digit, FSteady.First, W - FSteady.First + 1, FSteady.StartS, EndS};
        FRunPower = FSteady.Power;
        FRunTones = FSteady.Tones;
        FRunOffset = FSteady.Offset;
        FRunBefore = FSteady.Before;
    } else if (!FOpen && streak) {
        FRun = {FDetector, FStreak.Digit, FStreak.First, W - FStreak.First + 1, FStreak.StartS, EndS};
        FRunPower = FStreak.Power;
        FRunTones = FStreak.Tones;
        FRunOffset = FStreak.Offset;
        FRunBefore = FStreak.Before;
    } else if (!FOpen && FCandidateCount >= FK) {
        FRun = {FDetector, FCandidate, FCandidateFirst, W - FCandidateFirst + 1, FCandidateStartS, EndS};
        FRunPower = FCandidatePower;
        FRunTones = FCandidateTones;
        FRunOffset = FCandidateOffset;
        FRunBefore = FCandidateBefore;
    }
    if (!FOpen && (FCandidateCount >= FK || streak || steadyOpens || oneToneOpens)) {
        FSteadyOpened = FSteadyOpened || FSteady.Digit == FRun.Digit;
        FOneToneOpened = FOneToneOpened || FOneTone.Digit == FRun.Digit;
        FRunAfter = {};
        FOpen = true;
        FMissed = 0;
        FCandidateCount = 0;
    }
    return ended;
}

bool TRunTracker::Finish(TDigitRun& Ended) {
    return FOpen && Close(Ended);
}

std::vector<TDigitRun> DigitRuns(const TWindowSeries& Series, TDetector D, const TDigitRule& Rule) {
    std::vector<TDigitRun> runs;
    TRunTracker tracker(D, Rule);
    TDigitRun run;
    for (size_t i = 0; i < Series.Windows.size(); ++i) {
        const long w = long(i);
        if (tracker.Add(w, ReadDigit(Series.Windows[i], D, Rule), Series.StartS(w), Series.EndS(w), run))
            runs.push_back(run);
    }
    if (tracker.Finish(run)) runs.push_back(run);
    return runs;
}
