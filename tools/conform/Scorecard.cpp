/*
 * Builds the test signals for the core sweeps, judges what a subject read from them, and turns
 * each read into the value the picture plots. MakeCases turns a sweep and a TPlan into TCases.
 * Each case holds samples, the digits it should yield, and a Key that places it along the sweep.
 * Judge later receives those cases together with their outcomes in the same order and compares
 * them against the limit constants. It tries JudgeChannel first and falls back to the timed judges
 * here, built on the walking helpers Select, Reach and HoldsBetween. A failed or skipped read
 * anywhere in a sweep turns that sweep's verdicts into failures that carry FailureText's message.
 */
#include "Scorecard.h"

#include "SweepParts.h"

#include "BlockLevels.h"
#include "Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <limits>

// The helpers the other sweeps' files share (SweepParts.h).
namespace parts {

using namespace sweep;

// A signed value for a file name: "p1.5", "m25", "0".
std::string Signed(int32_t Key, int32_t Tenths) {
    // Example: Key -15 with Tenths gives "m1.5", and Key 25 without Tenths gives "p25". Zero gets
    // no sign letter, so with Tenths it is "0.0". The letters take the place of - and +.
    char text[32];
    const int32_t a = Key < 0 ? -Key : Key;
    if (Tenths)
        std::snprintf(text, sizeof text, "%s%d.%d", Key < 0 ? "m" : Key > 0 ? "p" : "", a / 10, a % 10);
    else
        std::snprintf(text, sizeof text, "%s%d", Key < 0 ? "m" : Key > 0 ? "p" : "", a);
    return text;
}

std::string Format(const char* Fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, Fmt);
    // Output longer than the 511 characters the buffer holds is cut off.
    std::vsnprintf(text, sizeof text, Fmt, args);
    va_end(args);
    return text;
}

// One burst of Key, with its low or high tone scaled in frequency and each at its own level.
void Burst(TSignalBuilder& B, char Key, double LowDBm0, double HighDBm0, int32_t Ms, double LowScale,
           double HighScale) {
    double low = 0, high = 0;
    // KeyTones supplies the key's nominal pair and the scales multiply it, so a scale of 1.015
    // raises that tone by 1.5 %.
    KeyTones(Key, low, high);
    B.Tone(low * LowScale, LowDBm0, high * HighScale, HighDBm0, Ms);
}

// The keys in Keys, each once, with the steady cadence, between the lead and the tail.
std::vector<int16_t> Steady(const std::string& Keys, double LowDBm0, double HighDBm0, double LowScale,
                            double HighScale, double NoiseRms, uint64_t Seed) {
    // Timeline: LeadMs of silence, then each key for OnMs with OffMs between keys (none after the
    // last), then TailMs. Noise is added over the whole signal at the end, so the lead and the
    // tail carry it too.
    TSignalBuilder b;
    b.Silence(LeadMs);
    for (size_t i = 0; i < Keys.size(); ++i) {
        if (i > 0) b.Silence(OffMs);
        Burst(b, Keys[i], LowDBm0, HighDBm0, OnMs, LowScale, HighScale);
    }
    b.Silence(TailMs);
    if (NoiseRms > 0) b.AddNoise(NoiseRms, Seed);
    return b.Samples();
}

std::string Repeat(const std::string& S, int32_t Times) {
    // Times of zero or less gives an empty string.
    std::string out;
    for (int32_t i = 0; i < Times; ++i)
        out += S;
    return out;
}

