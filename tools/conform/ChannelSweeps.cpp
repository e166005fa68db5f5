// The tests of what a call does to the digits and of the recognised suites beyond the basic ones:
// both tones off together, the reject level and the dynamic range, the cycle time, dial tone and a
// third tone under the keys, codecs, echo, speech under the keys, and each burst's timing.
#include "Codec.h"
#include "SweepParts.h"

#include "BlockLevels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace parts;
using namespace sweep;

namespace {

// Stands for an open end of a sweep in Reach and HoldsBetween: the range runs to the most extreme
// key.
constexpr int32_t Top = std::numeric_limits<int32_t>::max();

// The keys at the channel level with the steady cadence; each burst's start and end in Bursts.
TSignalBuilder Channel(const std::string& Keys, double DBm0, std::vector<std::pair<double, double>>* Bursts,
                       double LowScale = 1, double HighScale = 1) {
    // Lead silence, then each key as an OnMs burst with OffMs of silence between bursts, then tail
    // silence. Each burst's start and end are sample counts before and after it, divided by
    // SignalRateHz.
    TSignalBuilder b;
    b.Silence(LeadMs);
    for (size_t i = 0; i < Keys.size(); ++i) {
        if (i > 0) b.Silence(OffMs);
        const double start = double(b.Size()) / SignalRateHz;
        Burst(b, Keys[i], DBm0, DBm0, OnMs, LowScale, HighScale);
        // Bursts may be null when the caller needs no times.
        if (Bursts != nullptr) Bursts->push_back({start, double(b.Size()) / SignalRateHz});
    }
    b.Silence(TailMs);
    return b;
}

// Copies the builder's samples. Bursts and MayRead keep the values TCase starts with.
TCase Make(const std::string& Name, const TSignalBuilder& B, const std::string& Expected, int32_t Series,
           int32_t Key) {
    TCase c;
    c.Name = Name;
    c.Samples = B.Samples();
    c.Expected = Expected;
    c.Series = Series;
    c.Key = Key;
    return c;
}

std::string DecodeKeys(const TPlan& Plan) {
    // The decode test's digits: Keys repeated DecodeRounds times.
    return Repeat(std::string(Keys), Plan.DecodeRounds);
}

// "a of b" with what was wrong or extra.
std::string RightOf(const TCase& C, const TOutcome& O) {
    // Anything read beyond the right count is wrong or extra, e.g. 14 read, 12 of them right, out
    // of 16 gives "12 of 16 (2 wrong or extra)".
    const size_t right = DigitsRight(C.Expected, O.Digits);
    std::string t = Format("%zu of %zu", right, C.Expected.size());
    if (O.Digits.size() > right) t += Format(" (%zu wrong or extra)", O.Digits.size() - right);
    return t;
}

// The band read right around 0 in Among ("-1.5/+2.0" in %), or "none".
std::string Band(const std::vector<TCase>& Cases, const std::vector<size_t>& Among,
                 const std::function<bool(size_t)>& Good) {
    int32_t lo = 0, hi = 0;
    // Both directions from key 0 must reach, or the result is "none". Keys are tenths of a
    // percent, which Tenths prints (15 as 1.5).
    if (!Reach(Cases, Among, 0, -1, Good, lo) || !Reach(Cases, Among, 0, 1, Good, hi)) return "none";
    return Tenths(lo) + "/" + Tenths(hi);
}

// From the sweep's ends inwards, where nothing is read any more ("-3.6/+3.6", "none" on a side).
std::string RejectedFrom(const std::vector<TCase>& Cases, int32_t Series,
                         const std::function<bool(size_t)>& Silent) {
    int32_t lo = 0, hi = 0;
    // Negative keys are searched from the lowest inward and positive keys from the highest inward,
    // so each side gets its own answer.
    const bool left =
        Reach(Cases, Select(Cases, [&](const TCase& C) { return C.Series == Series && C.Key < 0; }), -Top, 1,
              Silent, lo);
    const bool right =
        Reach(Cases, Select(Cases, [&](const TCase& C) { return C.Series == Series && C.Key > 0; }), Top, -1,
              Silent, hi);
    return (left ? Tenths(lo) : "none") + std::string("/") + (right ? Tenths(hi) : "none");
}

// Series 0 holds the tones off the same way and Series 1 opposite ways; keys are offsets in tenths
// of a percent.
TVerdict FrequencyBoth(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    TVerdict v{"frequency-both",
               "both tones off together, the same way and opposite ways: accepted within +-1.5 %, rejected "
               "beyond +-3.5 %; measured: the band read right, and from where nothing is read, %",
               "", true};
    // good means the case's digits were accepted; silent means nothing was read, as the reject
    // bands need.
    auto good = [&](size_t i) { return Accepted(Cases[i], Outcomes[i]); };
    auto silent = [&](size_t i) { return Rejected(Outcomes[i]); };
    for (int32_t way = 0; way < 2; ++way) {
        const std::vector<size_t> mine = Select(Cases, [way](const TCase& C) { return C.Series == way; });
        if (mine.empty()) continue;
        // Each way must be accepted across plus or minus AcceptTenths, and be silent from each end
        // inward to one tenth beyond RejectTenths; with a limit of 35, that is from -36 down and
        // from +36 up.
        v.Pass = v.Pass && HoldsBetween(Cases, mine, -limit::AcceptTenths, limit::AcceptTenths, good) &&
                 HoldsBetween(Cases, mine, -Top, -limit::RejectTenths - 1, silent) &&
                 HoldsBetween(Cases, mine, limit::RejectTenths + 1, Top, silent);
        if (!v.Measured.empty()) v.Measured += "; ";
        v.Measured += std::string(way == 0 ? "same way " : "opposite ways ") + Band(Cases, mine, good) +
                      ", nothing from " + RejectedFrom(Cases, way, silent);
    }
    return v;
}

// Gives two verdicts, level reject and dynamic range, both judged on the same cases.
std::vector<TVerdict> LevelReject(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    TVerdict v{"level-reject", Format("nothing read at %d dBm0 per tone and below", limit::RejectBelowDBm0),
               "", false};
    auto silent = [&](size_t i) { return Rejected(Outcomes[i]); };
    const std::vector<size_t> all = Select(Cases, [](const TCase&) { return true; });
    int32_t from = 0;
    // The highest level from which on, downwards, nothing is read.
    if (Reach(Cases, all, -Top, 1, silent, from))
        v.Measured = Format("nothing read from %+d dBm0 down", from);
    else
        v.Measured = Format("read at %+d dBm0", LevelRejectBottomDBm0);
    // Pass needs silence at every level up to and including RejectBelowDBm0; Measured reports
    // where silence actually begins.
    v.Pass = HoldsBetween(Cases, all, -Top, limit::RejectBelowDBm0, silent);
    // JudgeDynamicRange takes pointers; here it is given every case of the sweep.
    std::vector<const TCase*> c;
    std::vector<const TOutcome*> o;
    for (size_t i = 0; i < Cases.size(); ++i)
        c.push_back(&Cases[i]), o.push_back(&Outcomes[i]);
    return {v, JudgeDynamicRange(c, o)};
}

TVerdict Cycle(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    TVerdict v{
        "cycle",
        Format("every digit of a %d ms cycle (%d ms tone, %d ms pause) read, repeated keys as separate "
               "digits; measured: the shortest cycle read right (tone and pause 35 to 50 ms)",
               CycleToneMs + CyclePauseMs, CycleToneMs, CyclePauseMs),
        "", false};
    auto good = [&](size_t i) { return Accepted(Cases[i], Outcomes[i]); };
    // Series 0 is the requirement's fixed cycle; the swept cases are those with Series above 0.
    const std::vector<size_t> swept = Select(Cases, [](const TCase& C) { return C.Series > 0; });
    for (size_t i = 0; i < Cases.size(); ++i)
        if (Cases[i].Series == 0) {
            // Only the fixed cycle decides Pass; the sweep adds to Measured alone.
            v.Pass = good(i);
            v.Measured =
                Format("%d ms cycle: %s right", Cases[i].Key, RightOf(Cases[i], Outcomes[i]).c_str());
        }
    // From the longest cycle down, as long as every signal of a cycle (each split into tone and
    // pause) is read right.
    std::map<int32_t, bool, std::greater<int32_t>> all;
    // A key is a total cycle length, which several tone and pause pairs share. A length is good
    // only if every pair with that length is read right, e.g. 40+50 and 50+40 both count for 90
    // ms.
    for (size_t i : swept) {
        auto at = all.find(Cases[i].Key);
        all[Cases[i].Key] = (at == all.end() || at->second) && good(i);
    }
    // Walking from the longest cycle down, the walk stops at the first length with any failure;
    // shortest stays 0 when the longest already fails.
    int32_t shortest = 0;
    for (const auto& k : all) {
        if (!k.second) break;
        shortest = k.first;
    }
    // 2*CycleLongestMs is the sweep's longest cycle, with tone and pause both at their longest.
    if (shortest > 0)
        v.Measured += Format("; every cycle from %d ms read right", shortest);
    else
        v.Measured += Format("; not all read at %d ms", 2 * CycleLongestMs);
    return v;
}

TVerdict DialTone(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    TVerdict v{"dial-tone",
               Format("every digit read with a continuous dial tone up to %d dB above each tone (keys at %g "
                      "dBm0); measured: per dial tone the highest level with every digit read, dB",
                      limit::DialToneDb, ChannelDBm0),
               "", true};
    auto good = [&](size_t i) { return Accepted(Cases[i], Outcomes[i]); };
    for (int32_t d = 0; d < DialToneCount; ++d) {
        const std::vector<size_t> mine = Select(Cases, [d](const TCase& C) { return C.Series == d; });
        if (mine.empty()) continue;
        // For each dial tone, every level up to DialToneDb above the keys must be read right.
        v.Pass = v.Pass && HoldsBetween(Cases, mine, -Top, limit::DialToneDb, good);
        int32_t up = 0;
        if (!v.Measured.empty()) v.Measured += ", ";
        // Reaching upward from the lowest level gives the highest level still read right; when
        // even the lowest fails, the sweep's bottom is named instead.
        v.Measured += std::string(DialToneName(d)) + " " +
                      (Reach(Cases, mine, -Top, 1, good, up) ? Format("%+d dB", up)
                                                             : Format("not at %+d dB", DialToneBelowDb));
    }
    return v;
}

TVerdict ThirdTone(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    TVerdict v{"third-tone",
               Format("every digit read with a third tone (300 to 3400 Hz) %d dB below each tone; measured: "
                      "the highest third-tone level with every digit read at every frequency, and the worst "
                      "frequency",
                      -limit::ThirdToneDb),
               "", false};
    auto good = [&](size_t i) { return Accepted(Cases[i], Outcomes[i]); };
    const std::vector<size_t> all = Select(Cases, [](const TCase&) { return true; });
    // An empty sweep fails rather than passing with nothing checked.
    v.Pass = !all.empty() && HoldsBetween(Cases, all, -Top, limit::ThirdToneDb, good);
    std::map<int32_t, bool> seen;
    int32_t worst = Top, worstHz = 0;
    bool none = false;
    for (const TCase& c : Cases) {
        // seen gives each frequency (its Series) a single Reach, in the order of its first case.
        if (seen[c.Series]) continue;
        seen[c.Series] = true;
        const int32_t hz = c.Series;
        int32_t up = 0;
        if (!Reach(Cases, Select(Cases, [hz](const TCase& C) { return C.Series == hz; }), -Top, 1, good,
                   up)) {
            // A frequency where even the lowest third-tone level fails ends the search and is
            // reported alone.
            none = true, worstHz = hz;
            break;
        }
        // The worst frequency has the lowest reachable level; on a tie the first one stays.
        if (up < worst) worst = up, worstHz = hz;
    }
    // When worst is still Top, no frequency was measured and Measured stays empty.
    if (none)
        v.Measured = Format("not all read at %+d dB at %d Hz", ThirdToneBottomDb, worstHz);
    else if (worst != Top)
        v.Measured =
            Format("every digit read up to %+d dB at every frequency (the worst: %d Hz)", worst, worstHz);
    return v;
}

TVerdict Codecs(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    TVerdict v{
        "codec",
        "every digit of the decode test read after G.711 (u-law, A-law), G.726 32 kbit/s and GSM 06.10; "
        "measured: per codec the digits read right (also IMA ADPCM, AMR-NB 12.2 and 4.75 kbit/s)",
        "", !Cases.empty()};
    for (size_t i = 0; i < Cases.size(); ++i) {
        // Only the first CodecsThatMustPass entries of AllCodecs decide Pass; the rest are only
        // measured.
        if (Cases[i].Series < limit::CodecsThatMustPass) v.Pass = v.Pass && Accepted(Cases[i], Outcomes[i]);
        if (!v.Measured.empty()) v.Measured += ", ";
        v.Measured +=
            std::string(CodecName(AllCodecs[Cases[i].Series])) + " " + RightOf(Cases[i], Outcomes[i]);
    }
    return v;
}

TVerdict Echo(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    TVerdict v{
        "echo",
        "the decode test with a copy of itself 20 ms later at -12 dB, and 150 ms later at -6 dB: every "
        "digit read once (an echo that stands apart from its tone may be read as a digit too, and "
        "is counted apart)",
        "", !Cases.empty()};
    for (size_t i = 0; i < Cases.size(); ++i) {
        const TCase& c = Cases[i];
        const TOutcome& o = Outcomes[i];
        // right counts digits that match the tones; explained counts those that match either the
        // tones or the echoes standing apart.
        const size_t right = DigitsRight(c.Expected, o.Digits);
        // Everything read must be a burst that is there, in time order: a tone, or an echo apart.
        const std::string& may = c.MayRead.empty() ? c.Expected : c.MayRead;
        const size_t explained = DigitsRight(may, o.Digits);
        // Pass needs every tone read and nothing read that no burst explains, e.g. 16 expected, 18
        // read, 2 explained as echoes passes.
        const bool pass = right == c.Expected.size() && explained == o.Digits.size();
        v.Pass = v.Pass && pass;
        if (!v.Measured.empty()) v.Measured += "; ";
        v.Measured +=
            Format("%d ms -%g dB: %zu of %zu read", c.Key, Echoes[c.Series].DownDb, right, c.Expected.size());
        // Echoes read as digits (explained minus right) are reported but do not fail the case.
        if (explained > right) v.Measured += Format(", %zu echoes read as digits", explained - right);
        if (o.Digits.size() > explained)
            v.Measured += Format(", %zu wrong or extra", o.Digits.size() - explained);
    }
    return v;
}

TVerdict TalkDown(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    TVerdict v{"talk-down",
               Format("the 16 keys at %g dBm0 per tone with the talk-off speech under them at %g dBm0: every "
                      "digit read; measured: the digits read right",
                      ChannelDBm0, TalkDownSpeechDBm0),
               "", !Cases.empty()};
    size_t want = 0, right = 0, extra = 0, worst = 0;
    int32_t worstKey = -1;
    for (size_t i = 0; i < Cases.size(); ++i) {
        const size_t r = DigitsRight(Cases[i].Expected, Outcomes[i].Digits);
        want += Cases[i].Expected.size();
        right += r;
        // Extra digits are everything read beyond the right ones.
        extra += Outcomes[i].Digits.size() - r;
        v.Pass = v.Pass && Accepted(Cases[i], Outcomes[i]);
        // A case's misses plus its extras. The case with the most is named worst, the first one on
        // ties, and none is named when all are perfect.
        const size_t missed = Cases[i].Expected.size() - r + Outcomes[i].Digits.size() - r;
        if (missed > worst) worst = missed, worstKey = int32_t(i);
    }
    v.Measured = Format("%zu of %zu read right over %zu stretches of speech", right, want, Cases.size());
    if (extra > 0) v.Measured += Format(", %zu wrong or extra", extra);
    if (worstKey >= 0) v.Measured += " (worst: " + Cases[size_t(worstKey)].Name + ")";
    return v;
}

TVerdict Timing(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
    TVerdict v{"timing",
               Format("each burst's start and end within %d ms of the truth (the decode test); measured: the "
                      "mean and worst error of both, ms",
                      limit::TimingMs),
               "", false};
    // Only the first case is judged, and TimingCases makes exactly one.
    if (Cases.empty()) return v;
    const TCase& c = Cases[0];
    const TOutcome& o = Outcomes[0];
    if (!o.HasTimes) {
        // A subject that reports no times leaves the test not run rather than failed.
        v.Ran = false;
        v.Measured = "not run: the subject gives no times";
        return v;
    }
    // Times pair with bursts by position, so the digits must match exactly first.
    if (o.Digits != c.Expected || o.Times.size() != c.Bursts.size()) {
        v.Measured = "the digits were not read right (" + RightOf(c, o) + "): no times compared";
        return v;
    }
    double sum[2] = {0, 0}, worst[2] = {0, 0};
    for (size_t i = 0; i < c.Bursts.size(); ++i) {
        // Signed error per burst, positive when read late: index 0 is the start and index 1 the
        // end.
        const double e[2] = {o.Times[i].first - c.Bursts[i].first, o.Times[i].second - c.Bursts[i].second};
        for (int k = 0; k < 2; ++k) {
            sum[k] += e[k];
            // worst keeps the signed error of the largest size.
            if (std::fabs(e[k]) > std::fabs(worst[k])) worst[k] = e[k];
        }
    }
    const double n = double(c.Bursts.size());
    v.Measured = Format("start %+.1f ms on average, worst %+.1f ms; end %+.1f ms on average, worst %+.1f ms",
                        1000 * sum[0] / n, 1000 * worst[0], 1000 * sum[1] / n, 1000 * worst[1]);
    // The 1e-9 lets an error of exactly TimingMs pass despite floating-point rounding.
    v.Pass = std::fabs(worst[0]) <= limit::TimingMs / 1000.0 + 1e-9 &&
             std::fabs(worst[1]) <= limit::TimingMs / 1000.0 + 1e-9;
    return v;
}

} // namespace

