/*
 * Judges one sweep's cases against what the subject read in each, turning them into verdicts
 * (requirement text, measured text, pass) and into the points plotted per case. Judge wraps the
 * parallel Cases and Outcomes in a TSweepRead, Verdicts sends it to the one Judge function for the
 * sweep, and any failed, unstarted or skipped case then overwrites every verdict's measured text
 * and fails it. The judges share a few helpers: Select picks case indexes, HoldsBetween checks a
 * rule over a range of swept values, and Reach walks outward from a value until the rule breaks.
 * Good means exactly the expected digits, Silent means read with no digit, and DigitsRight scores
 * a reading as the longest run of expected digits found in order.
 */
#include "Verdicts.h"

#include "BlockLevels.h"
#include "Codec.h"
#include "CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

using namespace sweep;

namespace {

// Stands for an open end: ranges from -Top or up to Top take in every swept value, and a Reach
// from -Top or Top starts at the outermost case.
constexpr int32_t Top = std::numeric_limits<int32_t>::max();

// ---- What every verdict is read with ----

// A value in tenths as a requirement states it: "1.5", "6".
std::string Percent(int32_t Tenths) {
    // %g drops a trailing zero, so 15 gives "1.5" and 60 gives "6".
    return Format("%g", Tenths / 10.0);
}

// A measured value in tenths: "+1.5", "0.0".
std::string Tenths(int32_t K) {
    // The sign is always shown except at zero, which would otherwise print as "+0.0": 15 gives
    // "+1.5", -36 gives "-3.6".
    return K == 0 ? "0.0" : Format("%+.1f", K / 10.0);
}

// A case that failed or was skipped is neither accepted nor rejected, so it breaks both kinds of
// rule.
bool Accepted(const TCase& C, const TOutcome& O) { // read, and exactly the expected digits
    return O.Status == TReadStatus::Read && O.Digits == C.Expected;
}
// Any digit read at all, right or wrong, means the case was not rejected.
bool Rejected(const TOutcome& O) { // read, and no digit at all
    return O.Status == TReadStatus::Read && O.Digits.empty();
}

// The first failure of the sweep, as the measured text of every verdict it spoils; empty when none.
std::string FailureText(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    // Only the first failed or unstarted case is named, but every skipped one is counted: one
    // failure and three skipped gives "decoder failed on X: ... (3 signals not run)", and only
    // skipped cases give "not run (3 signals not run)". Outcomes is indexed by the position in
    // Cases, so it must be at least as long.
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
    // Indexes keep the order of Cases, not the order of the swept values.
    for (size_t i = 0; i < Cases.size(); ++i)
        if (Pick(Cases[i])) out.push_back(i);
    return out;
}
std::vector<size_t> All(const std::vector<TCase>& Cases) {
    return Select(Cases, [](const TCase&) { return true; });
}

// Whether Good holds on every case of Among whose swept value lies between Low and High (inclusive).
bool HoldsBetween(const std::vector<TCase>& Cases, const std::vector<size_t>& Among, int32_t Low,
                  int32_t High, const std::function<bool(size_t)>& Good) {
    // Cases outside the range are ignored, so an empty Among or a range with no case in it holds.
    // Callers that need a case at the limit must check for one themselves.
    for (size_t i : Among)
        if (Cases[i].Swept >= Low && Cases[i].Swept <= High && !Good(i)) return false;
    return true;
}

// From the case swept at From, how far Good holds without a break toward larger values (Dir 1) or
// smaller ones (Dir -1): the last value where it still holds, or false when it fails at From itself.
bool Reach(const std::vector<TCase>& Cases, const std::vector<size_t>& Among, int32_t From, int Dir,
           const std::function<bool(size_t)>& Good, int32_t& Last) {
    // Works on a sorted copy, so Among may come in any order; reversing it makes Dir -1 walk
    // downward. Cases before From in the walk's direction are skipped, and the first case at or
    // past From need not lie exactly at From. The first break ends the walk, and good values past
    // it are not counted. Example: swept -10, 0, 5, 10, good at 0 and 5 only, From 0, Dir 1: Last
    // becomes 5 and the result is true. When the first case walked fails, Last is left as it was.
    std::vector<size_t> order = Among;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return Cases[a].Swept < Cases[b].Swept; });
    if (Dir < 0) std::reverse(order.begin(), order.end());
    bool started = false;
    for (size_t i : order) {
        const int32_t k = Cases[i].Swept;
        if (Dir > 0 ? k < From : k > From) continue;
        if (!Good(i)) return started;
        started = true;
        Last = k;
    }
    return started;
}

// "a of b" with what was wrong or extra.
std::string RightOf(const TCase& C, const TOutcome& O) {
    // Whatever was read beyond the right digits counts as wrong or extra: expected "123" and read
    // "1243" give "3 of 3 (1 wrong or extra)".
    const size_t right = DigitsRight(C.Expected, O.Digits);
    std::string t = Format("%zu of %zu", right, C.Expected.size());
    if (O.Digits.size() > right) t += Format(" (%zu wrong or extra)", O.Digits.size() - right);
    return t;
}