std::vector<TCase> FrequencyCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    for (int32_t f = 0; f < DtmfFreqCount; ++f) {
        // The four keys that use this frequency.
        std::string keys;
        // Collects every key whose low or high tone equals this frequency exactly, in the order of
        // Keys.
        for (const char* k = Keys; *k; ++k) {
            double low = 0, high = 0;
            KeyTones(*k, low, high);
            if (low == DtmfFreqs[f] || high == DtmfFreqs[f]) keys += *k;
        }
        // t is the offset in tenths of a percent, counting up from -OffsetMaxTenths by the plan's
        // step. The step must be positive, and +OffsetMaxTenths itself is reached only when the
        // step divides twice OffsetMaxTenths.
        for (int32_t t = -OffsetMaxTenths; t <= OffsetMaxTenths; t += Plan.OffsetStepTenths) {
            // Example: t = -35 gives a scale of 0.965, which puts the tone 3.5 % low.
            const double scale = 1 + t / 1000.0;
            // Frequency indexes below 4 are treated as the low group. Only the tone at this
            // frequency is scaled, and its partner stays nominal.
            const bool low = f < 4;
            TCase c;
            c.Name = "frequency-" + std::to_string(int(DtmfFreqs[f])) + "Hz-" + Signed(t, true) + "pct";
            c.Samples = Steady(keys, DecodeDBm0, DecodeDBm0, low ? scale : 1, low ? 1 : scale);
            // The expected digits are the same at every offset. Whether a case counts as accepted
            // or rejected is decided later by the judges.
            c.Expected = keys;
            // Series ties the case to its frequency index, and Key is the offset in tenths, which
            // is the axis the judges walk.
            c.Series = f;
            c.Key = t;
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

std::vector<TCase> TwistCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // Key is the high group's level over the low group's: below 0 the high group steps down from
    // the top level, above 0 the low group does.
    for (int32_t t = -TwistMaxDb; t <= TwistMaxDb; t += Plan.TwistStepDb) {
        TCase c;
        c.Name = "twist-" + Signed(t, false) + "dB";
        // Example: with t = -3 the high tones sit 3 dB below TwistTopDBm0 and the low tones at it.
        // With t = 3 the low tones drop instead. Either way, high minus low equals t.
        const double high = t < 0 ? TwistTopDBm0 + t : TwistTopDBm0,
                     low = t > 0 ? TwistTopDBm0 - t : TwistTopDBm0;
        c.Samples = Steady(Plan.SweepKeys, low, high);
        c.Expected = Plan.SweepKeys;
        c.Key = t;
        cases.push_back(std::move(c));
    }
    return cases;
}

std::vector<TCase> LevelCases(const std::string& Prefix, int32_t TopDBm0, int32_t BottomDBm0, int32_t StepDb,
                              const std::string& Keys) {
    std::vector<TCase> cases;
    // Steps down from TopDBm0 while the level is at or above BottomDBm0. StepDb must be positive,
    // and BottomDBm0 itself is included only when the step divides the span.
    for (int32_t l = TopDBm0; l >= BottomDBm0; l -= StepDb) {
        TCase c;
        // Gives names such as "level-m25dBm0". Key holds the level in dB.
        c.Name = Prefix + Signed(l, false) + "dBm0";
        c.Samples = Steady(Keys, l, l);
        c.Expected = Keys;
        c.Key = l;
        cases.push_back(std::move(c));
    }
    return cases;
}

// Timing sweeps: per key Build(builder, key) adds what that key's part of the signal is.
TCase Timed(const std::string& Name, int32_t Key, const std::string& Keys, const std::string& Expected,
            const std::function<void(TSignalBuilder&, char)>& Build) {
    // Build is called once per key, in order, between the lead and tail silences. Build must add
    // any silence after each key itself.
    TSignalBuilder b;
    b.Silence(LeadMs);
    for (char k : Keys)
        Build(b, k);
    b.Silence(TailMs);
    TCase c;
    c.Name = Name;
    c.Samples = b.Samples();
    c.Expected = Expected;
    c.Key = Key;
    return c;
}

// The pause between keys of the duration sweep, and between the pairs and interrupted tones of the
// others: long enough that no receiver joins them.
constexpr int32_t ApartMs = 100;
// The two tones of a pause pair, and each half of an interrupted tone: each alone a valid digit.
constexpr int32_t PairToneMs = 50, HalfToneMs = 60;

std::vector<TCase> DurationCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // One case per millisecond from DurationMinMs to DurationMaxMs. Each key sounds for d ms and
    // then rests ApartMs, so only the burst length changes between cases.
    for (int32_t d = DurationMinMs; d <= DurationMaxMs; ++d)
        cases.push_back(Timed("duration-" + std::to_string(d) + "ms", d, Plan.SweepKeys, Plan.SweepKeys,
                              [d](TSignalBuilder& B, char K) {
                                  Burst(B, K, DecodeDBm0, DecodeDBm0, d);
                                  B.Silence(ApartMs);
                              }));
    return cases;
}