const char* DialToneName(int32_t Series) {
    // Series 0 is the 350+440 Hz pair and any other series the 425 Hz tone, matching how
    // DialToneCases builds them.
    return Series == 0 ? "350+440 Hz" : "425 Hz";
}

std::vector<TCase> FrequencyBothCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    for (int32_t way = 0; way < 2; ++way)
        for (int32_t t = -OffsetMaxTenths; t <= OffsetMaxTenths; t += Plan.OffsetStepTenths) {
            // t is in tenths of a percent: t = 15 gives up = 1.015 and down = 0.985. The first
            // tone is scaled by up, and the second by up (same way) or down (opposite).
            const double up = 1 + t / 1000.0, down = 1 - t / 1000.0;
            TCase c;
            c.Name =
                std::string("frequency-both-") + (way == 0 ? "same-" : "opposite-") + Signed(t, true) + "pct";
            c.Samples = Steady(Plan.SweepKeys, DecodeDBm0, DecodeDBm0, up, way == 0 ? up : down);
            c.Expected = Plan.SweepKeys;
            c.Series = way;
            c.Key = t;
            cases.push_back(std::move(c));
        }
    return cases;
}

std::vector<TCase> LevelRejectCases(const TPlan& Plan) {
    return LevelCases("level-reject-", LevelRejectTopDBm0, LevelRejectBottomDBm0, Plan.LevelRejectStepDb,
                      Plan.SweepKeys);
}