// The band read right around 0 in Among ("-1.5/+2.0" in %), or "none".
std::string Band(const std::vector<TCase>& Cases, const std::vector<size_t>& Among,
                 const std::function<bool(size_t)>& Good) {
    int32_t lo = 0, hi = 0;
    // Both walks start at offset 0, so a case not read right at 0 gives "none" even when offsets
    // beside it are read. Good from -15 to +20 tenths gives "-1.5/+2.0".
    if (!Reach(Cases, Among, 0, -1, Good, lo) || !Reach(Cases, Among, 0, 1, Good, hi)) return "none";
    return Tenths(lo) + "/" + Tenths(hi);
}

// From the sweep's ends inwards, where nothing is read any more ("-3.6/+3.6", "none" on a side).
std::string RejectedFrom(const std::vector<TCase>& Cases, int32_t Series,
                         const std::function<bool(size_t)>& Silent) {
    // The left walk covers only negative offsets, rising from the most negative one, and the right
    // walk covers only positive offsets, falling from the largest. Each side gives the innermost
    // offset before the first one that was read. Offset 0 belongs to neither side, and a side
    // whose outermost case is read shows "none".
    int32_t lo = 0, hi = 0;
    const bool left =
        Reach(Cases, Select(Cases, [&](const TCase& C) { return C.Series == Series && C.Swept < 0; }), -Top,
              1, Silent, lo);
    const bool right =
        Reach(Cases, Select(Cases, [&](const TCase& C) { return C.Series == Series && C.Swept > 0; }), Top,
              -1, Silent, hi);
    return (left ? Tenths(lo) : "none") + std::string("/") + (right ? Tenths(hi) : "none");
}

// Accepted within the accept band and rejected beyond the reject band, on the cases of Among.
bool FrequencyLimitsHold(const std::vector<TCase>& Cases, const std::vector<size_t>& Among,
                         const std::function<bool(size_t)>& Good, const std::function<bool(size_t)>& Silent) {
    // The reject bands start one tenth past RejectTenths. Offsets between the accept band and the
    // reject band are not judged at all.
    return HoldsBetween(Cases, Among, -limit::AcceptTenths, limit::AcceptTenths, Good) &&
           HoldsBetween(Cases, Among, -Top, -limit::RejectTenths - 1, Silent) &&
           HoldsBetween(Cases, Among, limit::RejectTenths + 1, Top, Silent);
}

// The judge of one sweep: its cases and what the subject read in each.
struct TSweepRead {
    // The judge holds only references, so it must not outlive the cases and outcomes it reads.
    const std::vector<TCase>& Cases;
    const std::vector<TOutcome>& Outcomes;
    bool Good(size_t I) const { return Accepted(Cases[I], Outcomes[I]); }
    bool Silent(size_t I) const { return Rejected(Outcomes[I]); }
    std::function<bool(size_t)> GoodOne() const {
        // The function captures this, so it must not be called after the TSweepRead is gone.
        return [this](size_t I) { return Good(I); };
    }
    std::function<bool(size_t)> SilentOne() const {
        return [this](size_t I) { return Silent(I); };
    }
};

// ---- The sweeps' verdicts, one judge each ----

TVerdict JudgeDecode(const TSweepRead& R) {
    // The requirement text starts from the full plan's rounds. With exactly one case it is
    // rewritten from that case's length, so an expected string three times KeyCount long reads "x
    // 3". Only the first case is judged.
    const TPlan full = FullPlan();
    TVerdict v{"decode",
               Format("%zu keys x %d at %g dBm0 per tone, %d ms on, %d ms off: each burst read once, right",
                      KeyCount, full.DecodeRounds, DecodeDBm0, OnMs, OffMs),
               "", false};
    if (R.Cases.size() == 1)
        v.Requirement =
            Format("the %zu keys x %zu at %g dBm0 per tone, %d ms on, %d ms off: each burst read once, "
                   "right",
                   KeyCount, R.Cases[0].Expected.size() / KeyCount, DecodeDBm0, OnMs, OffMs);
    // With no case, Measured stays empty and Pass stays false.
    if (R.Cases.empty()) return v;
    const std::string& want = R.Cases[0].Expected;
    const std::string& got = R.Outcomes[0].Digits;
    const size_t right = DigitsRight(want, got);
    v.Measured = Format("%zu of %zu read right", right, want.size());
    if (got.size() > right) v.Measured += Format(", %zu wrong or extra", got.size() - right);
    v.Pass = got == want;
    return v;
}