// Each key as two tones of ToneMs with a silence of the case's milliseconds between them: two digits
// (a pause between keys) or one (a tone interrupted), as Expected says.
std::vector<TCase> TwoToneCases(const char* Prefix, int32_t MinMs, int32_t MaxMs, int32_t ToneMs,
                                const std::string& Keys, const std::string& Expected) {
    std::vector<TCase> cases;
    // g is both the silence between the two tones and the case's Key.
    for (int32_t g = MinMs; g <= MaxMs; ++g)
        cases.push_back(Timed(Prefix + std::to_string(g) + "ms", g, Keys, Expected,
                              [g, ToneMs](TSignalBuilder& B, char K) {
                                  Burst(B, K, DecodeDBm0, DecodeDBm0, ToneMs);
                                  B.Silence(g);
                                  Burst(B, K, DecodeDBm0, DecodeDBm0, ToneMs);
                                  B.Silence(ApartMs);
                              }));
    return cases;
}

std::vector<TCase> PauseCases(const TPlan& Plan) {
    std::string twice;
    for (char k : Plan.SweepKeys)
        twice += std::string(2, k);
    return TwoToneCases("pause-", PauseMinMs, PauseMaxMs, PairToneMs, Plan.SweepKeys, twice);
}

std::vector<TCase> InterruptionCases(const TPlan& Plan) {
    // Here each key should come out once, since a short gap must be bridged into one digit.
    return TwoToneCases("interruption-", GapMinMs, GapMaxMs, HalfToneMs, Plan.SweepKeys, Plan.SweepKeys);
}

std::vector<TCase> NoiseCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // Every key of Keys, NoiseRounds times over, so each SNR tests the whole set.
    const std::string keys = Repeat(std::string(Keys), Plan.NoiseRounds);
    // SNR per tone: each tone's power over the noise's, over the whole band to 4000 Hz.
    const double tonePower = ToneAmplitude(DecodeDBm0) * ToneAmplitude(DecodeDBm0) / 2;
    // The SNR in dB, stepping down from NoiseTopDb by the plan's step, which must be positive.
    for (int32_t s = NoiseTopDb; s >= NoiseBottomDb; s -= Plan.NoiseStepDb) {
        TCase c;
        c.Name = "noise-" + Signed(s, false) + "dB";
        c.Samples = Steady(keys, DecodeDBm0, DecodeDBm0, 1, 1,
                           std::sqrt(tonePower / std::pow(10.0, s / 10.0)), uint64_t(1000 + s));
        c.Expected = keys;
        c.Key = s;
        cases.push_back(std::move(c));
    }
    return cases;
}

// ---- Verdicts ----

bool Accepted(const TCase& C, const TOutcome& O) {
    // Needs a completed read with exactly the expected digits, no more and no fewer.
    return O.Status == TReadStatus::Read && O.Digits == C.Expected;
}
bool Rejected(const TOutcome& O) {
    // Needs a completed read with nothing in it. A failed or skipped read counts as neither
    // accepted nor rejected.
    return O.Status == TReadStatus::Read && O.Digits.empty();
}

// The first failure of the sweep, as the measured text of every verdict it spoils; empty when none.
std::string FailureText(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    // Outcomes needs an entry for each case. Only the first Failed or NotStarted case is named,
    // and skipped cases are counted. Example: a failure on case 4 of 10 with the last 6 skipped
    // gives "decoder failed on <name>: <error> (6 signals not run)". With skips but no failure,
    // both of the lines below apply, giving "not run (6 signals not run)".
    size_t skipped = 0;
    std::string first;
    for (size_t i = 0; i < Cases.size(); ++i) {
        const TOutcome& o = Outcomes[i];
        if (o.Status == TReadStatus::Skipped) ++skipped;
        if ((o.Status == TReadStatus::Failed || o.Status == TReadStatus::NotStarted) && first.empty())
            first = "decoder failed on " + Cases[i].Name + ": " + o.Error;
    }
    if (first.empty() && skipped > 0) first = "not run";
    if (!first.empty() && skipped > 0) first += Format(" (%zu signals not run)", skipped);
    return first;
}

// The indexes of the cases for which Pick holds, in sweep order.
std::vector<size_t> Select(const std::vector<TCase>& Cases, const std::function<bool(const TCase&)>& Pick) {
    std::vector<size_t> out;
    for (size_t i = 0; i < Cases.size(); ++i)
        if (Pick(Cases[i])) out.push_back(i);
    return out;
}