std::vector<TCase> CycleCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    // Builds one case of the cycle keys with the given tone and pause, keyed by their sum, and
    // records each burst's times.
    auto make = [&](int32_t ToneMs, int32_t PauseMs, int32_t Series) {
        TSignalBuilder b;
        TCase c;
        b.Silence(LeadMs);
        for (size_t i = 0; i < Plan.CycleKeys.size(); ++i) {
            if (i > 0) b.Silence(PauseMs);
            const double start = double(b.Size()) / SignalRateHz;
            Burst(b, Plan.CycleKeys[i], DecodeDBm0, DecodeDBm0, ToneMs);
            c.Bursts.push_back({start, double(b.Size()) / SignalRateHz});
        }
        b.Silence(TailMs);
        c.Name = Format("cycle-%d-%dms", ToneMs, PauseMs);
        c.Samples = b.Samples();
        c.Expected = Plan.CycleKeys;
        c.Series = Series;
        c.Key = ToneMs + PauseMs;
        cases.push_back(std::move(c));
    };
    // Series 0 marks the requirement's cycle for Cycle, and swept cases carry their tone length as
    // Series.
    make(CycleToneMs, CyclePauseMs, 0); // the requirement's cycle
    // Every pair of tone and pause lengths from CycleLongestMs down to CycleShortestMs in
    // CycleStepMs steps, so n lengths give n*n cases.
    for (int32_t t = CycleLongestMs; t >= CycleShortestMs; t -= Plan.CycleStepMs)
        for (int32_t p = CycleLongestMs; p >= CycleShortestMs; p -= Plan.CycleStepMs)
            make(t, p, t);
    return cases;
}

