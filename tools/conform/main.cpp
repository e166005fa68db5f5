// dtmfbench-conform: the standard DTMF receiver tests as a scorecard, for the bench's detectors or
// any decoder command.
#include "Decoder.h"
#include "Detector.h"
#include "OutputFile.h"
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
    "       dtmfbench-conform --decoder 'COMMAND' [--decoder 'COMMAND' ...] [--timeout S] [options]\n"
    "       (--detector and --decoder together: every subject in one run, side by side)\n"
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
    "                       Give it again for more decoders. Whatever the command leaves running\n"
    "                       when a signal's run ends is killed, its own sessions included.\n"
    "  --timeout S          the time limit per signal, in seconds (default 10)\n"
    "\n"
    "Tests (requirements, and where each limit comes from):\n"
    "  decode        the 16 keys x 10, -4 dBm0, 50 ms on, 50 ms off: each read once, right\n"
    "                (AT&T / ITU-T Q.24 cadence)\n"
    "  frequency     each tone offset in 0.1 % steps to +-6 %, keys at -4 dBm0, 50/50 ms:\n"
    "                accepted within +-1.5 % (frequency-accept), rejected beyond +-3.5 %\n"
    "                (frequency-reject) (Q.24; ETSI ES 201 235-3 at each end of a tone)\n"
    "  frequency-both  both tones off together, the same way and opposite ways: the same\n"
    "                limits (Q.24, ES 201 235-3)\n"
    "  twist         one group at -3 dBm0, the other stepped down 1 dB at a time: accepted from\n"
    "                the high group 8 dB below to 4 dB above the low one (Q.24, AT&T)\n"
    "  level         both tones from +3 to -50 dBm0: accepted from 0 to -25 dBm0 (Q.24, AT&T)\n"
    "  level-reject  both tones from -25 to -70 dBm0: nothing read at -55 dBm0 and below\n"
    "                (Q.24, AT&T column); dynamic-range: the widest span read right (with the\n"
    "                level test's signals when both run) at least 35 dB (MT8870-class data sheets)\n"
    "  duration      tones of 10 to 60 ms: accepted from 40 ms, rejected up to 23 ms (Q.24, AT&T)\n"
    "  pause         two 50 ms tones 10 to 60 ms apart: two digits from 40 ms (Q.24, AT&T)\n"
    "  interruption  two 60 ms halves of a tone 1 to 20 ms apart: one digit up to 10 ms (Q.24)\n"
    "  cycle         strings with repeated keys (1111, 5555), tone and pause each 50 down to\n"
    "                35 ms: every digit of a 93 ms cycle (40 ms tone, 53 ms pause) read (Q.24,\n"
    "                AT&T column); the shortest cycle read right\n"
    "  noise         7 x the 16 keys at -4 dBm0 with white noise, SNR per tone from 30 to -10 dB:\n"
    "                every digit read at 15 dB (the common receiver figure)\n"
    "  dial-tone     the 16 keys at -10 dBm0 under a continuous 350+440 Hz or 425 Hz dial tone,\n"
    "                20 dB below to 25 dB above each tone: every digit read up to +10 dB (Mitel\n"
    "                tape and spandsp's receiver tests; the data sheets give about 22 dB)\n"
    "  third-tone    the keys at -10 dBm0 with a third sine of 300 to 3400 Hz (not within 5 %\n"
    "                of a DTMF frequency): every digit read with it 16 dB below each tone\n"
    "                (MT8870-class data sheets)\n"
    "  codec         the decode test through G.711 u-law and A-law, G.726 32 kbit/s, GSM 06.10,\n"
    "                IMA ADPCM, AMR-NB 12.2 and 4.75 kbit/s: every digit read after G.711, G.726\n"
    "                and GSM 06.10, the codecs that keep a tone's shape (real calls)\n"
    "  echo          the decode test with itself 20 ms later at -12 dB, or 150 ms later at -6 dB:\n"
    "                every digit read once; an echo apart from its tone may be read too\n"
    "  talk-down     the 16 keys x 4 at -10 dBm0 over the talk-off speech at -15 dBm0 (active\n"
    "                level): every digit read (the Mitel tape's talk-down idea)\n"
    "  timing        the decode test: each burst's start and end within 10 ms (the bench's\n"
    "                detectors only: a decoder prints no times)\n"
    "  talk-off      speech and music from --talk-off files, else speech made with espeak-ng\n"
    "                and festival (about 25 minutes, 10 languages; kept in the build folder's\n"
    "                speech cache): no digit taken (digits per hour)\n"
    "  --tests LIST  run only these (comma-separated names as above; default all)\n"
    "  --talk-off FILE...  the talk-off audio (any format libsndfile reads, channel 1)\n"
    "  --short       coarser steps and fewer digits per step (for quick checks)\n"
    "\n"
    "Output:\n"
    "  the table on standard output, last line the count of passes; a progress line on a\n"
    "  terminal's standard error while it runs (the full run takes a minute or more)\n"
    "  with several subjects, one table with a column per subject\n"
    "  --csv         print CSV (test,requirement,measured,pass) instead of the table; with several\n"
    "                subjects a subject column comes first\n"
    "  --json FILE   also write {\"subject\": ..., \"tests\": [{\"test\", \"requirement\",\n"
    "                \"measured\", \"pass\"}, ...]} to FILE (with several subjects, a list)\n"
    "  --plot PNG    draw per test the response against the swept quantity, with the\n"
    "                requirement's limits (a curve per subject)\n"
    "  FILE and PNG are written whole at the end (a temporary file beside them, renamed over\n"
    "  them) and never touched by a run that fails; one that is not a regular file (a device,\n"
    "  a FIFO, a folder) is refused before the run.\n"
    "  --help        show this text\n"
    "\n"
    "Exit status: 0 when it ran (whatever passed), 2 on a bad option, an output that cannot be\n"
    "written (standard output included), or a decoder that cannot be started at all; 128 + N\n"
    "when signal N ended it (no file is left behind then). Temporary files go under TMPDIR.\n";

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