std::vector<TVerdict> JudgeFrequency(const TSweepRead& R) {
    // Both verdicts start as passed and are ANDed once per frequency. A sweep with no case for any
    // frequency passes both with empty measured text.
    TVerdict accept{
        "frequency-accept",
        Format("each tone accepted within +-%s %% of nominal; measured: the band read right around "
               "nominal, %% (per frequency)",
               Percent(limit::AcceptTenths).c_str()),
        "", true};
    TVerdict reject{
        "frequency-reject",
        Format("each tone rejected beyond +-%s %% of nominal; measured: the offsets from which on "
               "nothing is read, %% (per frequency; none: read out to +-%s %%)",
               Percent(limit::RejectTenths).c_str(), Percent(OffsetMaxTenths).c_str()),
        "", true};
    const auto good = R.GoodOne(), silent = R.SilentOne();
    for (int32_t f = 0; f < DtmfFreqCount; ++f) {
        // Series is the index into DtmfFreqs, and each frequency is judged and reported on its own
        // cases only.
        const std::vector<size_t> mine = Select(R.Cases, [f](const TCase& C) { return C.Series == f; });
        if (mine.empty()) continue;
        const std::string name = std::to_string(int(DtmfFreqs[f]));
        accept.Pass =
            accept.Pass && HoldsBetween(R.Cases, mine, -limit::AcceptTenths, limit::AcceptTenths, good);
        reject.Pass = reject.Pass && HoldsBetween(R.Cases, mine, -Top, -limit::RejectTenths - 1, silent) &&
                      HoldsBetween(R.Cases, mine, limit::RejectTenths + 1, Top, silent);
        if (!accept.Measured.empty()) accept.Measured += ", ";
        accept.Measured += name + " " + Band(R.Cases, mine, good);
        // Rejected from: walking in from the sweep's ends, the innermost value where all beyond are
        // silent.
        if (!reject.Measured.empty()) reject.Measured += ", ";
        reject.Measured += name + " " + RejectedFrom(R.Cases, f, silent);
    }
    return {accept, reject};
}

TVerdict JudgeFrequencyBoth(const TSweepRead& R) {
    // Series 0 holds the offsets in the same direction and series 1 the opposite ones; each must
    // keep both the accept and the reject limits.
    TVerdict v{
        "frequency-both",
        Format("both tones off together, the same way and opposite ways: accepted within +-%s %%, rejected "
               "beyond +-%s %%; measured: the band read right, and from where nothing is read, %%",
               Percent(limit::AcceptTenths).c_str(), Percent(limit::RejectTenths).c_str()),
        "", true};
    const auto good = R.GoodOne(), silent = R.SilentOne();
    for (int32_t way = 0; way < 2; ++way) {
        const std::vector<size_t> mine = Select(R.Cases, [way](const TCase& C) { return C.Series == way; });
        if (mine.empty()) continue;
        v.Pass = v.Pass && FrequencyLimitsHold(R.Cases, mine, good, silent);
        if (!v.Measured.empty()) v.Measured += "; ";
        v.Measured += std::string(way == 0 ? "same way " : "opposite ways ") + Band(R.Cases, mine, good) +
                      ", nothing from " + RejectedFrom(R.Cases, way, silent);
    }
    return v;
}

TVerdict JudgeTwist(const TSweepRead& R) {
    // Swept is the high group's level against the low group in dB, negative when it is below. The
    // measured text negates the lower reach, so a reach down to -8 reads "8 dB below".
    TVerdict v{"twist",
               Format("accepted from the high group %d dB below the low one to %d dB above it",
                      limit::TwistHighBelowDb, limit::TwistHighAboveDb),
               "", false};
    const std::vector<size_t> all = All(R.Cases);
    int32_t lo = 0, hi = 0;
    if (Reach(R.Cases, all, 0, -1, R.GoodOne(), lo) && Reach(R.Cases, all, 0, 1, R.GoodOne(), hi))
        v.Measured = Format("accepted from the high group %d dB below to %d dB above", -lo, hi);
    else
        v.Measured = "not accepted without twist";
    v.Pass = HoldsBetween(R.Cases, all, -limit::TwistHighBelowDb, limit::TwistHighAboveDb, R.GoodOne());
    return v;
}

TVerdict JudgeLevel(const TSweepRead& R) {
    // The longest run is found in case order, not by sorting on Swept, so it reports real levels
    // only when cases come in sweep order. Ties keep the earlier run because only a longer run
    // replaces it. Good flags F,T,T,F,T give the run from the second to the third case.
    TVerdict v{"level",
               Format("accepted from %d to %d dBm0 per tone", limit::LevelTopDBm0, limit::LevelBottomDBm0),
               "", false};
    // The longest unbroken range of accepted levels.
    int32_t bestTop = 0, bestBottom = 0, bestLen = 0;
    for (size_t i = 0; i < R.Cases.size();) {
        if (!R.Good(i)) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < R.Cases.size() && R.Good(j + 1))
            ++j;
        if (int32_t(j - i + 1) > bestLen)
            bestLen = int32_t(j - i + 1), bestTop = R.Cases[i].Swept, bestBottom = R.Cases[j].Swept;
        i = j + 1;
    }
    v.Measured =
        bestLen > 0 ? Format("accepted from %+d to %+d dBm0", bestTop, bestBottom) : "no level accepted";
    v.Pass = HoldsBetween(R.Cases, All(R.Cases), limit::LevelBottomDBm0, limit::LevelTopDBm0, R.GoodOne());
    return v;
}

