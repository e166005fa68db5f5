// dtmfbench-conform: the standard DTMF receiver tests as a scorecard, for the bench's detectors or
// any decoder command.
#include "Decoder.h"
#include "Detector.h"
#include "Plot.h"
#include "Report.h"
#include "Runner.h"
#include "TalkOff.h"

#include <algorithm>
#include <memory>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const Usage =
    "usage: dtmfbench-conform --detector sinsos|goertzel|both [--receiver] [--rate HZ] [--block N]\n"
    "                         [--hop N] [options]\n"
    "       dtmfbench-conform --decoder 'COMMAND' [--timeout S] [options]\n"
    "\n"
    "Makes the standard DTMF receiver test signals (8000 Hz, 16-bit mono), lets a subject read\n"
    "the digits in each, and prints for every requirement what it measured and whether that\n"
    "passes. Levels are per tone in dBm0; 0 dBm0 is 3.14 dB below a full-scale sine (G.711).\n"
    "Two tones above about -3 dBm0 each overload 16 bits; such signals are saturated, as a\n"
    "telephone channel would clip them.\n"
    "\n"
    "Subject:\n"
    "  --detector D         the bench's detectors and decision rule (the same as dtmfbench-analyse\n"
    "                       --digits): sinsos (the correlation), goertzel (the Goertzel-style\n"
    "                       detector) or both, each on its own scorecard. The signals are made at\n"
    "                       8000 Hz and converted to the setting's rate:\n";
// After the lab's options.
const char* const UsageRest =
    "  --decoder 'COMMAND'  run COMMAND once per signal with the signal's WAV file appended as\n"
    "                       its last argument. The command is split into words as a shell would\n"
    "                       (quotes and backslashes), but nothing is expanded and no shell runs\n"
    "                       unless the command starts one. The DTMF characters (0-9, A-D, *, #) it\n"
    "                       prints on standard output, in order, are its digits; all else is\n"
    "                       ignored. A non-zero exit, a signal or the time limit fails the test.\n"
    "  --timeout S          the time limit per signal, in seconds (default 10)\n"
    "\n"
    "Tests (requirements: the commonly used AT&T / ITU-T Q.24 receiver limits):\n"
    "  decode        the 16 keys x 10, -4 dBm0, 50 ms on, 50 ms off: each read once, right\n"
    "  frequency     each tone offset in 0.1 % steps to +-6 %, keys at -4 dBm0, 50/50 ms:\n"
    "                accepted within +-1.5 % (frequency-accept), rejected beyond +-3.5 %\n"
    "                (frequency-reject)\n"
    "  twist         one group at -3 dBm0, the other stepped down 1 dB at a time: accepted from\n"
    "                the high group 8 dB below to 4 dB above the low one\n"
    "  level         both tones from +3 to -50 dBm0: accepted from 0 to -25 dBm0\n"
    "  duration      tones of 10 to 60 ms: accepted from 40 ms, rejected up to 23 ms\n"
    "  pause         two 50 ms tones 10 to 60 ms apart: two digits from 40 ms\n"
    "  interruption  two 60 ms halves of a tone 1 to 20 ms apart: one digit up to 10 ms\n"
    "  noise         7 x the 16 keys at -4 dBm0 with white noise, SNR per tone from 30 to -10 dB:\n"
    "                every digit read at 15 dB\n"
    "  talk-off      speech and music from --talk-off files, else speech made with espeak-ng:\n"
    "                no digit taken (digits per hour)\n"
    "  --tests LIST  run only these (comma-separated names as above; default all)\n"
    "  --talk-off FILE...  the talk-off audio (any format libsndfile reads, channel 1)\n"
    "  --short       coarser steps and fewer digits per step (for quick checks)\n"
    "\n"
    "Output:\n"
    "  the table on standard output, last line the count of passes; a progress line on a\n"
    "  terminal's standard error while it runs (the full run takes a minute or more)\n"
    "  --csv         print CSV (test,requirement,measured,pass) instead of the table; with both\n"
    "                detectors a subject column comes first\n"
    "  --json FILE   also write {\"subject\": ..., \"tests\": [{\"test\", \"requirement\",\n"
    "                \"measured\", \"pass\"}, ...]} to FILE (with both detectors, a list of two)\n"
    "  --plot PNG    draw per test the response against the swept quantity, with the\n"
    "                requirement's limits (both detectors in one picture)\n"
    "  --help        show this text\n"
    "\n"
    "Exit status: 0 when it ran (whatever passed), 2 on a bad option, an output that cannot be\n"
    "written, or a decoder that cannot be started at all.\n";

