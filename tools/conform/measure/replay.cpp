// Replays decision rules over the windows of the corpus that generate.py wrote, for choosing the
// receiver's rule: the windows of each file are made once, at --receiver's windowing, with every
// figure at every frequency, and every rule of a grid is run over them. Measuring tooling only, not
// built by default: cmake --build --preset native --target lab-replay (build/native/tools/conform/).
// --scorecard also replays each rule over the scorecard's signals (the full plan, the talk-off
// speech from dtmfbench-conform's speech cache) and prints the verdicts it fails; --scorecard-all
// prints every verdict.
//
// usage: replay DIR [FIELD=V1,V2,...]... [--detail] [--goertzel] [--windows NAME] [--list FILE HALF]...
//               [--runs SETS]
// Fields (the receiver's rule is the base): margin, marginrun, twistlo, twisthi, twistlorun,
// twisthirun, share, level, power, guard, band, tes, tesrun, near, nearrun, notch, notchrun, k, m,
// dur, streak, offset (the run's frequency), clearmargin, clearguard, clearnear, clearnotch,
// steadyguard, steadyguardoff (the guards of a tone on its frequency); spoff, spmargin, spnear,
// spnotch, spwithin, spsum, spwin, spkept, spunkeptwin, spunkeptsum, sponewin, sponeoff, spotheroff,
// spuntwistwin, spuntwistdb (steady pairs and their rows);
// guardoff (the guards' offset), nearlow, split, nearhigh, block and hop change the windows and take
// one value (nearlow=0: no in-band figures), as does floor (the noise floor's seconds, 0: none) and
// floordb; edge is the run's edge rule.
// --list FILE HALF adds the recordings listed in FILE (8000 Hz 16-bit WAV, one path a line) as half
// HALF, counted as digits taken from speech; --runs SETS prints every run of those sets (a comma list,
// or "all"; the scorecard's sets with --scorecard) with its windows' figures, under the first rule.
// One line a rule: for each half, the requirements it misses, the digits from speech, and the digits
// read of the sets that are compared with other decoders; --detail prints every set's cells too, and
// --windows NAME every window's figures of that file under the first rule.
#include "Lab.h"
#include "Sweeps.h"
#include "TalkOff.h"
#include "Verdicts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TFile {
    std::string Half, Set, Name, Digits;
    TWindowSeries Series;
    double Seconds = 0;
};

bool ReadWav(const std::string& Path, std::vector<int16_t>& X) {
    std::ifstream in(Path, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0) return false;
    for (size_t p = 12; p + 8 <= data.size();) {
        uint32_t size;
        std::memcpy(&size, &data[p + 4], 4);
        if (data.compare(p, 4, "data") == 0) {
            const size_t n = std::min<size_t>(size, data.size() - p - 8) / 2;
            X.resize(n);
            std::memcpy(X.data(), &data[p + 8], n * 2);
            return true;
        }
        p += 8 + size + (size & 1);
    }
    return false;
}

size_t Lcs(const std::string& A, const std::string& B) {
    std::vector<size_t> prev(B.size() + 1, 0), cur(B.size() + 1, 0);
    for (char a : A) {
        for (size_t j = 0; j < B.size(); ++j)
            cur[j + 1] = a == B[j] ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
        std::swap(prev, cur);
    }
    return prev[B.size()];
}

// One sweep of the scorecard with every case's windows, made once.
struct TSweepWindows {
    TSweep Sweep;
    std::vector<TCase> Cases;
    std::vector<TWindowSeries> Series;
};

// The rule's figures, with the harmonic lines, which a grid may ask for.
TWindowFigures ReplayFigures(const TDigitRule& Rule) {
    TWindowFigures f = FiguresOf(Rule);
    f.HarmonicLines = f.Near.LowHz > 0;
    return f;
}