std::vector<TVerdict> JudgeLevelReject(const TSweepRead& R) {
    // The walk rises from the lowest level while nothing is read, so from is the highest level of
    // that unbroken silent stretch. The second verdict judges the dynamic range over the same
    // cases.
    TVerdict v{"level-reject", Format("nothing read at %d dBm0 per tone and below", limit::RejectBelowDBm0),
               "", false};
    const std::vector<size_t> all = All(R.Cases);
    int32_t from = 0;
    // The highest level from which on, downwards, nothing is read.
    if (Reach(R.Cases, all, -Top, 1, R.SilentOne(), from))
        v.Measured = Format("nothing read from %+d dBm0 down", from);
    else
        v.Measured = Format("read at %+d dBm0", LevelRejectBottomDBm0);
    v.Pass = HoldsBetween(R.Cases, all, -Top, limit::RejectBelowDBm0, R.SilentOne());
    return {v, JudgeDynamicRange(LevelReads(R.Cases, R.Outcomes))};
}

TVerdict JudgeDuration(const TSweepRead& R) {
    // Acceptance is walked down from the longest tone and rejection up from the shortest.
    // Durations between RejectMs and AcceptMs are reported but never judged.
    TVerdict v{"duration",
               Format("tones accepted from %d ms, rejected up to %d ms", limit::AcceptMs, limit::RejectMs),
               "", false};
    const std::vector<size_t> all = All(R.Cases);
    int32_t acceptedFrom = 0, rejectedUpTo = 0;
    const bool accepted = Reach(R.Cases, all, Top, -1, R.GoodOne(), acceptedFrom);
    const bool rejected = Reach(R.Cases, all, -Top, 1, R.SilentOne(), rejectedUpTo);
    v.Measured =
        (accepted ? Format("accepted from %d ms", acceptedFrom)
                  : Format("not read at %d ms", DurationMaxMs)) +
        ", " +
        (rejected ? Format("rejected up to %d ms", rejectedUpTo) : Format("read at %d ms", DurationMinMs));
    v.Pass = HoldsBetween(R.Cases, all, limit::AcceptMs, Top, R.GoodOne()) &&
             HoldsBetween(R.Cases, all, -Top, limit::RejectMs, R.SilentOne());
    return v;
}

TVerdict JudgePause(const TSweepRead& R) {
    // The walk goes down from the longest pause, so edge is the shortest pause of the unbroken
    // stretch still read as two digits.
    TVerdict v{"pause",
               Format("two tones %d ms each: two digits from %d ms of pause between them", PairToneMs,
                      limit::PauseMs),
               "", false};
    const std::vector<size_t> all = All(R.Cases);
    int32_t edge = 0;
    v.Measured = Reach(R.Cases, all, Top, -1, R.GoodOne(), edge)
                     ? Format("two digits from %d ms of pause", edge)
                     : Format("not two digits at %d ms", PauseMaxMs);
    v.Pass = HoldsBetween(R.Cases, all, limit::PauseMs, Top, R.GoodOne());
    return v;
}

TVerdict JudgeInterruption(const TSweepRead& R) {
    // The walk goes up from the shortest gap, so edge is the longest gap of the unbroken stretch
    // still read as one digit.
    TVerdict v{"interruption",
               Format("a tone interrupted by a gap of %d ms or less read as one digit", limit::GapMs), "",
               false};
    const std::vector<size_t> all = All(R.Cases);
    int32_t edge = 0;
    v.Measured = Reach(R.Cases, all, -Top, 1, R.GoodOne(), edge) ? Format("gaps up to %d ms bridged", edge)
                                                                 : Format("not bridged at %d ms", GapMinMs);
    v.Pass = HoldsBetween(R.Cases, all, -Top, limit::GapMs, R.GoodOne());
    return v;
}