int Fail(const std::string& Message) {
    std::fprintf(stderr, "dtmfbench-conform: %s\n", Message.c_str());
    return 2;
}

void OnSignal(int Sig) {
    if (RunningGroup > 0) kill(-RunningGroup, SIGKILL);
    RemoveSignalFiles();
    _exit(128 + Sig);
}

bool ParseSweeps(const std::string& List, std::vector<TSweep>& Sweeps, std::string& Error) {
    Sweeps.clear();
    size_t i = 0;
    while (i <= List.size()) {
        const size_t end = std::min(List.find(',', i), List.size());
        std::string name = List.substr(i, end - i);
        if (name == "frequency-accept" || name == "frequency-reject") name = "frequency";
        bool found = false;
        for (TSweep s : AllSweeps)
            if (name == SweepName(s)) {
                found = true;
                bool have = false;
                for (TSweep t : Sweeps)
                    have = have || t == s;
                if (!have) Sweeps.push_back(s);
            }
        if (!found) return Error = "unknown test '" + name + "' in --tests", false;
        i = end + 1;
    }
    return true;
}

bool WriteFile(const std::string& Path, const std::string& Text, std::string& Error) {
    std::FILE* f = std::fopen(Path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(Text.data(), 1, Text.size(), f) == Text.size();
    if (f != nullptr) ok = std::fclose(f) == 0 && ok;
    if (!ok) Error = "cannot write '" + Path + "': " + std::strerror(errno);
    return ok;
}

} // namespace