// Whether Good holds on every case of Among that lies between Low and High (inclusive).
bool HoldsBetween(const std::vector<TCase>& Cases, const std::vector<size_t>& Among, int32_t Low,
                  int32_t High, const std::function<bool(size_t)>& Good) {
    // An empty range or an empty Among holds trivially.
    for (size_t i : Among)
        if (Cases[i].Key >= Low && Cases[i].Key <= High && !Good(i)) return false;
    return true;
}

// From the case with key From, how far Good holds without a break toward larger keys (Dir 1) or
// smaller ones (Dir -1): the last key where it still holds, or false when it fails at From itself.
bool Reach(const std::vector<TCase>& Cases, const std::vector<size_t>& Among, int32_t From, int Dir,
           const std::function<bool(size_t)>& Good, int32_t& Last) {
    // Sorts a copy of Among by ascending Key, reversed for Dir -1, so that the walk always moves
    // away from From.
    std::vector<size_t> order = Among;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Cases[a].Key < Cases[b].Key; });
    if (Dir < 0) std::reverse(order.begin(), order.end());
    // Example: keys -3..3 with Good holding on -2..2. From 0 with Dir -1 visits 0, -1 and -2, then
    // fails at -3, so Last = -2 and the result is true.
    bool started = false;
    for (size_t i : order) {
        const int32_t k = Cases[i].Key;
        // Cases on the wrong side of From are passed over. The walk begins at From or, when no
        // case has that key, at the nearest case beyond it.
        if (Dir > 0 ? k < From : k > From) continue;
        // The first failing case stops the walk. If it is the very first case reached, the result
        // is false and Last is left as it was.
        if (!Good(i)) return started;
        started = true;
        Last = k;
    }
    return started;
}

std::string Tenths(int32_t K) {
    // Example: 15 gives "+1.5" and -35 gives "-3.5". Zero is written "0.0", without the sign that
    // %+ would add.
    return K == 0 ? "0.0" : Format("%+.1f", K / 10.0);
}

std::vector<TVerdict> FrequencyVerdicts(const std::vector<TCase>& Cases,
                                        const std::vector<TOutcome>& Outcomes, const std::string& Failure) {
    TVerdict accept{"frequency-accept",
                    "each tone accepted within +-1.5 % of nominal; measured: the band "
                    "read right around nominal, % (per frequency)",
                    "", true};
    TVerdict reject{"frequency-reject",
                    "each tone rejected beyond +-3.5 % of nominal; measured: the offsets "
                    "from which on nothing is read, % (per frequency; none: read out to +-6 %)",
                    "", true};
    // A sweep that failed or was cut short fails both verdicts with the failure text as their
    // measured value.
    if (!Failure.empty()) {
        accept.Measured = reject.Measured = Failure;
        accept.Pass = reject.Pass = false;
        return {accept, reject};
    }
    auto good = [&](size_t i) { return Accepted(Cases[i], Outcomes[i]); };
    auto silent = [&](size_t i) { return Rejected(Outcomes[i]); };
    // top serves as an open bound: -top and top make one-sided ranges for HoldsBetween and Reach.
    const int32_t top = std::numeric_limits<int32_t>::max();
    for (int32_t f = 0; f < DtmfFreqCount; ++f) {
        const std::vector<size_t> mine = Select(Cases, [f](const TCase& C) { return C.Series == f; });
        const std::string name = std::to_string(int(DtmfFreqs[f]));
        // A frequency with no cases adds nothing to either verdict.
        if (mine.empty()) continue;
        accept.Pass =
            accept.Pass && HoldsBetween(Cases, mine, -limit::AcceptTenths, limit::AcceptTenths, good);
        // Rejection is checked only strictly beyond RejectTenths on each side. Offsets that lie in
        // neither the accept range nor the reject range are not judged.
        reject.Pass = reject.Pass && HoldsBetween(Cases, mine, -top, -limit::RejectTenths - 1, silent) &&
                      HoldsBetween(Cases, mine, limit::RejectTenths + 1, top, silent);
        int32_t lo = 0, hi = 0;
        // The accepted band is walked outward from offset 0 in both directions. If the case
        // nearest 0 on either side is not read right, the frequency reports "none".
        const bool band = Reach(Cases, mine, 0, -1, good, lo) && Reach(Cases, mine, 0, 1, good, hi);
        if (!accept.Measured.empty()) accept.Measured += ", ";
        accept.Measured += name + (band ? " " + Tenths(lo) + "/" + Tenths(hi) : " none");
        // Rejected from: walking in from the sweep's ends, the innermost key where all beyond are silent.
        int32_t rlo = 0, rhi = 0;
        const std::vector<size_t> below = Select(Cases,
                                                 [f](const TCase&C) { return C.Series == f && C.Key < 0; }),
                                  above = Select(Cases,
                                                 [f](const TCase&C) { return C.Series == f && C.Key > 0; });
        // The reject edges are walked inward from the sweep's extremes. rlo is the last silent key
        // before the first one that reads something, coming from below, and rhi is the same coming
        // from above. Example: for keys -60..60 that are silent up to -40 and from 38 on, the text
        // is "-4.0/+3.8".
        const bool left = Reach(Cases, below, -top, 1, silent, rlo),
                   right = Reach(Cases, above, top, -1, silent, rhi);
        if (!reject.Measured.empty()) reject.Measured += ", ";
        reject.Measured += name + " " + (left ? Tenths(rlo) : "none") + "/" + (right ? Tenths(rhi) : "none");
    }
    return {accept, reject};
}