TVerdict JudgeCycle(const TSweepRead& R) {
    // Series 0 is the nominal cycle and alone decides Pass; if there were several such cases, the
    // last one would win. Series above 0 are the swept cycles, reported only.
    TVerdict v{
        "cycle",
        Format("every digit of a %d ms cycle (%d ms tone, %d ms pause) read, repeated keys as separate "
               "digits; measured: the shortest cycle read right (tone and pause %d to %d ms)",
               CycleToneMs + CyclePauseMs, CycleToneMs, CyclePauseMs, CycleShortestMs, CycleLongestMs),
        "", false};
    const std::vector<size_t> swept = Select(R.Cases, [](const TCase& C) { return C.Series > 0; });
    for (size_t i = 0; i < R.Cases.size(); ++i)
        if (R.Cases[i].Series == 0) {
            v.Pass = R.Good(i);
            v.Measured =
                Format("%d ms cycle: %s right", R.Cases[i].Swept, RightOf(R.Cases[i], R.Outcomes[i]).c_str());
        }
    // From the longest cycle down, as long as every signal of a cycle (each split into tone and
    // pause) is read right.
    std::map<int32_t, bool, std::greater<int32_t>> all;
    // Cases are grouped by cycle length in a map ordered from longest to shortest, and a length
    // counts as good only while every case at it is good. The walk below stops at the first bad
    // length, so a bad longest cycle leaves shortest at 0.
    for (size_t i : swept) {
        auto at = all.find(R.Cases[i].Swept);
        all[R.Cases[i].Swept] = (at == all.end() || at->second) && R.Good(i);
    }
    int32_t shortest = 0;
    for (const auto& k : all) {
        if (!k.second) break;
        shortest = k.first;
    }
    if (shortest > 0)
        v.Measured += Format("; every cycle from %d ms read right", shortest);
    else
        v.Measured += Format("; not all read at %d ms", 2 * CycleLongestMs);
    return v;
}

TVerdict JudgeNoise(const TSweepRead& R) {
    // The digit count comes from the first case only.
    const size_t digits = R.Cases.empty() ? 0 : R.Cases[0].Expected.size();
    TVerdict v{"noise",
               Format("every one of %zu digits at %g dBm0 read at %d dB SNR (per tone, white noise)", digits,
                      DecodeDBm0, limit::NoiseSnrDb),
               "", false};
    const std::vector<size_t> all = All(R.Cases);
    const std::vector<size_t> atLimit =
        Select(R.Cases, [](const TCase& C) { return C.Swept == limit::NoiseSnrDb; });
    size_t right = 0;
    // If several cases sit at the limit, the count from the last one is kept.
    for (size_t i : atLimit)
        right = DigitsRight(R.Cases[i].Expected, R.Outcomes[i].Digits);
    // The lowest SNR with every digit read, and how many steps above it were not all read.
    bool any = false;
    int32_t lowest = 0;
    size_t missedAbove = 0;
    // The lowest good SNR is found whether or not the higher ones are good, and the higher ones
    // that failed are then counted apart.
    for (size_t i : all)
        if (R.Good(i) && (!any || R.Cases[i].Swept < lowest)) lowest = R.Cases[i].Swept, any = true;
    for (size_t i : all)
        missedAbove += any && R.Cases[i].Swept > lowest && !R.Good(i);
    v.Measured =
        any ? Format("lowest SNR with every digit read: %d dB", lowest) : "no SNR with every digit read";
    if (missedAbove > 0) v.Measured += Format(" (not all read at %zu higher SNRs)", missedAbove);
    if (!atLimit.empty() && !R.Good(atLimit[0]))
        v.Measured += Format("; at %d dB %zu of %zu right, %zu read", limit::NoiseSnrDb, right, digits,
                             R.Outcomes[atLimit[0]].Digits.size());
    // HoldsBetween alone would pass with no case at the limit SNR, so the requirement also needs
    // at least one such case.
    v.Pass =
        !atLimit.empty() && HoldsBetween(R.Cases, all, limit::NoiseSnrDb, limit::NoiseSnrDb, R.GoodOne());
    return v;
}

TVerdict JudgeDialTone(const TSweepRead& R) {
    // Series indexes the dial tones and Swept is the dial tone's level above each key tone, in dB.
    // The reported level is the top of the unbroken good stretch rising from the lowest level.
    TVerdict v{"dial-tone",
               Format("every digit read with a continuous dial tone up to %d dB above each tone (keys at %g "
                      "dBm0); measured: per dial tone the highest level with every digit read, dB",
                      limit::DialToneDb, ChannelDBm0),
               "", true};
    for (int32_t d = 0; d < DialToneCount; ++d) {
        const std::vector<size_t> mine = Select(R.Cases, [d](const TCase& C) { return C.Series == d; });
        if (mine.empty()) continue;
        v.Pass = v.Pass && HoldsBetween(R.Cases, mine, -Top, limit::DialToneDb, R.GoodOne());
        int32_t up = 0;
        if (!v.Measured.empty()) v.Measured += ", ";
        v.Measured +=
            std::string(DialToneName(d)) + " " +
            (Reach(R.Cases, mine, -Top, 1, R.GoodOne(), up) ? Format("%+d dB", up)
                                                            : Format("not at %+d dB", DialToneBelowDb));
    }
    return v;
}