int main(int Argc, char** Argv) {
    std::string decoder, detector, jsonPath, plotPath, error;
    bool hasDecoder = false, csv = false, shortPlan = false;
    double timeoutS = 10;
    TLabOptions lab;
    std::vector<TSweep> sweeps(std::begin(AllSweeps), std::end(AllSweeps));
    std::vector<std::string> talkOffFiles;
    for (int i = 1; i < Argc; ++i) {
        const std::string a = Argv[i];
        auto value = [&](const char*& V) {
            if (i + 1 >= Argc) return false;
            V = Argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (ParseLabOption(i, Argc, Argv, lab, error)) {
            if (!error.empty()) return Fail(error);
        } else if (a == "--help" || a == "-h") {
            std::fputs(Usage, stdout);
            std::fputs(LabOptionsHelp, stdout);
            std::fputs(UsageRest, stdout);
            return 0;
        } else if (a == "--decoder") {
            if (!value(v)) return Fail("--decoder needs a command");
            decoder = v;
            hasDecoder = true;
        } else if (a == "--detector") {
            if (!value(v)) return Fail("--detector needs sinsos, goertzel or both");
            detector = v;
            if (detector != "sinsos" && detector != "goertzel" && detector != "both")
                return Fail("--detector takes sinsos, goertzel or both, not '" + detector + "'");
        } else if (a == "--timeout") {
            char* end = nullptr;
            if (!value(v)) return Fail("--timeout needs a number of seconds");
            timeoutS = std::strtod(v, &end);
            if (*v == '\0' || *end != '\0' || !(timeoutS > 0 && timeoutS <= 86400))
                return Fail(std::string("bad --timeout '") + v + "': seconds above 0, at most 86400");
        } else if (a == "--tests") {
            if (!value(v)) return Fail("--tests needs a list of tests");
            if (!ParseSweeps(v, sweeps, error)) return Fail(error);
        } else if (a == "--talk-off") {
            while (i + 1 < Argc && std::strncmp(Argv[i + 1], "--", 2) != 0)
                talkOffFiles.push_back(Argv[++i]);
            if (talkOffFiles.empty()) return Fail("--talk-off needs at least one file");
        } else if (a == "--json") {
            if (!value(v)) return Fail("--json needs a file");
            jsonPath = v;
        } else if (a == "--plot") {
            if (!value(v)) return Fail("--plot needs a file");
            plotPath = v;
        } else if (a == "--csv") {
            csv = true;
        } else if (a == "--short") {
            shortPlan = true;
        } else {
            return Fail("unknown option '" + a + "' (see --help)");
        }
    }
    if (hasDecoder == !detector.empty())
        return Fail("give one subject: --decoder 'COMMAND' or --detector D (see --help)");
    const bool labOptions = lab.Receiver || lab.HasRate || lab.HasBlock || lab.HasHop;
    if (hasDecoder && labOptions) return Fail("--receiver, --rate, --block and --hop go with --detector");
    if (!hasDecoder && timeoutS != 10) return Fail("--timeout goes with --decoder");

    std::vector<std::unique_ptr<TSubject>> subjects;
    if (hasDecoder) {
        std::vector<std::string> words;
        if (!SplitCommand(decoder, words, error)) return Fail(error);
        subjects.push_back(std::make_unique<TDecoderSubject>(decoder, words, timeoutS));
    } else {
        const TLabSetting setting = ResolveSetting(lab);
        error = SettingError(setting);
        if (!error.empty()) return Fail(error);
        for (TDetector d : {TDetector::SinSos, TDetector::Goertzel})
            if (detector == "both" || detector == DetectorName(d))
                subjects.push_back(std::make_unique<TDetectorSubject>(d, setting, SettingName(lab, setting)));
    }

    TRunOptions options;
    options.Plan = shortPlan ? ShortPlan() : FullPlan();
    options.Sweeps = sweeps;
    options.Progress = isatty(STDERR_FILENO) != 0;
    // The outputs are opened before the run, so that a path that cannot be written fails at once.
    if (!jsonPath.empty() && !WriteFile(jsonPath, "", error)) return Fail(error);
    TScorecardPlot plot;
    if (!plotPath.empty() && !plot.Open(plotPath, error)) {
        if (!jsonPath.empty()) std::remove(jsonPath.c_str());
        return Fail(error);
    }

    if (std::find(sweeps.begin(), sweeps.end(), TSweep::TalkOff) != sweeps.end()) {
        if (!talkOffFiles.empty()) {
            if (!TalkOffFromFiles(talkOffFiles, options.TalkOff, error)) {
                if (!jsonPath.empty()) std::remove(jsonPath.c_str());
                return Fail(error);
            }
        } else {
            options.TalkOff = TalkOffSpeech(shortPlan, options.TalkOffMissing);
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    std::vector<std::vector<TSweepResult>> results(subjects.size());
    std::vector<std::vector<TVerdict>> cards(subjects.size());
    std::vector<std::string> names;
    for (size_t s = 0; s < subjects.size(); ++s) {
        names.push_back(subjects[s]->Name());
        if (!RunScorecard(*subjects[s], options, results[s], error)) {
            if (!jsonPath.empty()) std::remove(jsonPath.c_str());
            return Fail(error);
        }
        for (const TSweepResult& r : results[s])
            cards[s].insert(cards[s].end(), r.Verdicts.begin(), r.Verdicts.end());
    }
    if (!jsonPath.empty()) {
        std::string json;
        for (size_t s = 0; s < subjects.size(); ++s)
            json += (s ? ",\n" : "") + ScorecardJson(names[s], cards[s]);
        if (subjects.size() > 1) json = "[\n" + json + "]\n";
        if (!WriteFile(jsonPath, json, error)) return Fail(error);
    }
    if (!plotPath.empty()) {
        std::vector<TPlotSubject> shown;
        for (size_t s = 0; s < subjects.size(); ++s)
            shown.push_back({names[s], &results[s]});
        if (!plot.Write(shown, error)) return Fail(error);
    }
    std::string text = csv ? ScorecardCsv(names, cards) : "";
    for (size_t s = 0; !csv && s < subjects.size(); ++s)
        text += (s ? "\n" : "") + ScorecardTable(names[s], cards[s]);
    std::fputs(text.c_str(), stdout);
    return 0;
}