std::vector<TVerdict> JudgeTimed(TSweep S, const std::vector<TCase>& Cases,
                                 const std::vector<TOutcome>& Outcomes) {
    const std::vector<size_t> all = Select(Cases, [](const TCase&) { return true; });
    auto good = [&](size_t i) { return Accepted(Cases[i], Outcomes[i]); };
    auto silent = [&](size_t i) { return Rejected(Outcomes[i]); };
    const int32_t top = std::numeric_limits<int32_t>::max();
    TVerdict v;
    int32_t edge = 0;
    switch (S) {
    case TSweep::Duration: {
        v = {"duration", "tones accepted from 40 ms, rejected up to 23 ms", "", false};
        int32_t rejectedUpTo = 0;
        // Walks down from the longest burst while each case is read right, so edge is the shortest
        // duration in the unbroken accepted run at the top. rejectedUpTo comes from walking up
        // from the shortest burst while nothing is read.
        const bool accepted = Reach(Cases, all, top, -1, good, edge);
        const bool rejected = Reach(Cases, all, -top, 1, silent, rejectedUpTo);
        v.Measured =
            (accepted ? Format("accepted from %d ms", edge) : Format("not read at %d ms", DurationMaxMs)) +
            ", " +
            (rejected ? Format("rejected up to %d ms", rejectedUpTo)
                      : Format("read at %d ms", DurationMinMs));
        // Durations above RejectMs and below AcceptMs are judged by neither check.
        v.Pass = HoldsBetween(Cases, all, limit::AcceptMs, top, good) &&
                 HoldsBetween(Cases, all, -top, limit::RejectMs, silent);
        break;
    }
    case TSweep::Pause: {
        v = {"pause", "two tones 50 ms each: two digits from 40 ms of pause between them", "", false};
        // edge is the shortest pause from which every longer pause still gives two digits per key.
        v.Measured = Reach(Cases, all, top, -1, good, edge) ? Format("two digits from %d ms of pause", edge)
                                                            : Format("not two digits at %d ms", PauseMaxMs);
        v.Pass = HoldsBetween(Cases, all, limit::PauseMs, top, good);
        break;
    }
    case TSweep::Interruption: {
        v = {"interruption", "a tone interrupted by a gap of 10 ms or less read as one digit", "", false};
        // Walks up from the shortest gap while each key still reads as one digit, so edge is the
        // longest gap that was bridged.
        v.Measured = Reach(Cases, all, -top, 1, good, edge) ? Format("gaps up to %d ms bridged", edge)
                                                            : Format("not bridged at %d ms", GapMinMs);
        v.Pass = HoldsBetween(Cases, all, -top, limit::GapMs, good);
        break;
    }
    case TSweep::Twist: {
        v = {"twist", "accepted from the high group 8 dB below the low one to 4 dB above it", "", false};
        int32_t lo = 0, hi = 0;
        // lo is zero or negative, so -lo prints how far below the low group the high group went.
        // Example: lo = -9 and hi = 5 give "9 dB below to 5 dB above".
        if (Reach(Cases, all, 0, -1, good, lo) && Reach(Cases, all, 0, 1, good, hi))
            v.Measured = Format("accepted from the high group %d dB below to %d dB above", -lo, hi);
        else
            v.Measured = "not accepted without twist";
        v.Pass = HoldsBetween(Cases, all, -limit::TwistHighBelowDb, limit::TwistHighAboveDb, good);
        break;
    }
    case TSweep::Level: {
        v = {"level", "accepted from 0 to -25 dBm0 per tone", "", false};
        // The longest unbroken range of accepted levels.
        int32_t bestTop = 0, bestBottom = 0, bestLen = 0;
        // Cases run from the top level down, so in each run of accepted cases the first key is the
        // highest. Example: acceptance at 0..-5 and at -8..-27 gives runs of 6 and 20 cases and
        // reports -8 to -27. On a tie, the earlier and higher run is kept.
        for (size_t i = 0; i < Cases.size();) {
            if (!good(i)) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j + 1 < Cases.size() && good(j + 1))
                ++j;
            if (int32_t(j - i + 1) > bestLen)
                bestLen = int32_t(j - i + 1), bestTop = Cases[i].Key, bestBottom = Cases[j].Key;
            i = j + 1;
        }
        v.Measured =
            bestLen > 0 ? Format("accepted from %+d to %+d dBm0", bestTop, bestBottom) : "no level accepted";
        v.Pass = HoldsBetween(Cases, all, limit::LevelBottomDBm0, limit::LevelTopDBm0, good);
        break;
    }
    case TSweep::Noise: {
        // Every noise case carries the same digits, so the first case's count serves for all of
        // them.
        const size_t digits = Cases.empty() ? 0 : Cases[0].Expected.size();
        v = {"noise",
             Format("every one of %zu digits at -4 dBm0 read at 15 dB SNR (per tone, white noise)", digits),
             "", false};
        const std::vector<size_t> at15 =
            Select(Cases, [](const TCase& C) { return C.Key == limit::NoiseSnrDb; });
        size_t right = 0;
        // With more than one case at NoiseSnrDb, right ends up as the last such case's count.
        for (size_t i : at15)
            right = DigitsRight(Cases[i].Expected, Outcomes[i].Digits);
        // The lowest SNR with every digit read, and how many steps above it were not all read.
        bool any = false;
        size_t missedAbove = 0;
        // edge becomes the lowest SNR whose case was read right, even when some higher SNRs
        // failed. Those failures are counted in missedAbove.
        for (size_t i : all)
            if (good(i) && (!any || Cases[i].Key < edge)) edge = Cases[i].Key, any = true;
        for (size_t i : all)
            missedAbove += any && Cases[i].Key > edge && !good(i);
        v.Measured =
            any ? Format("lowest SNR with every digit read: %d dB", edge) : "no SNR with every digit read";
        if (missedAbove > 0) v.Measured += Format(" (not all read at %zu higher SNRs)", missedAbove);
        // The detail at the judged SNR is added only when that case failed: the digits right by
        // DigitsRight, and how many digits were read in all.
        if (!at15.empty() && !good(at15[0]))
            v.Measured += Format("; at 15 dB %zu of %zu right, %zu read", right, digits,
                                 Outcomes[at15[0]].Digits.size());
        // Passing needs a case at exactly NoiseSnrDb that was read right, so a plan whose steps
        // miss that SNR cannot pass.
        v.Pass = !at15.empty() && HoldsBetween(Cases, all, limit::NoiseSnrDb, limit::NoiseSnrDb, good);
        break;
    }
    default:
        break;
    }
    return {v};
}

} // namespace parts