TVerdict JudgeThirdTone(const TSweepRead& R) {
    TVerdict v{
        "third-tone",
        Format("every digit read with a third tone (%d to %d Hz) %d dB below each tone; measured: the "
               "highest third-tone level with every digit read at every frequency, and the worst frequency",
               ThirdToneLowHz, ThirdToneHighHz, -limit::ThirdToneDb),
        "", false};
    const std::vector<size_t> all = All(R.Cases);
    v.Pass = !all.empty() && HoldsBetween(R.Cases, all, -Top, limit::ThirdToneDb, R.GoodOne());
    // Series is the third tone's frequency in Hz, and the seen map makes each frequency judged
    // once. The first frequency not read right at its lowest level ends the loop. Otherwise worst
    // is the smallest reach over all frequencies. With no case at all, Measured stays empty.
    std::map<int32_t, bool> seen;
    int32_t worst = Top, worstHz = 0;
    bool none = false;
    for (const TCase& c : R.Cases) {
        if (seen[c.Series]) continue;
        seen[c.Series] = true;
        const int32_t hz = c.Series;
        int32_t up = 0;
        if (!Reach(R.Cases, Select(R.Cases, [hz](const TCase& C) { return C.Series == hz; }), -Top, 1,
                   R.GoodOne(), up)) {
            none = true, worstHz = hz;
            break;
        }
        if (up < worst) worst = up, worstHz = hz;
    }
    if (none)
        v.Measured = Format("not all read at %+d dB at %d Hz", ThirdToneBottomDb, worstHz);
    else if (worst != Top)
        v.Measured =
            Format("every digit read up to %+d dB at every frequency (the worst: %d Hz)", worst, worstHz);
    return v;
}

TVerdict JudgeCodec(const TSweepRead& R) {
    // Series indexes AllCodecs. Only the first CodecsThatMustPass codecs in that order decide
    // Pass; the rest are only reported. Pass starts false when there is no case.
    TVerdict v{
        "codec",
        "every digit of the decode test read after G.711 (u-law, A-law), G.726 32 kbit/s and GSM 06.10; "
        "measured: per codec the digits read right (also IMA ADPCM, AMR-NB 12.2 and 4.75 kbit/s)",
        "", !R.Cases.empty()};
    for (size_t i = 0; i < R.Cases.size(); ++i) {
        if (R.Cases[i].Series < limit::CodecsThatMustPass) v.Pass = v.Pass && R.Good(i);
        if (!v.Measured.empty()) v.Measured += ", ";
        v.Measured +=
            std::string(CodecName(AllCodecs[R.Cases[i].Series])) + " " + RightOf(R.Cases[i], R.Outcomes[i]);
    }
    return v;
}

TVerdict JudgeEcho(const TSweepRead& R) {
    TVerdict v{
        "echo",
        Format(
            "the decode test with a copy of itself %d ms later at -%g dB, and %d ms later at -%g dB: every "
            "digit read once (an echo that stands apart from its tone may be read as a digit too, and is "
            "counted apart)",
            Echoes[0].DelayMs, Echoes[0].DownDb, Echoes[1].DelayMs, Echoes[1].DownDb),
        "", !R.Cases.empty()};
    for (size_t i = 0; i < R.Cases.size(); ++i) {
        const TCase& c = R.Cases[i];
        const TOutcome& o = R.Outcomes[i];
        const size_t right = DigitsRight(c.Expected, o.Digits);
        // Everything read must be a burst that is there, in time order: a tone, or an echo apart.
        const std::string& may = c.MayRead.empty() ? c.Expected : c.MayRead;
        const size_t explained = DigitsRight(may, o.Digits);
        const bool pass = right == c.Expected.size() && explained == o.Digits.size();
        v.Pass = v.Pass && pass;
        if (!v.Measured.empty()) v.Measured += "; ";
        v.Measured += Format("%d ms -%g dB: %zu of %zu read", c.Swept, Echoes[c.Series].DownDb, right,
                             c.Expected.size());
        if (explained > right) v.Measured += Format(", %zu echoes read as digits", explained - right);
        if (o.Digits.size() > explained)
            v.Measured += Format(", %zu wrong or extra", o.Digits.size() - explained);
    }
    return v;
}

TVerdict JudgeTalkDown(const TSweepRead& R) {
    TVerdict v{
        "talk-down",
        Format("the %zu keys at %g dBm0 per tone with the talk-off speech under them at %g dBm0: every "
               "digit read; measured: the digits read right",
               KeyCount, ChannelDBm0, TalkDownSpeechDBm0),
        "", !R.Cases.empty()};
    // Ran is cleared so the verdict counts as not run rather than failed.
    if (R.Cases.empty()) {
        v.Ran = false;
        v.Measured = "not run: no audio";
        return v;
    }
    size_t want = 0, right = 0, extra = 0, worst = 0;
    int32_t worstCase = -1;
    for (size_t i = 0; i < R.Cases.size(); ++i) {
        // DigitsRight never exceeds the length read, so the unsigned subtractions below cannot
        // wrap.
        const size_t r = DigitsRight(R.Cases[i].Expected, R.Outcomes[i].Digits);
        want += R.Cases[i].Expected.size();
        right += r;
        extra += R.Outcomes[i].Digits.size() - r;
        v.Pass = v.Pass && R.Good(i);
        // A stretch's score is its missed digits plus its extra ones. Only a strictly larger score
        // replaces the worst, so when every stretch is read right no worst case is named.
        const size_t missed = R.Cases[i].Expected.size() - r + R.Outcomes[i].Digits.size() - r;
        if (missed > worst) worst = missed, worstCase = int32_t(i);
    }
    v.Measured = Format("%zu of %zu read right over %zu stretches of speech", right, want, R.Cases.size());
    if (extra > 0) v.Measured += Format(", %zu wrong or extra", extra);
    if (worstCase >= 0) v.Measured += " (worst: " + R.Cases[size_t(worstCase)].Name + ")";
    return v;
}