std::vector<TCase> DialToneCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    for (int32_t d = 0; d < DialToneCount; ++d)
        for (int32_t k = DialToneBelowDb; k <= DialToneAboveDb; k += Plan.DialToneStepDb) {
            // Keys at ChannelDBm0 with no burst times recorded.
            TSignalBuilder b = Channel(Plan.SweepKeys, ChannelDBm0, nullptr);
            // The dial tone's power k dB above each DTMF tone's: the two sines of 350+440 Hz 3 dB
            // below that each.
            const double level = ChannelDBm0 + k;
            if (d == 0) {
                // 10*log10(2) is about 3.01 dB, e.g. with k = 10 each sine sits at ChannelDBm0 +
                // 6.99.
                b.AddSine(350, level - 10 * std::log10(2.0));
                b.AddSine(440, level - 10 * std::log10(2.0));
            } else {
                b.AddSine(425, level);
            }
            cases.push_back(
                Make(Format("dial-tone-%s-%sdB", d == 0 ? "350-440" : "425", Signed(k, false).c_str()), b,
                     Plan.SweepKeys, d, k));
        }
    return cases;
}

std::vector<TCase> ThirdToneCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    for (int32_t f = ThirdToneLowHz; f <= ThirdToneHighHz; f += Plan.ThirdToneStepHz) {
        bool nearDtmf = false;
        // A frequency within ThirdToneGuard (as a fraction) of any DTMF frequency is skipped; with
        // a guard of 0.05, 697 Hz excludes about 662 to 732 Hz.
        for (double d : DtmfFreqs)
            nearDtmf = nearDtmf || std::fabs(f - d) <= ThirdToneGuard * d;
        if (nearDtmf) continue;
        for (int32_t k = ThirdToneBottomDb; k <= ThirdToneTopDb; k += Plan.ThirdToneStepDb) {
            TSignalBuilder b = Channel(Plan.SweepKeys, ChannelDBm0, nullptr);
            // The third tone sits k dB from each key tone's level.
            b.AddSine(f, ChannelDBm0 + k);
            cases.push_back(
                Make(Format("third-tone-%dHz-%sdB", f, Signed(k, false).c_str()), b, Plan.SweepKeys, f, k));
        }
    }
    return cases;
}