TWindowSeries WindowsOf(const std::vector<int16_t>& X, const TLabSetting& S) {
    TWindowSeries series;
    series.RateHz = 8000;
    series.Block = S.Block;
    series.Hop = S.Hop;
    TWindower w(S.Block, S.Hop, 8000, ReplayFigures(S.Rule));
    w.FloorOnlyWhereRead(S.Rule);
    w.Push(X.data(), X.size(), series.Windows);
    w.Finish(series.Windows);
    return series;
}

// The scorecard's sweeps (the full plan) with their windows; the talk-off speech from the speech
// cache as dtmfbench-conform makes it.
std::vector<TSweepWindows> ScorecardWindows(const TLabSetting& S) {
    std::vector<TSweepWindows> all;
    std::string why;
    const std::vector<TCase> speech = TalkOffSpeech(false, false, why);
    for (TSweep sweep : AllSweeps) {
        TSweepWindows w{sweep, {}, {}};
        w.Cases = sweep == TSweep::TalkOff    ? speech
                  : sweep == TSweep::TalkDown ? TalkDownCases(FullPlan(), speech)
                                              : MakeCases(sweep, FullPlan());
        for (const TCase& c : w.Cases)
            w.Series.push_back(WindowsOf(c.Samples, S));
        // The samples are not needed again, but for the talk-off audio's length.
        if (sweep != TSweep::TalkOff)
            for (TCase& c : w.Cases)
                std::vector<int16_t>().swap(c.Samples);
        all.push_back(std::move(w));
    }
    return all;
}

// The scorecard's verdicts under Rule: the failed ones, with what they measured, and the count.
std::string ScorecardText(const std::vector<TSweepWindows>& Sweeps, TDetector D, const TDigitRule& Rule,
                          bool Every, const std::string& CasesOf) {
    std::string failed, all;
    int passes = 0, total = 0;
    std::vector<TLevelRead> levels; // both level sweeps', for the dynamic range
    for (const TSweepWindows& w : Sweeps) {
        std::vector<TOutcome> outcomes(w.Cases.size());
        for (size_t i = 0; i < w.Cases.size(); ++i) {
            TOutcome& o = outcomes[i];
            o.Status = TReadStatus::Read;
            o.HasTimes = true;
            for (const TDigitRun& r : DigitRuns(w.Series[i], D, Rule)) {
                o.Digits += r.Digit;
                o.Times.push_back({r.StartS, r.EndS});
            }
        }
        std::string cases; // the cases read wrong, shown under a verdict that fails
        for (size_t i = 0; i < w.Cases.size(); ++i)
            if (outcomes[i].Digits != w.Cases[i].Expected && !w.Cases[i].Expected.empty())
                cases += "      " + w.Cases[i].Name + ": " + outcomes[i].Digits + "\n";
        if (w.Sweep == TSweep::Level || w.Sweep == TSweep::LevelReject)
            for (const TLevelRead& l : LevelReads(w.Cases, outcomes))
                levels.push_back(l);
        for (TVerdict v : Judge(w.Sweep, w.Cases, outcomes)) {
            if (!v.Ran) continue;
            // The dynamic range over both level sweeps, as dtmfbench-conform joins them.
            if (v.Test == "dynamic-range") v = JudgeDynamicRange(levels);
            ++total;
            passes += v.Pass ? 1 : 0;
            const std::string line = "    " + v.Test + (v.Pass ? " pass: " : " FAIL: ") + v.Measured + "\n";
            const bool show = !v.Pass || v.Test == CasesOf;
            if (show) failed += line + cases;
            all += line + (show ? cases : "");
        }
    }
    return "  scorecard " + std::to_string(passes) + " of " + std::to_string(total) + "\n" +
           (Every ? all : failed);
}

// The scorecard's cases as files of half "scorecard", each sweep's name for the set.
std::vector<TFile> ScorecardFiles(const std::vector<TSweepWindows>& Sweeps) {
    std::vector<TFile> files;
    for (const TSweepWindows& sw : Sweeps)
        for (size_t i = 0; i < sw.Cases.size(); ++i) {
            TFile f;
            f.Half = "scorecard";
            f.Set = SweepName(sw.Sweep);
            f.Name = sw.Cases[i].Name;
            f.Digits = sw.Cases[i].Expected;
            f.Series = sw.Series[i];
            files.push_back(std::move(f));
        }
    return files;
}