TVerdict JudgeTiming(const TSweepRead& R) {
    TVerdict v{"timing",
               Format("each burst's start and end within %d ms of the truth (the decode test); measured: the "
                      "mean and worst error of both, ms",
                      limit::TimingMs),
               "", false};
    // Only the first case is timed. Times and Bursts are start and end pairs in seconds, turned
    // into ms below.
    if (R.Cases.empty()) return v;
    const TCase& c = R.Cases[0];
    const TOutcome& o = R.Outcomes[0];
    if (!o.HasTimes) {
        v.Ran = false;
        v.Measured = "not run: the subject gives no times";
        return v;
    }
    // Bursts are paired with read times by position, so both the digits and the counts must match
    // exactly.
    if (o.Digits != c.Expected || o.Times.size() != c.Bursts.size()) {
        v.Measured = "the digits were not read right (" + RightOf(c, o) + "): no times compared";
        return v;
    }
    double sum[2] = {0, 0}, worst[2] = {0, 0};
    for (size_t i = 0; i < c.Bursts.size(); ++i) {
        const double e[2] = {o.Times[i].first - c.Bursts[i].first, o.Times[i].second - c.Bursts[i].second};
        for (int k = 0; k < 2; ++k) {
            sum[k] += e[k];
            // The worst error keeps its sign, and the larger magnitude wins.
            if (std::fabs(e[k]) > std::fabs(worst[k])) worst[k] = e[k];
        }
    }
    const double n = double(c.Bursts.size());
    v.Measured = Format("start %+.1f ms on average, worst %+.1f ms; end %+.1f ms on average, worst %+.1f ms",
                        1000 * sum[0] / n, 1000 * worst[0], 1000 * sum[1] / n, 1000 * worst[1]);
    // The small tolerance lets an error exactly at the limit pass despite floating-point rounding.
    v.Pass = std::fabs(worst[0]) <= limit::TimingMs / 1000.0 + 1e-9 &&
             std::fabs(worst[1]) <= limit::TimingMs / 1000.0 + 1e-9;
    return v;
}

TVerdict JudgeTalkOff(const TSweepRead& R) {
    TVerdict v{"talk-off", "no digit taken from speech or music", "", false};
    if (R.Cases.empty()) {
        v.Measured = "not run: no audio";
        v.Ran = false;
        return v;
    }
    size_t digits = 0, samples = 0;
    for (size_t i = 0; i < R.Cases.size(); ++i)
        digits += R.Outcomes[i].Digits.size(), samples += R.Cases[i].Samples.size();
    // At a SignalRateHz of 8000, 2 digits in 14,400,000 samples make half an hour: "2 digits in
    // 30.0 min of audio (4 per hour)".
    const double hours = double(samples) / SignalRateHz / 3600;
    v.Measured = Format("%zu digit%s in %.1f min of audio (%.0f per hour)", digits, digits == 1 ? "" : "s",
                        hours * 60, hours > 0 ? digits / hours : 0.0);
    v.Pass = digits == 0;
    return v;
}

std::vector<TVerdict> Verdicts(TSweep S, const TSweepRead& R) {
    // Each sweep gives one verdict, except Frequency (accept and reject) and LevelReject
    // (level-reject and dynamic-range).
    switch (S) {
    case TSweep::Decode:
        return {JudgeDecode(R)};
    case TSweep::Frequency:
        return JudgeFrequency(R);
    case TSweep::FrequencyBoth:
        return {JudgeFrequencyBoth(R)};
    case TSweep::Twist:
        return {JudgeTwist(R)};
    case TSweep::Level:
        return {JudgeLevel(R)};
    case TSweep::LevelReject:
        return JudgeLevelReject(R);
    case TSweep::Duration:
        return {JudgeDuration(R)};
    case TSweep::Pause:
        return {JudgePause(R)};
    case TSweep::Interruption:
        return {JudgeInterruption(R)};
    case TSweep::Cycle:
        return {JudgeCycle(R)};
    case TSweep::Noise:
        return {JudgeNoise(R)};
    case TSweep::DialTone:
        return {JudgeDialTone(R)};
    case TSweep::ThirdTone:
        return {JudgeThirdTone(R)};
    case TSweep::Codec:
        return {JudgeCodec(R)};
    case TSweep::Echo:
        return {JudgeEcho(R)};
    case TSweep::TalkDown:
        return {JudgeTalkDown(R)};
    case TSweep::Timing:
        return {JudgeTiming(R)};
    case TSweep::TalkOff:
        return {JudgeTalkOff(R)};
    }
    // Reached only for a value outside the enumerators listed.
    return {};
}

