#include "Runner.h"

#include "Signals.h"

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The folder and the one file in it that exist while a subject reads a WAV file, kept in fixed
// storage so that a signal handler can remove them.
char SignalDir[4096];
char SignalFile[4096];

bool OpenSignalDir(std::string& Error) {
    const char* tmp = std::getenv("TMPDIR");
    std::snprintf(SignalDir, sizeof SignalDir, "%s/dtmfbench-conform-XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (mkdtemp(SignalDir) == nullptr) {
        Error = std::string("cannot make a folder for the signal files: ") + std::strerror(errno);
        SignalDir[0] = '\0';
        return false;
    }
    return true;
}

class TProgress {
public:
    // Who is tested, without the setting's details: "sinsos at --receiver".
    TProgress(bool On, const std::string& Subject)
        : FOn(On), FSubject(Subject.substr(0, Subject.find(" ("))) {}
    ~TProgress() {
        if (FOn && FShown) std::fputs("\r\033[K", stderr);
    }
    void Show(const char* Sweep, size_t Done, size_t Total) {
        if (!FOn) return;
        const auto now = std::chrono::steady_clock::now();
        if (FShown && Done != 0 && now - FLast < std::chrono::milliseconds(100)) return;
        FLast = now;
        FShown = true;
        std::fprintf(stderr, "\r\033[Kdtmfbench-conform: %s: %s %zu/%zu", FSubject.c_str(), Sweep, Done,
                     Total);
        std::fflush(stderr);
    }

private:
    bool FOn, FShown = false;
    std::string FSubject;
    std::chrono::steady_clock::time_point FLast{};
};

// The level sweeps' reads, for the dynamic range over both; empty where the subject did not read
// every case of the sweep.
struct TLevelSweeps {
    std::vector<TLevelRead> Level, Reject;
    bool LevelRead = false, RejectRead = false;

    void Keep(TSweep S, const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes) {
        if (S != TSweep::Level && S != TSweep::LevelReject) return;
        bool all = true;
        for (const TOutcome& o : Outcomes)
            all = all && o.Status == TReadStatus::Read;
        (S == TSweep::Level ? Level : Reject) = LevelReads(Cases, Outcomes);
        (S == TSweep::Level ? LevelRead : RejectRead) = all;
    }
    // The dynamic range is the span over both level sweeps when both ran: the level sweep's top and
    // the level-reject sweep's bottom. A sweep in which the subject failed keeps its own verdict.
    void Join(std::vector<TSweepResult>& Results) const {
        TSweepResult *level = nullptr, *reject = nullptr;
        for (TSweepResult& r : Results) {
            if (r.Sweep == TSweep::Level) level = &r;
            if (r.Sweep == TSweep::LevelReject) reject = &r;
        }
        if (level == nullptr || reject == nullptr || !LevelRead || !RejectRead) return;
        std::vector<TLevelRead> both = Level;
        both.insert(both.end(), Reject.begin(), Reject.end());
        for (TVerdict& v : reject->Verdicts)
            if (v.Test == "dynamic-range") v = JudgeDynamicRange(both);
    }
};

// Lets the subject read Cases in turn, up to the first it fails on (the rest stay Skipped). False
// with Error when the subject could not be started at all (AnyStarted: it was, on an earlier case)
// or a signal file could not be written.
bool ReadCases(TSubject& Subject, TSweep S, const std::vector<TCase>& Cases, std::vector<TOutcome>& Outcomes,
               TProgress& Progress, bool& AnyStarted, std::string& Error) {
    for (size_t i = 0; i < Cases.size(); ++i) {
        Progress.Show(SweepName(S), i, Cases.size());
        const TCase& c = Cases[i];
        std::string path;
        if (Subject.NeedsWav()) {
            path = std::string(SignalDir) + "/" + c.Name + ".wav";
            std::snprintf(SignalFile, sizeof SignalFile, "%s", path.c_str());
            if (!WriteWav(path, c.Samples, Error)) return false;
        }
        const TOutcome& o = Outcomes[i] = Subject.Read(c, path);
        if (!path.empty()) unlink(path.c_str());
        SignalFile[0] = '\0';
        if (o.Status == TReadStatus::NotStarted && !AnyStarted) {
            Error = o.Error;
            return false;
        }
        AnyStarted = true;
        // The sweep has failed; its other signals would only take time (a hanging decoder's
        // time limit, once per signal).
        if (o.Status != TReadStatus::Read) break;
    }
    return true;
}

} // namespace

bool WriteWav(const std::string& Path, const std::vector<int16_t>& Samples, std::string& Error) {
    SF_INFO info{};
    info.samplerate = int(SignalRateHz);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(Path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) {
        Error = "cannot write '" + Path + "': " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t n = sf_write_short(f, Samples.data(), sf_count_t(Samples.size()));
    const bool ok = n == sf_count_t(Samples.size()) && sf_close(f) == 0;
    if (!ok) Error = "cannot write '" + Path + "'";
    return ok;
}

void RemoveSignalFiles() {
    if (SignalFile[0]) unlink(SignalFile);
    if (SignalDir[0]) rmdir(SignalDir);
}

bool RunScorecard(TSubject& Subject, const TRunOptions& Options, std::vector<TSweepResult>& Results,
                  std::string& Error) {
    if (Subject.NeedsWav() && !OpenSignalDir(Error)) return false;
    TProgress progress(Options.Progress, Subject.Name());
    TLevelSweeps levels;
    bool anyStarted = false, ok = true;
    for (TSweep s : Options.Sweeps) {
        std::vector<TCase> made;
        if (s == TSweep::TalkDown)
            made = TalkDownCases(Options.Plan, Options.TalkOff);
        else if (s != TSweep::TalkOff)
            made = MakeCases(s, Options.Plan);
        const std::vector<TCase>& cases = s == TSweep::TalkOff ? Options.TalkOff : made;
        std::vector<TOutcome> outcomes(cases.size());
        ok = ReadCases(Subject, s, cases, outcomes, progress, anyStarted, Error);
        if (!ok) break;
        TSweepResult r{s, Judge(s, cases, outcomes), Responses(s, cases, outcomes)};
        if (UsesSpeech(s) && cases.empty())
            for (TVerdict& v : r.Verdicts)
                v.Measured = "not run: " + Options.TalkOffMissing;
        levels.Keep(s, cases, outcomes);
        Results.push_back(std::move(r));
    }
    levels.Join(Results);
    RemoveSignalFiles();
    SignalDir[0] = '\0';
    return ok;
}