// What a file must give: every digit, none, or a count to compare with other decoders.
enum class TMust { All, None, Compare, Free };

double Number(const std::string& S, const char* After) {
    const size_t p = S.find(After);
    return p == std::string::npos ? 0 : std::atof(S.c_str() + p + std::strlen(After));
}

TMust Requirement(const TFile& F) {
    const std::string& s = F.Set;
    const std::string n = F.Name.compare(0, 2, "h-") == 0 ? F.Name.substr(2) : F.Name;
    if (s == "speech" || s == "recorded") return TMust::None;
    if (s.rfind("clean", 0) == 0 || s.rfind("twist", 0) == 0 || s.rfind("level", 0) == 0 || s == "receiver" ||
        s == "codec-ulaw" || s == "codec-alaw" || s == "codec-g726" || s == "codec-gsm" || s == "talkdown" ||
        s == "echo")
        return TMust::All;
    if (s.rfind("noise", 0) == 0) return Number(n, "snr") >= 15 ? TMust::All : TMust::Compare;
    if (s.rfind("offset", 0) == 0) {
        const double o = std::abs(Number(n, s == "offset-opposite" ? "opposite" : "offset"));
        return o <= 1.5 ? TMust::All : o >= 3.5 ? TMust::None : TMust::Free;
    }
    if (s == "cadence") {
        const double t = Number(n, "tone");
        return t >= 40 && Number(n, "pause") >= 40 ? TMust::All : t <= 20 ? TMust::None : TMust::Free;
    }
    if (s == "dialtone")
        return Number(n, n.find("440") != std::string::npos ? "440" : "425") <= 10 ? TMust::All : TMust::Free;
    if (s == "thirdtone") return n.find("-16") != std::string::npos ? TMust::All : TMust::Free;
    if (s == "lowlevel") return -Number(n, "level") >= 55 ? TMust::None : TMust::Free;
    if (s == "cycle") return n.find("cycle40+53") == 0 ? TMust::All : TMust::Free;
    if (s.rfind("codec", 0) == 0) return TMust::Compare;
    return TMust::Free;
}

struct TField {
    std::string Name;
    std::vector<double> Values;
};

