// dtmfbench-conform: the standard DTMF receiver tests as a scorecard, for the bench's detectors or
// any decoder command.
#include "Decoder.h"
#include "Detector.h"
#include "Options.h"
#include "OutputFile.h"
#include "Plot.h"
#include "Report.h"
#include "Runner.h"
#include "TalkOff.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

int Fail(const std::string& Message) {
    std::fprintf(stderr, "dtmfbench-conform: %s\n", EscapeControls(Message).c_str());
    return 2;
}

void OnSignal(int Sig) {
    if (RunningGroup > 0) kill(-RunningGroup, SIGKILL);
    EndDescendants();
    RemoveSignalFiles();
    RemoveTempFiles();
    _exit(128 + Sig);
}

bool WriteStdout(const std::string& Text, std::string& Error) {
    const bool ok =
        std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size() && std::fflush(stdout) == 0;
    if (!ok) Error = std::string("cannot write standard output: ") + std::strerror(errno);
    return ok;
}

// The bench's detectors first, then the decoders, in the order given. False with Error for a
// setting or a command that cannot be used.
bool MakeSubjects(const TConformOptions& O, std::vector<std::unique_ptr<TSubject>>& Subjects,
                  std::string& Error) {
    if (!O.Detector.empty()) {
        const TLabSetting setting = ResolveSetting(O.Lab);
        Error = SettingError(setting);
        if (!Error.empty()) return false;
        for (TDetector d : {TDetector::SinSos, TDetector::Goertzel})
            if (O.Detector == "both" || O.Detector == DetectorName(d))
                Subjects.push_back(
                    std::make_unique<TDetectorSubject>(d, setting, SettingName(O.Lab, setting)));
    }
    for (const std::string& decoder : O.Decoders) {
        std::vector<std::string> words;
        if (!SplitCommand(decoder, words, Error)) return false;
        Subjects.push_back(std::make_unique<TDecoderSubject>(decoder, words, O.TimeoutS));
    }
    return true;
}

// What every subject's run shares: the plan, the sweeps and the talk-off audio.
bool RunOptions(const TConformOptions& O, TRunOptions& Run, std::string& Error) {
    Run.Plan = O.Short ? ShortPlan() : FullPlan();
    Run.Sweeps = O.Sweeps;
    Run.Progress = isatty(STDERR_FILENO) != 0;
    if (!std::any_of(O.Sweeps.begin(), O.Sweeps.end(), UsesSpeech)) return true;
    if (O.TalkOffFiles.empty()) {
        Run.TalkOff = TalkOffSpeech(O.Short, Run.Progress, Run.TalkOffMissing);
        return true;
    }
    return TalkOffFromFiles(O.TalkOffFiles, Run.TalkOff, Error);
}

// Each subject's scorecard, in the subjects' order. The decoders run first (they come after the
// detectors in the list), so that one that cannot be started stops the run before the detectors
// have taken their time.
bool RunAll(const std::vector<std::unique_ptr<TSubject>>& Subjects, size_t Decoders, const TRunOptions& Run,
            std::vector<std::vector<TSweepResult>>& Results, std::string& Error) {
    Results.assign(Subjects.size(), {});
    for (size_t k = 0; k < Subjects.size(); ++k) {
        const size_t s = (k + Subjects.size() - Decoders) % Subjects.size();
        if (!RunScorecard(*Subjects[s], Run, Results[s], Error)) return false;
    }
    return true;
}

// The table or CSV on standard output, and the JSON and the picture when asked for.
bool Print(const TConformOptions& O, const std::vector<std::string>& Names,
           std::vector<std::vector<TSweepResult>>& Results, TScorecardPlot& Plot, std::string& Error) {
    std::vector<std::vector<TVerdict>> cards(Results.size());
    std::vector<TPlotSubject> shown;
    for (size_t s = 0; s < Results.size(); ++s) {
        shown.push_back({Names[s], {}});
        for (TSweepResult& r : Results[s]) {
            cards[s].insert(cards[s].end(), r.Verdicts.begin(), r.Verdicts.end());
            shown.back().Sweeps.push_back({r.Sweep, std::move(r.Responses)});
        }
    }
    if (!O.JsonPath.empty() && !WriteOutputFile(O.JsonPath, ScorecardJsons(Names, cards), Error))
        return false;
    if (!O.PlotPath.empty() && !Plot.Write(shown, Error)) return false;
    return WriteStdout(O.Csv ? ScorecardCsv(Names, cards) : ScorecardTables(Names, cards), Error);
}

} // namespace

int main(int Argc, char** Argv) {
    // From the first moment: an interrupt ends what was started and leaves no file behind, and
    // whatever a decoder leaves running, in its own session or not, ends up a child of this process.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    BecomeSubreaper();

    // Parse and check.
    TConformOptions options;
    std::string error;
    switch (ParseOptions(Argc, Argv, options, error)) {
    case TParsed::Help:
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    case TParsed::Error:
        return Fail(error);
    case TParsed::Run:
        break;
    }
    if (!CheckOptions(options, error)) return Fail(error);
    std::vector<std::unique_ptr<TSubject>> subjects;
    if (!MakeSubjects(options, subjects, error)) return Fail(error);
    // The outputs are checked before the run, so that a path that cannot take them fails at once;
    // they are written only when the run has succeeded.
    if (!options.JsonPath.empty() && !CheckOutputPath(options.JsonPath, error))
        return Fail("cannot write " + error);
    TScorecardPlot plot;
    if (!options.PlotPath.empty() && !plot.Open(options.PlotPath, error)) return Fail(error);

    // Run and print.
    TRunOptions run;
    if (!RunOptions(options, run, error)) return Fail(error);
    std::vector<std::vector<TSweepResult>> results;
    if (!RunAll(subjects, options.Decoders.size(), run, results, error)) return Fail(error);
    std::vector<std::string> names;
    for (const auto& subject : subjects)
        names.push_back(subject->Name());
    if (!Print(options, names, results, plot, error)) return Fail(error);
    return 0;
}