bool ParseSweeps(const std::string& List, std::vector<TSweep>& Sweeps, std::string& Error) {
    Sweeps.clear();
    size_t i = 0;
    while (i <= List.size()) {
        const size_t end = std::min(List.find(',', i), List.size());
        std::string name = List.substr(i, end - i);
        if (name == "frequency-accept" || name == "frequency-reject") name = "frequency";
        if (name == "dynamic-range") name = "level-reject";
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

bool WriteStdout(const std::string& Text, std::string& Error) {
    const bool ok =
        std::fwrite(Text.data(), 1, Text.size(), stdout) == Text.size() && std::fflush(stdout) == 0;
    if (!ok) Error = std::string("cannot write standard output: ") + std::strerror(errno);
    return ok;
}

} // namespace

int main(int Argc, char** Argv) {
    // From the first moment: an interrupt ends what was started and leaves no file behind, and
    // whatever a decoder leaves running, in its own session or not, ends up a child of this process.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGHUP, OnSignal);
    BecomeSubreaper();
    std::string detector, jsonPath, plotPath, error;
    std::vector<std::string> decoders;
    bool csv = false, shortPlan = false;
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
            decoders.push_back(v);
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
    if (decoders.empty() && detector.empty())
        return Fail("give a subject: --decoder 'COMMAND' or --detector D (see --help)");
    const bool labOptions = lab.Receiver || lab.HasRate || lab.HasBlock || lab.HasHop;
    if (detector.empty() && labOptions)
        return Fail("--receiver, --rate, --block and --hop go with --detector");
    if (decoders.empty() && timeoutS != 10) return Fail("--timeout goes with --decoder");

    std::vector<std::unique_ptr<TSubject>> subjects;
    if (!detector.empty()) {
        const TLabSetting setting = ResolveSetting(lab);
        error = SettingError(setting);
        if (!error.empty()) return Fail(error);
        for (TDetector d : {TDetector::SinSos, TDetector::Goertzel})
            if (detector == "both" || detector == DetectorName(d))
                subjects.push_back(std::make_unique<TDetectorSubject>(d, setting, SettingName(lab, setting)));
    }
    for (const std::string& decoder : decoders) {
        std::vector<std::string> words;
        if (!SplitCommand(decoder, words, error)) return Fail(error);
        subjects.push_back(std::make_unique<TDecoderSubject>(decoder, words, timeoutS));
    }

    TRunOptions options;
    options.Plan = shortPlan ? ShortPlan() : FullPlan();
    options.Sweeps = sweeps;
    options.Progress = isatty(STDERR_FILENO) != 0;
    // The outputs are checked before the run, so that a path that cannot take them fails at once;
    // they are written only when the run has succeeded.
    if (!jsonPath.empty() && !CheckOutputPath(jsonPath, error)) return Fail("cannot write " + error);
    TScorecardPlot plot;
    if (!plotPath.empty() && !plot.Open(plotPath, error)) return Fail(error);

    const bool speech = std::any_of(sweeps.begin(), sweeps.end(), UsesSpeech);
    if (speech) {
        if (!talkOffFiles.empty()) {
            if (!TalkOffFromFiles(talkOffFiles, options.TalkOff, error)) return Fail(error);
        } else {
            options.TalkOff = TalkOffSpeech(shortPlan, options.Progress, options.TalkOffMissing);
        }
    }
    std::vector<std::vector<TSweepResult>> results(subjects.size());
    std::vector<std::vector<TVerdict>> cards(subjects.size());
    std::vector<std::string> names;
    for (const auto& subject : subjects)
        names.push_back(subject->Name());
    // The decoders first (they come after the detectors in the list), so that one that cannot be
    // started stops the run before the detectors have taken their time.
    for (size_t k = 0; k < subjects.size(); ++k) {
        const size_t s = (k + subjects.size() - decoders.size()) % subjects.size();
        if (!RunScorecard(*subjects[s], options, results[s], error)) return Fail(error);
        for (const TSweepResult& r : results[s])
            cards[s].insert(cards[s].end(), r.Verdicts.begin(), r.Verdicts.end());
    }
    if (!jsonPath.empty() && !WriteOutputFile(jsonPath, ScorecardJsons(names, cards), error))
        return Fail(error);
    if (!plotPath.empty()) {
        std::vector<TPlotSubject> shown;
        for (size_t s = 0; s < subjects.size(); ++s)
            shown.push_back({names[s], &results[s]});
        if (!plot.Write(shown, error)) return Fail(error);
    }
    const std::string text = csv ? ScorecardCsv(names, cards) : ScorecardTables(names, cards);
    if (!WriteStdout(text, error)) return Fail(error);
    return 0;
}