std::vector<TCase> CodecCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    const std::string keys = DecodeKeys(Plan);
    const std::vector<int16_t> clean = Steady(keys, DecodeDBm0, DecodeDBm0);
    // Every codec gets the same clean decode signal; Series and Key are the codec's index into
    // AllCodecs.
    for (int32_t i = 0; i < int32_t(sizeof AllCodecs / sizeof AllCodecs[0]); ++i) {
        TCase c;
        c.Name = std::string("codec-") + CodecFileName(AllCodecs[i]);
        std::string error;
        // A codec that fails leaves silence, which fails the test rather than passing the clean signal.
        if (!ThroughCodec(AllCodecs[i], clean, c.Samples, error)) c.Samples.assign(clean.size(), 0);
        c.Expected = keys;
        c.Series = i;
        c.Key = i;
        cases.push_back(std::move(c));
    }
    return cases;
}

std::vector<TCase> EchoCases(const TPlan& Plan) {
    std::vector<TCase> cases;
    const std::string keys = DecodeKeys(Plan);
    for (int32_t e = 0; e < int32_t(sizeof Echoes / sizeof Echoes[0]); ++e) {
        std::vector<std::pair<double, double>> bursts;
        TSignalBuilder b = Channel(keys, DecodeDBm0, &bursts);
        // Bursts are times of the clean keys; the echo copy adds DelayMs later and DownDb lower.
        b.AddEcho(Echoes[e].DelayMs, Echoes[e].DownDb);
        TCase c = Make(Format("echo-%dms-m%gdB", Echoes[e].DelayMs, Echoes[e].DownDb), b, keys, e,
                       Echoes[e].DelayMs);
        // An echo that starts after its own tone has ended is a burst of its own, which a receiver
        // may read: every burst, tones and such echoes, in order of their start.
        const double delayS = Echoes[e].DelayMs / 1000.0;
        // A delay of at least OnMs keeps echo and tone apart, so MayRead lists both. Shorter
        // delays leave MayRead empty, and Echo then judges against Expected.
        if (delayS >= OnMs / 1000.0) {
            std::vector<std::pair<double, char>> all;
            for (size_t i = 0; i < keys.size(); ++i) {
                all.push_back({bursts[i].first, keys[i]});
                all.push_back({bursts[i].first + delayS + 1e-6, keys[i]}); // after a tone starting then
            }
            // stable_sort keeps entries with equal starts in the order they were pushed.
            std::stable_sort(all.begin(), all.end(),
                             [](const auto& A, const auto& B) { return A.first < B.first; });
            for (const auto& a : all)
                c.MayRead += a.second;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

std::vector<TCase> TimingCases(const TPlan& Plan) {
    TCase c;
    const std::string keys = DecodeKeys(Plan);
    // The bursts Channel records are the truth Timing compares against; Series and Key keep
    // TCase's starting values.
    TSignalBuilder b = Channel(keys, DecodeDBm0, &c.Bursts);
    c.Name = "timing";
    c.Samples = b.Samples();
    c.Expected = keys;
    return {c};
}

// Returns minus infinity when there is no whole frame or no power, which TalkDownCases treats as
// silence.
double ActiveLevelDBm0(const std::vector<int16_t>& X, size_t First, size_t Count) {
    constexpr size_t Frame = 80; // 10 ms
    std::vector<double> power;
    // Only whole frames inside both [First, First+Count) and X count; a trailing part frame is
    // dropped.
    for (size_t i = First; i + Frame <= First + Count && i + Frame <= X.size(); i += Frame) {
        double p = 0;
        for (size_t j = i; j < i + Frame; ++j)
            p += double(X[j]) * X[j];
        power.push_back(p / Frame);
    }
    if (power.empty()) return -std::numeric_limits<double>::infinity();
    const double loudest = *std::max_element(power.begin(), power.end());
    double sum = 0;
    size_t n = 0;
    for (double p : power)
        if (p >= loudest / 1000) sum += p, ++n; // within 30 dB of the loudest
    // The reference is the mean square of a sine of amplitude ToneAmplitude(0); active power equal
    // to it gives 0 dBm0.
    const double zero = ToneAmplitude(0) * ToneAmplitude(0) / 2;
    return n == 0 || sum <= 0 ? -std::numeric_limits<double>::infinity()
                              : 10 * std::log10(sum / double(n) / zero);
}

// Joins all speech cases into one signal and lays stretches of it under the talk-down keys, each
// scaled by its active level to TalkDownSpeechDBm0.
std::vector<TCase> TalkDownCases(const TPlan& Plan, const std::vector<TCase>& Speech) {
    std::vector<int16_t> all;
    for (const TCase& s : Speech)
        all.insert(all.end(), s.Samples.begin(), s.Samples.end());
    std::vector<TCase> cases;
    if (all.empty()) return cases;
    const std::string keys = Repeat(std::string(Keys), Plan.TalkDownRounds);
    const TSignalBuilder digits = Channel(keys, ChannelDBm0, nullptr);
    // At least one stretch, even when TalkDownStretches is 0 or negative.
    const size_t length = digits.Size(), n = size_t(std::max<int32_t>(1, Plan.TalkDownStretches));
    for (size_t j = 0; j < n; ++j) {
        // Stretches spread evenly from the audio's start to its end (wrapping round when it is short).
        const size_t offset = n == 1 || all.size() <= length ? 0 : j * (all.size() - length) / (n - 1);
        std::vector<int16_t> stretch(length);
        // The index wraps modulo the speech's length, so short speech repeats to fill the keys'
        // length.
        for (size_t i = 0; i < length; ++i)
            stretch[i] = all[(offset + i) % all.size()];
        const double level = ActiveLevelDBm0(stretch, 0, length);
        if (!std::isfinite(level)) continue; // silence: no speech to lay under the keys
        TSignalBuilder b = digits;
        // The gain moves the stretch's active level to TalkDownSpeechDBm0, e.g. speech at -20 dBm0
        // with a target of -15 is multiplied by 10^(5/20), about 1.78.
        b.Mix(stretch, 0, std::pow(10.0, (TalkDownSpeechDBm0 - level) / 20));
        // Names count from 1, and a skipped silent stretch leaves a gap in the numbering.
        cases.push_back(Make(Format("talk-down-%zu", j + 1), b, keys, 0, int32_t(j + 1)));
    }
    return cases;
}

std::vector<TVerdict> JudgeChannel(TSweep S, const std::vector<TCase>& Cases,
                                   const std::vector<TOutcome>& Outcomes) {
    switch (S) {
    case TSweep::FrequencyBoth:
        return {FrequencyBoth(Cases, Outcomes)};
    case TSweep::LevelReject:
        return LevelReject(Cases, Outcomes);
    case TSweep::Cycle:
        return {Cycle(Cases, Outcomes)};
    case TSweep::DialTone:
        return {DialTone(Cases, Outcomes)};
    case TSweep::ThirdTone:
        return {ThirdTone(Cases, Outcomes)};
    case TSweep::Codec:
        return {Codecs(Cases, Outcomes)};
    case TSweep::Echo:
        return {Echo(Cases, Outcomes)};
    case TSweep::TalkDown:
        return {TalkDown(Cases, Outcomes)};
    case TSweep::Timing:
        return {Timing(Cases, Outcomes)};
    // A sweep not listed here gives no verdicts.
    default:
        return {};
    }
}

TVerdict JudgeDynamicRange(const std::vector<const TCase*>& Cases,
                           const std::vector<const TOutcome*>& Outcomes) {
    TVerdict v{"dynamic-range",
               Format("the widest span of levels read right at least %d dB; measured: that span",
                      limit::DynamicRangeDb),
               "", false};
    // Per level, whether every case at it was read right; then the longest unbroken run of levels.
    std::map<int32_t, bool, std::greater<int32_t>> good;
    // Keys are levels in dBm0, highest first; a level is good only if every case at it was
    // accepted.
    for (size_t i = 0; i < Cases.size(); ++i) {
        const bool ok = Accepted(*Cases[i], *Outcomes[i]);
        auto at = good.find(Cases[i]->Key);
        if (at == good.end())
            good[Cases[i]->Key] = ok;
        else
            at->second = at->second && ok;
    }
    int32_t bestTop = 0, bestBottom = 0;
    bool any = false;
    // Each unbroken run of good levels, from i down to last, is measured by the span of its ends,
    // and the first widest run wins, e.g. good levels from -3 to -30 span 27 dB.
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
    // Pass needs at least one good level and a span of at least DynamicRangeDb.
    v.Pass = any && bestTop - bestBottom >= limit::DynamicRangeDb;
    return v;
}