using namespace parts;

const char* SweepName(TSweep S) {
    // The short names that the progress line shows. A value outside the listed enumerators gives
    // "?".
    switch (S) {
    case TSweep::Decode:
        return "decode";
    case TSweep::Frequency:
        return "frequency";
    case TSweep::Twist:
        return "twist";
    case TSweep::Level:
        return "level";
    case TSweep::Duration:
        return "duration";
    case TSweep::Pause:
        return "pause";
    case TSweep::Interruption:
        return "interruption";
    case TSweep::Noise:
        return "noise";
    case TSweep::TalkOff:
        return "talk-off";
    case TSweep::FrequencyBoth:
        return "frequency-both";
    case TSweep::LevelReject:
        return "level-reject";
    case TSweep::Cycle:
        return "cycle";
    case TSweep::DialTone:
        return "dial-tone";
    case TSweep::ThirdTone:
        return "third-tone";
    case TSweep::Codec:
        return "codec";
    case TSweep::Echo:
        return "echo";
    case TSweep::TalkDown:
        return "talk-down";
    case TSweep::Timing:
        return "timing";
    }
    return "?";
}

TPlan FullPlan() {
    // The full plan is simply TPlan's defaults.
    return TPlan{};
}

TPlan ShortPlan() {
    // Coarser steps and single rounds for a quicker run. Every field not set here keeps its
    // default.
    TPlan p;
    p.DecodeRounds = 1;
    p.OffsetStepTenths = 5;
    p.TwistStepDb = 2;
    p.NoiseStepDb = 3;
    p.NoiseRounds = 1;
    p.SweepKeys = "159D"; // every frequency once
    p.DialToneStepDb = 5;
    p.ThirdToneStepHz = 300;
    p.ThirdToneStepDb = 4;
    p.CycleStepMs = 5;
    p.CycleKeys = "1111" + std::string("9D") + "5555";
    p.TalkDownRounds = 1;
    p.TalkDownStretches = 2;
    p.LevelRejectStepDb = 3;
    return p;
}