// The response plotted for a case.
double Response(TSweep S, const TCase& C, const TOutcome& O) {
    // NaN marks a case that was not read, and Responses leaves it out of the plot.
    if (O.Status != TReadStatus::Read) return std::nan("");
    if (S == TSweep::Pause)
        return double(O.Digits.size()) / double(std::max<size_t>(1, C.Expected.size() / 2));
    if (S == TSweep::Interruption)
        return double(O.Digits.size()) / double(std::max<size_t>(1, C.Expected.size()));
    if (S == TSweep::TalkOff) return double(O.Digits.size());
    return C.Expected.empty() ? 0 : double(DigitsRight(C.Expected, O.Digits)) / double(C.Expected.size());
}

} // namespace

std::vector<TVerdict> Judge(TSweep S, const std::vector<TCase>& Cases,
                            const std::vector<TOutcome>& Outcomes) {
    // The failure text overwrites the measured text of every verdict and fails it, including a
    // verdict that marked itself not run.
    std::vector<TVerdict> v = Verdicts(S, TSweepRead{Cases, Outcomes});
    const std::string failure = FailureText(Cases, Outcomes);
    if (!failure.empty())
        for (TVerdict& x : v)
            x.Measured = failure, x.Pass = false;
    return v;
}

std::vector<TLevelRead> LevelReads(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    std::vector<TLevelRead> levels;
    // One entry per case, pairing its swept level with whether it was read exactly right.
    for (size_t i = 0; i < Cases.size(); ++i)
        levels.push_back({Cases[i].Swept, Accepted(Cases[i], Outcomes[i])});
    return levels;
}

TVerdict JudgeDynamicRange(const std::vector<TLevelRead>& Levels) {
    TVerdict v{"dynamic-range",
               Format("the widest span of levels read right at least %d dB; measured: that span",
                      limit::DynamicRangeDb),
               "", false};
    // Per level, whether every case at it was read right; then the longest unbroken run of levels.
    std::map<int32_t, bool, std::greater<int32_t>> good;
    for (const TLevelRead& l : Levels) {
        auto at = good.find(l.DBm0);
        if (at == good.end())
            good[l.DBm0] = l.Right;
        else
            at->second = at->second && l.Right;
    }
    int32_t bestTop = 0, bestBottom = 0;
    bool any = false;
    for (auto i = good.begin(); i != good.end();) {
        if (!i->second) {
            ++i;
            continue;
        }
        auto j = i, last = i;
        while (j != good.end() && j->second)
            last = j++;
        if (!any || i->first - last->first > bestTop - bestBottom)
            bestTop = i->first, bestBottom = last->first, any = true;
        i = j;
    }
    v.Measured =
        any ? Format("%d dB (read right from %+d to %+d dBm0)", bestTop - bestBottom, bestTop, bestBottom)
            : "no level read right";
    v.Pass = any && bestTop - bestBottom >= limit::DynamicRangeDb;
    return v;
}

std::vector<TResponse> Responses(TSweep S, const std::vector<TCase>& Cases,
                                 const std::vector<TOutcome>& Outcomes) {
    std::vector<TResponse> out;
    // Series 0 holds start errors and series 1 end errors, plotted against the burst's index in
    // ms. A case that was read wrong adds no point.
    if (S == TSweep::Timing) {
        // Each burst's start and end error, when the digits were read right.
        for (size_t i = 0; i < Cases.size(); ++i) {
            const TCase& k = Cases[i];
            const TOutcome& o = Outcomes[i];
            if (!o.HasTimes || o.Times.size() != k.Bursts.size() || o.Digits != k.Expected) continue;
            for (size_t b = 0; b < k.Bursts.size(); ++b) {
                out.push_back({0, int32_t(b), 1000 * (o.Times[b].first - k.Bursts[b].first)});
                out.push_back({1, int32_t(b), 1000 * (o.Times[b].second - k.Bursts[b].second)});
            }
        }
        return out;
    }
    for (size_t i = 0; i < Cases.size(); ++i) {
        const double v = Response(S, Cases[i], Outcomes[i]);
        if (!std::isnan(v)) out.push_back({Cases[i].Series, Cases[i].Swept, v});
    }
    return out;
}

size_t DigitsRight(const std::string& Expected, const std::string& Read) {
    // One row of the table at a time: Expected is short, Read may be long.
    std::vector<size_t> prev(Expected.size() + 1, 0), row(Expected.size() + 1, 0);
    for (char r : Read) {
        for (size_t j = 1; j <= Expected.size(); ++j)
            row[j] = Expected[j - 1] == r ? prev[j - 1] + 1 : std::max(prev[j], row[j - 1]);
        std::swap(prev, row);
    }
    return prev[Expected.size()];
}