double& FieldOf(TDigitRule& R, const std::string& Name) {
    static double none = 0;
    static double k, m, streak, spwin, spkept, spunkeptwin, sponewin, spuntwistwin;
    if (Name == "margin") return R.MinMarginDb;
    if (Name == "marginrun") return R.MinMarginDbInRun;
    if (Name == "twistlo") return R.MinTwistDb;
    if (Name == "twisthi") return R.MaxTwistDb;
    if (Name == "share") return R.MinShare;
    if (Name == "level") return R.MinToneLevel;
    if (Name == "power") return R.MinPowerShare;
    if (Name == "guard") return R.MinGuardDb;
    if (Name == "tes") return R.MinToneEnergyShare;
    if (Name == "tesrun") return R.MinToneEnergyShareInRun;
    if (Name == "near") return R.MinNearShare;
    if (Name == "nearrun") return R.MinNearShareInRun;
    if (Name == "band") return R.BandOffset;
    if (Name == "notch") return R.MinNotchedShare;
    if (Name == "notchrun") return R.MinNotchedShareInRun;
    if (Name == "dur") return R.MinDurationS;
    if (Name == "edge") return R.EdgeWithinDb;
    if (Name == "offset") return R.MaxToneOffset;
    if (Name == "twistlorun") return R.MinTwistDbInRun;
    if (Name == "twisthirun") return R.MaxTwistDbInRun;
    if (Name == "clearmargin") return R.ClearMarginDb;
    if (Name == "clearguard") return R.ClearGuardDb;
    if (Name == "clearnear") return R.ClearNearShare;
    if (Name == "clearnotch") return R.ClearNotchedShare;
    if (Name == "steadyguard") return R.SteadyGuardDb;
    if (Name == "steadyguardoff") return R.SteadyGuardOffset;
    if (Name == "harmonic") return R.HarmonicLineDb;
    if (Name == "harmonictwist") return R.HarmonicTwistDb;
    if (Name == "spoff") return R.SteadyPairOffset;
    if (Name == "spmargin") return R.SteadyPairMarginDb;
    if (Name == "spnear") return R.SteadyPairNearShare;
    if (Name == "spnotch") return R.SteadyPairNotchedShare;
    if (Name == "spwithin") return R.SteadyPairWithinDb;
    if (Name == "spsum") return R.SteadyPairSumOffset;
    if (Name == "spunkeptsum") return R.SteadyPairUnkeptSumOffset;
    if (Name == "sponeoff") return R.SteadyPairOneToneOffset;
    if (Name == "spotheroff") return R.SteadyPairOtherOffset;
    if (Name == "spuntwistdb") return R.SteadyPairUntwistedDb;

    if (Name == "streak") return streak;
    if (Name == "spwin") return spwin;
    if (Name == "spkept") return spkept;
    if (Name == "spunkeptwin") return spunkeptwin;
    if (Name == "sponewin") return sponewin;
    if (Name == "spuntwistwin") return spuntwistwin;
    if (Name == "k") return k;
    if (Name == "m") return m;
    std::fprintf(stderr, "replay: unknown field %s\n", Name.c_str());
    std::exit(2);
    return none;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: replay DIR [FIELD=V1,V2,...]... [--detail] [--goertzel]\n");
        return 2;
    }
    const std::string dir = argv[1];
    TLabSetting s = ReceiverSetting();
    std::vector<TField> fields;
    bool detail = false, dump = false, scorecard = false, scorecardAll = false;
    std::string casesOf;   // --cases TEST: the cases of that verdict read wrong, even where it passes
    std::string windowsOf; // --windows NAME: every window's figures of that file, under the first rule
    // --list FILE HALF: the recordings listed in FILE (8000 Hz 16-bit WAV, one path a line) as half
    // HALF, which must give no digit; --runs SETS: every run's windows of those sets ("all": every set)
    std::vector<std::pair<std::string, std::string>> lists;
    std::string runsOf;
    TDetector det = TDetector::SinSos;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--detail") {
            detail = true;
            continue;
        }
        if (a == "--windows" && i + 1 < argc) {
            windowsOf = argv[++i];
            continue;
        }
        if (a == "--scorecard" || a == "--scorecard-all") {
            scorecard = true;
            scorecardAll = a == "--scorecard-all";
            continue;
        }
        if (a == "--cases" && i + 1 < argc) {
            casesOf = argv[++i];
            continue;
        }
        if (a == "--dump") {
            dump = true;
            continue;
        }
        if (a == "--list" && i + 2 < argc) {
            lists.push_back({argv[i + 1], argv[i + 2]});
            i += 2;
            continue;
        }
        if (a == "--runs" && i + 1 < argc) {
            runsOf = argv[++i];
            continue;
        }
        if (a == "--goertzel") {
            det = TDetector::Goertzel;
            continue;
        }
        const size_t eq = a.find('=');
        TField f{a.substr(0, eq), {}};
        std::stringstream vs(a.substr(eq + 1));
        for (std::string v; std::getline(vs, v, ',');)
            f.Values.push_back(std::atof(v.c_str()));
        if (f.Name == "nearlow")
            s.Rule.Near.LowHz = f.Values[0];
        else if (f.Name == "split")
            s.Rule.Near.SplitHz = f.Values[0];
        else if (f.Name == "nearhigh")
            s.Rule.Near.HighHz = f.Values[0];
        else if (f.Name == "floor")
            s.Rule.NoiseFloorS = f.Values[0];
        else if (f.Name == "floordb")
            s.Rule.NoiseFloorDb = f.Values[0];
        else if (f.Name == "dialpair")
            s.Rule.DialPairDb = f.Values[0];
        else if (f.Name == "guardoff")
            s.Rule.GuardOffset = f.Values[0];
        else if (f.Name == "block")
            s.Block = int32_t(f.Values[0]);
        else if (f.Name == "hop")
            s.Hop = int32_t(f.Values[0]);
        else
            fields.push_back(f);
    }
    std::ifstream truth(dir + "/truth.csv");
    std::vector<TFile> files;
    std::string line;
    std::getline(truth, line);
    while (std::getline(truth, line)) {
        TFile f;
        std::stringstream ls(line);
        std::string file;
        std::getline(ls, f.Half, ',');
        std::getline(ls, f.Set, ',');
        std::getline(ls, file, ',');
        std::getline(ls, f.Digits, ',');
        f.Name = file.substr(0, file.size() - 4);
        std::vector<int16_t> x;
        if (!ReadWav(dir + "/" + file, x)) {
            std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
            return 1;
        }
        f.Series.RateHz = 8000;
        f.Series.Block = s.Block;
        f.Series.Hop = s.Hop;
        TWindower w(s.Block, s.Hop, 8000, ReplayFigures(s.Rule));
        w.FloorOnlyWhereRead(s.Rule);
        w.Push(x.data(), x.size(), f.Series.Windows);
        w.Finish(f.Series.Windows);
        f.Seconds = double(x.size()) / 8000;
        files.push_back(std::move(f));
    }
    for (const auto& l : lists) {
        std::ifstream in(l.first);
        for (std::string path; std::getline(in, path);) {
            if (path.empty()) continue;
            TFile f;
            f.Half = l.second;
            f.Set = "recorded";
            f.Name = path;
            std::vector<int16_t> x;
            if (!ReadWav(path, x)) {
                std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
                return 1;
            }
            f.Series = WindowsOf(x, s);
            f.Seconds = double(x.size()) / 8000;
            files.push_back(std::move(f));
        }
    }
    const std::vector<TSweepWindows> sweeps = scorecard ? ScorecardWindows(s) : std::vector<TSweepWindows>{};
    std::vector<size_t> at(fields.size(), 0);
    for (;;) {
        TDigitRule rule = s.Rule;
        std::string name;
        for (size_t i = 0; i < fields.size(); ++i) {
            const double v = fields[i].Values[at[i]];
            if (fields[i].Name == "k")
                rule.StartWindows = int32_t(v);
            else if (fields[i].Name == "m")
                rule.EndWindows = int32_t(v);
            else if (fields[i].Name == "streak")
                rule.StreakWindows = int32_t(v);
            else if (fields[i].Name == "spwin")
                rule.SteadyPairWindows = int32_t(v);
            else if (fields[i].Name == "spunkeptwin")
                rule.SteadyPairUnkeptWindows = int32_t(v);
            else if (fields[i].Name == "sponewin")
                rule.SteadyPairOneToneWindows = int32_t(v);
            else if (fields[i].Name == "spuntwistwin")
                rule.SteadyPairUntwistedWindows = int32_t(v);
            else if (fields[i].Name == "spkept")
                rule.SteadyPairKept = v != 0;
            else
                FieldOf(rule, fields[i].Name) = v;
            char t[64];
            std::snprintf(t, sizeof t, "%s=%g ", fields[i].Name.c_str(), v);
            name += t;
        }
        if (dump) {
            // Every window of every file, one CSV row each, for studying the figures elsewhere.
            std::printf(
                "half,set,file,window,digit,low_margin_db,high_margin_db,twist_db,low_level,high_level,"
                "low_guard_db,high_guard_db,low_near_share,high_near_share,notched_share,is_digit,"
                "goes_on,run,low_windowed,high_windowed,low_first,low_second,high_first,high_second,low_"
                "offset_hz,"
                "high_offset_hz,steady,low_tone,high_tone\n");
            // The scorecard's cases too, as half "scorecard" and the sweep for the set.
            for (TFile& f : ScorecardFiles(sweeps))
                files.push_back(std::move(f));
            for (const TFile& f : files) {
                // Each window's run under the rule: the run's first window, or -1.
                std::vector<long> run(f.Series.Windows.size(), -1);
                for (const TDigitRun& r : DigitRuns(f.Series, det, rule))
                    for (long w = r.FirstWindow; w < r.FirstWindow + r.Windows; ++w)
                        run[size_t(w)] = r.FirstWindow;
                for (size_t w = 0; w < f.Series.Windows.size(); ++w) {
                    const TDigitReading r = ReadDigit(f.Series.Windows[w], det, rule);
                    const int32_t* l = DetectorLevels(f.Series.Windows[w].Levels, det);
                    const TGuardLevels& g = f.Series.Windows[w].Guards;
                    std::printf("%s,%s,%s,%zu,%c,%.2f,%.2f,%.2f,%d,%d,%.2f,%.2f,%.3f,%.3f,%.3f,%d,%d,%ld,%."
                                "1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.2f,%.2f,%d,%.1f,%.1f\n",
                                f.Half.c_str(), f.Set.c_str(), f.Name.c_str(), w, r.Digit, r.LowMarginDb,
                                r.HighMarginDb, r.TwistDb, l[r.Low], l[r.High], r.LowGuardDb, r.HighGuardDb,
                                r.LowNearShare, r.HighNearShare, r.NotchedShare, r.IsDigit, r.GoesOn, run[w],
                                g.Windowed[r.Low], g.Windowed[r.High], g.FirstHalf[r.Low],
                                g.SecondHalf[r.Low], g.FirstHalf[r.High], g.SecondHalf[r.High], r.LowOffsetHz,
                                r.HighOffsetHz, r.Steady, r.LowTone, r.HighTone);
                }
            }
            return 0;
        }
        for (const TSweepWindows& sw : sweeps)
            for (size_t i = 0; i < sw.Cases.size(); ++i)
                if (sw.Cases[i].Name == windowsOf) {
                    TFile f;
                    f.Name = windowsOf;
                    f.Series = sw.Series[i];
                    std::printf("expected %s\n", sw.Cases[i].Expected.c_str());
                    files.push_back(f);
                }
        for (const TFile& f : files) {
            if (f.Name != windowsOf) continue;
            for (size_t w = 0; w < f.Series.Windows.size(); ++w) {
                const TDigitReading r = ReadDigit(f.Series.Windows[w], det, rule);
                std::printf(
                    "%4zu %c margins %5.1f %5.1f twist %5.1f share %.2f power %.2f guards %5.1f %5.1f "
                    "tes %.2f near %.2f %.2f notch %.2f lvl %d %d off %.2f %.2f %% -> %d %d %d\n",
                    w, r.Digit, r.LowMarginDb, r.HighMarginDb, r.TwistDb, r.Share, r.PowerShare, r.LowGuardDb,
                    r.HighGuardDb, r.ToneEnergyShare, r.LowNearShare, r.HighNearShare, r.NotchedShare,
                    DetectorLevels(f.Series.Windows[w].Levels, det)[r.Low],
                    DetectorLevels(f.Series.Windows[w].Levels, det)[r.High],
                    100 * r.LowOffsetHz / DtmfFreqs[r.Low], 100 * r.HighOffsetHz / DtmfFreqs[r.High],
                    r.IsDigit, r.GoesOn, r.Steady);
            }
            return 0;
        }
        if (!runsOf.empty()) {
            // Each run's windows, from the window before it to the one after: digit, each tone's
            // magnitude and offset from the window before, the near and notched shares.
            std::vector<TFile> all = ScorecardFiles(sweeps);
            for (const TFile& f : files)
                all.push_back(f);
            for (const TFile& f : all) {
                if (runsOf != "all" && ("," + runsOf + ",").find("," + f.Set + ",") == std::string::npos)
                    continue;
                for (const TDigitRun& r : DigitRuns(f.Series, det, rule)) {
                    std::printf("run %s %s %s %c %ld %ld %.4f\n", f.Half.c_str(), f.Set.c_str(),
                                f.Name.c_str(), r.Digit, r.FirstWindow, r.Windows, r.StartS);
                    for (long w = std::max(0L, r.FirstWindow - 1);
                         w <= r.FirstWindow + r.Windows && w < long(f.Series.Windows.size()); ++w) {
                        const TDigitReading x = ReadDigit(f.Series.Windows[size_t(w)], det, rule);
                        std::printf("w %ld %c %d %d %.1f %.1f %.2f %.2f %.3f %.3f %.3f %d %d harm %.1f tw "
                                    "%.1f mg %.1f %.1f\n",
                                    w, x.Digit, x.Low, x.High, x.LowTone, x.HighTone, x.LowOffsetHz,
                                    x.HighOffsetHz, x.LowNearShare, x.HighNearShare, x.NotchedShare,
                                    x.IsDigit, x.GoesOn, x.HarmonicDb, x.TwistDb, x.LowMarginDb,
                                    x.HighMarginDb);
                    }
                }
            }
            return 0;
        }
        // Per half: misses of requirements, false digits from speech, compared sets' reads.
        std::map<std::string, std::vector<std::string>> misses;
        std::map<std::string, long> speech, compareRight, compareSent;
        std::map<std::string, std::map<std::string, std::array<long, 3>>> cells; // half, set
        for (const TFile& f : files) {
            std::string got;
            for (const TDigitRun& r : DigitRuns(f.Series, det, rule))
                got += r.Digit;
            const long right = long(Lcs(f.Digits, got)), sent = long(f.Digits.size()),
                       extra = long(got.size()) - right;
            auto& c = cells[f.Half][f.Set];
            c[0] += right, c[1] += sent, c[2] += extra;
            const TMust m = Requirement(f);
            if (f.Set == "speech" || f.Set == "recorded") speech[f.Half] += extra;
            const bool echoLate = f.Name.find("echo150") != std::string::npos;
            if ((m == TMust::All && (right < sent || (extra > 0 && !echoLate))) ||
                (m == TMust::None && !got.empty() && f.Set != "speech"))
                misses[f.Half].push_back(f.Name + ":" + std::to_string(right) + "/" + std::to_string(sent) +
                                         "+" + std::to_string(extra));
            // The sets compared with other decoders, and the talk-down, per half.
            if (m == TMust::Compare || f.Set == "talkdown") {
                const std::string key = f.Set + (f.Half == "tune" ? " tune" : " held");
                compareRight[key] += right, compareSent[key] += sent;
            }
            if (detail && got != f.Digits && !(f.Set == "speech" && got.empty()))
                std::printf("  %s %s: %s\n", f.Half.c_str(), f.Name.c_str(), got.empty() ? "-" : got.c_str());
        }
        std::printf("%s|", name.c_str());
        for (const char* h : {"tune", "held"}) {
            std::printf(" %s: %zu missed, speech %ld |", h, misses[h].size(), speech[h]);
        }
        for (const auto& l : lists)
            std::printf(" %s %ld |", l.second.c_str(), speech[l.second]);
        for (const auto& c : compareRight)
            std::printf(" %s %ld/%ld", c.first.c_str(), c.second, compareSent[c.first]);
        std::printf("\n");
        if (scorecard) std::printf("%s", ScorecardText(sweeps, det, rule, scorecardAll, casesOf).c_str());
        if (detail) {
            for (const char* h : {"tune", "held"}) {
                for (const std::string& m : misses[h])
                    std::printf("    miss %s %s\n", h, m.c_str());
                for (const auto& c : cells[h])
                    std::printf("    %s %-22s %ld/%ld +%ld\n", h, c.first.c_str(), c.second[0], c.second[1],
                                c.second[2]);
            }
        }
        std::fflush(stdout);
        size_t i = 0;
        for (; i < fields.size(); ++i) {
            if (++at[i] < fields[i].Values.size()) break;
            at[i] = 0;
        }
        if (i == fields.size()) break;
    }
    return 0;
}