std::vector<TCase> MakeCases(TSweep S, const TPlan& Plan) {
    switch (S) {
    case TSweep::Decode: {
        TCase c;
        c.Name = "decode";
        // One case holding all of Keys, DecodeRounds times over, at DecodeDBm0 with the steady
        // cadence.
        c.Expected = Repeat(std::string(Keys), Plan.DecodeRounds);
        c.Samples = Steady(c.Expected, DecodeDBm0, DecodeDBm0);
        return {c};
    }
    case TSweep::Frequency:
        return FrequencyCases(Plan);
    case TSweep::Twist:
        return TwistCases(Plan);
    case TSweep::Level:
        // The level sweep always steps by 1 dB, and only its keys come from the plan.
        return LevelCases("level-", LevelTopDBm0, LevelBottomDBm0, 1, Plan.SweepKeys);
    case TSweep::Duration:
        return DurationCases(Plan);
    case TSweep::Pause:
        return PauseCases(Plan);
    case TSweep::Interruption:
        return InterruptionCases(Plan);
    case TSweep::Noise:
        return NoiseCases(Plan);
    case TSweep::FrequencyBoth:
        return FrequencyBothCases(Plan);
    case TSweep::LevelReject:
        return LevelRejectCases(Plan);
    case TSweep::Cycle:
        return CycleCases(Plan);
    case TSweep::DialTone:
        return DialToneCases(Plan);
    case TSweep::ThirdTone:
        return ThirdToneCases(Plan);
    case TSweep::Codec:
        return CodecCases(Plan);
    case TSweep::Echo:
        return EchoCases(Plan);
    case TSweep::Timing:
        return TimingCases(Plan);
    // No cases are made here. RunScorecard takes the TalkOff audio from its options and gets the
    // TalkDown cases from TalkDownCases.
    case TSweep::TalkDown: // over the talk-off audio: TalkDownCases
    case TSweep::TalkOff:
        break; // audio from files or speech: TalkOff.h
    }
    return {};
}

std::vector<TVerdict> Judge(TSweep S, const std::vector<TCase>& Cases,
                            const std::vector<TOutcome>& Outcomes) {
    // Computed once for every sweep, so that each branch can override its verdicts with it.
    const std::string failure = FailureText(Cases, Outcomes);
    if (S == TSweep::Frequency) return FrequencyVerdicts(Cases, Outcomes, failure);
    if (S == TSweep::TalkOff) {
        TVerdict v{"talk-off", "no digit taken from speech or music", "", false};
        // With no audio, the verdict is marked as not run instead of being judged.
        if (Cases.empty()) {
            v.Measured = "not run: no audio";
            v.Ran = false;
            return {v};
        }
        if (!failure.empty()) {
            v.Measured = failure;
            return {v};
        }
        size_t digits = 0, samples = 0;
        for (size_t i = 0; i < Cases.size(); ++i)
            digits += Outcomes[i].Digits.size(), samples += Cases[i].Samples.size();
        // Example: samples worth 600 s give 1/6 hour, so 3 digits read as 10.0 min and 18 per
        // hour. Zero-length audio reports 0 per hour instead of dividing by zero.
        const double hours = double(samples) / SignalRateHz / 3600;
        v.Measured = Format("%zu digit%s in %.1f min of audio (%.0f per hour)", digits,
                            digits == 1 ? "" : "s", hours * 60, hours > 0 ? digits / hours : 0.0);
        // Passes only when no digit at all was read.
        v.Pass = digits == 0;
        return {v};
    }
    if (S == TSweep::Decode) {
        TVerdict v{"decode",
                   "16 keys x 10 at -4 dBm0 per tone, 50 ms on, 50 ms off: each burst read once, right", "",
                   false};
        // With one case, the round count follows from its digits: 160 expected digits over 16 keys
        // give 10.
        if (Cases.size() == 1)
            v.Requirement = Format("the 16 keys x %zu at -4 dBm0 per tone, 50 ms on, 50 ms "
                                   "off: each burst read once, right",
                                   Cases[0].Expected.size() / 16);
        if (!failure.empty()) {
            v.Measured = failure;
            return {v};
        }
        // Without a case, the verdict stays failing with nothing measured.
        if (Cases.empty()) return {v};
        const std::string& want = Cases[0].Expected;
        const std::string& got = Outcomes[0].Digits;
        const size_t right = DigitsRight(want, got);
        v.Measured = Format("%zu of %zu read right", right, want.size());
        // Digits read beyond the matched ones count as wrong or extra.
        if (got.size() > right) v.Measured += Format(", %zu wrong or extra", got.size() - right);
        // Passing needs the exact string, with order and count included.
        v.Pass = got == want;
        return {v};
    }
    if (S == TSweep::TalkDown && Cases.empty()) {
        // The channel judge supplies the test name and the requirement, and the verdict is then
        // marked not run.
        TVerdict v = JudgeChannel(S, Cases, Outcomes)[0];
        v.Ran = false;
        v.Measured = "not run: no audio";
        return {v};
    }
    std::vector<TVerdict> v = JudgeChannel(S, Cases, Outcomes);
    // Sweeps the channel judge does not handle come back empty and fall through to the timed
    // judges.
    if (v.empty()) v = JudgeTimed(S, Cases, Outcomes);
    // A failure replaces the measured text of every verdict in the sweep and fails each of them.
    if (!failure.empty())
        for (TVerdict& x : v)
            x.Measured = failure, x.Pass = false;
    return v;
}

double Response(TSweep S, const TCase& C, const TOutcome& O) {
    // NaN marks a case with no completed read.
    if (O.Status != TReadStatus::Read) return std::nan("");
    if (S == TSweep::Pause)
        return double(O.Digits.size()) / double(std::max<size_t>(1, C.Expected.size() / 2));
    if (S == TSweep::Interruption)
        return double(O.Digits.size()) / double(std::max<size_t>(1, C.Expected.size()));
    if (S == TSweep::TalkOff) return double(O.Digits.size());
    // For the other sweeps, the value is the share of expected digits matched in order. No
    // expected digits gives 0.
    return C.Expected.empty() ? 0 : double(DigitsRight(C.Expected, O.Digits)) / double(C.Expected.size());
}

// Returns the length of the longest common subsequence of Expected and Read: the digits read in
// the right order, with misses and extras skipped. Example: "159D" against "1599D" gives 4,
// against "19D" gives 3, and against "" gives 0.
size_t DigitsRight(const std::string& Expected, const std::string& Read) {
    // One row of the table at a time: Expected is short, Read may be long.
    std::vector<size_t> prev(Expected.size() + 1, 0), row(Expected.size() + 1, 0);
    for (char r : Read) {
        for (size_t j = 1; j <= Expected.size(); ++j)
            row[j] = Expected[j - 1] == r ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
        // After the swap, prev holds the finished row. Every entry of row from index 1 on is
        // rewritten in the next pass, so its stale values are never read.
        std::swap(prev, row);
    }
    return prev[Expected.size()];
}
