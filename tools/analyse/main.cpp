// dtmfbench-analyse: prints, for every window of a recording, what the bench shows, at the bench's
// setting or at any block length, hop and rate.
#include "AudioReader.h"
#include "Lab.h"
#include "Plot.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* const UsageHead =
    "usage: dtmfbench-analyse [options] FILE...\n"
    "\n"
    "Reads each FILE (any format libsndfile reads) as 16-bit samples and, by default, converts it\n"
    "to 48000 Hz if needed, cuts it into capture buffers of 8192 samples as the bench does and\n"
    "prints one CSV row per buffer: the peak and the levels of both detectors for the eight DTMF\n"
    "frequencies. With more than one FILE\n"
    "a 'file' column comes first, and each file's rows are those of a run on it alone; a file that\n"
    "cannot be read gets one line on stderr and no rows, the others go on, and the exit status is 2.\n"
    "\n"
    "  --channel N       analyse channel N (1 = the first, the default)\n"
    "  --digits          print instead the DTMF digits each detector sees, one CSV row per run\n"
    "                    of windows with the same digit (and a summary when printing to a terminal)\n"
    "  --digits=buffers  the same, one CSV row per window and detector, with the figures the\n"
    "                    decision rule uses (at settings other than the bench's also the power\n"
    "                    share, each tone over its guard frequencies and the tones' energy share)\n"
    "  --plot PNG        draw the levels of both detectors over time into the picture PNG (one\n"
    "                    FILE only); without --digits nothing is printed\n"
    "  -j N, --jobs N    read N files at once (default: the number of processors); the output\n"
    "                    is the same, in the files' order, and at most N files are held\n"
    "  --plot DIR/       one picture per FILE into the folder DIR: DIR/NAME.png, NAME being the\n"
    "                    file's name (call.wav gives DIR/call.wav.png)\n";

const char* const UsageTail =
    "  --help            show this text\n"
    "\n"
    "Settings. Each window starts --hop samples after the one before; the detectors read its first\n"
    "--block samples at --rate, and its peak is over the --hop samples up to the next window. With\n"
    "the bench's setting (48000 Hz, block 8191, hop 8192) the rows are the bench's buffers, as\n"
    "'buffer'; with any other, each row is a 'window' with its start time in seconds (start_s).\n"
    "\n"
    "  A telephone recording at its own 8 kHz, 18 ms windows every 9 ms:\n"
    "      dtmfbench-analyse --rate file --block 144 --hop 72 call.wav\n"
    "  A string of 50 ms digits, decoded as a telephone receiver would:\n"
    "      dtmfbench-analyse --digits --receiver digits.wav\n";

int Fail(const std::string& Message) {
    ReportLine("dtmfbench-analyse: " + Message);
    return 2;
}

bool ParseChannel(const char* Text, int& Channel) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(Text, &end, 10);
    if (*Text == '\0' || *end != '\0' || errno != 0 || v < 1 || v > 1024) return false;
    Channel = int(v);
    return true;
}

bool ParseJobs(const char* Text, int& Jobs) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(Text, &end, 10);
    if (*Text == '\0' || *end != '\0' || errno != 0 || v < 1 || v > 256) return false;
    Jobs = int(v);
    return true;
}

// Whether Arg is option Name, given as "--name value" or "--name=value"; Value stays null when the
// value is missing.
bool OptionValue(const std::string& Arg, const char* Name, int& I, int Argc, char** Argv,
                 const char*& Value) {
    const std::string name = Name;
    if (Arg == name) {
        if (I + 1 < Argc) Value = Argv[++I];
        return true;
    }
    if (Arg.rfind(name + "=", 0) == 0) {
        Value = Argv[I] + name.size() + 1;
        return true;
    }
    return false;
}

std::string BaseName(const std::string& Path) {
    return Path.substr(Path.find_last_of('/') + 1);
}

// A file name as a CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& S) {
    if (S.find_first_of(",\"\r\n") == std::string::npos) return S;
    std::string q = "\"";
    for (char c : S)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

enum class TReport { Levels, Runs, PerWindow };

// How the rows look: the bench's own names and times at its setting, windows elsewhere.
struct TFormat {
    bool Bench;
    const char* Unit;   // "buffer" or "window"
    const char* Time;   // printf format of a time in seconds
    std::string Prefix; // the file column's value and its comma, or nothing for one file
};

void PrintLevelsHeader(const TFormat& F, bool FileColumn) {
    if (FileColumn) std::fputs("file,", stdout);
    std::fputs(F.Bench ? "buffer,peak" : "window,start_s,peak", stdout);
    for (double f : DtmfFreqs)
        std::printf(",sinsos_%d", int(f));
    for (double f : DtmfFreqs)
        std::printf(",goertzel_%d", int(f));
    std::fputc('\n', stdout);
}

void PrintLevels(const TFormat& F, const TWindowSeries& S) {
    for (size_t i = 0; i < S.Windows.size(); ++i) {
        const TBlockLevels& L = S.Windows[i].Levels;
        std::fputs(F.Prefix.c_str(), stdout);
        std::printf("%zu", i);
        if (!F.Bench) {
            std::fputc(',', stdout);
            std::printf(F.Time, S.StartS(long(i)));
        }
        std::printf(",%d", L.Peak);
        for (int32_t v : L.SinSos)
            std::printf(",%d", v);
        for (int32_t v : L.Goertzel)
            std::printf(",%d", v);
        std::fputc('\n', stdout);
    }
}

void PrintPerWindowHeader(const TFormat& F, bool FileColumn) {
    if (FileColumn) std::fputs("file,", stdout);
    // The bench's columns stay as they were; other settings also show the power share and the guard
    // figures.
    std::printf(
        "%s,start_s,detector,low_hz,high_hz,digit,low_margin_db,high_margin_db,twist_db,share,%sis_digit\n",
        F.Unit, F.Bench ? "" : "power_share,low_guard_db,high_guard_db,tone_energy_share,");
}

void PrintPerWindow(const TFormat& F, const TWindowSeries& S, const TDigitRule& Rule) {
    for (size_t i = 0; i < S.Windows.size(); ++i) {
        for (TDetector d : {TDetector::SinSos, TDetector::Goertzel}) {
            const TDigitReading r = ReadDigit(S.Windows[i], d, Rule);
            std::fputs(F.Prefix.c_str(), stdout);
            std::printf("%zu,", i);
            std::printf(F.Time, S.StartS(long(i)));
            std::printf(",%s,%d,%d,%c,%.2f,%.2f,%.2f,%.3f,", DetectorName(d), int(DtmfFreqs[r.Low]),
                        int(DtmfFreqs[r.High]), r.Digit, r.LowMarginDb, r.HighMarginDb, r.TwistDb, r.Share);
            if (!F.Bench)
                std::printf("%.3f,%.2f,%.2f,%.3f,", r.PowerShare, r.LowGuardDb, r.HighGuardDb,
                            r.ToneEnergyShare);
            std::printf("%d\n", r.IsDigit ? 1 : 0);
        }
    }
}

std::string Digits(const std::vector<TDigitRun>& Runs) {
    std::string s;
    for (const TDigitRun& r : Runs)
        s += r.Digit;
    return s.empty() ? "none" : s;
}

void PrintRunsHeader(const TFormat& F, bool FileColumn) {
    if (FileColumn) std::fputs("file,", stdout);
    std::printf("detector,digit,start_s,end_s,duration_s,first_%s,%ss\n", F.Unit, F.Unit);
}

void PrintRuns(const TFormat& F, const TWindowSeries& S, const TDigitRule& Rule, const std::string& Name) {
    const auto sinsos = DigitRuns(S, TDetector::SinSos, Rule),
               goertzel = DigitRuns(S, TDetector::Goertzel, Rule);
    for (const auto* runs : {&sinsos, &goertzel})
        for (const TDigitRun& r : *runs) {
            std::printf("%s%s,%c,", F.Prefix.c_str(), DetectorName(r.Detector), r.Digit);
            std::printf(F.Time, r.StartS);
            std::fputc(',', stdout);
            std::printf(F.Time, r.EndS);
            std::fputc(',', stdout);
            std::printf(F.Time, r.EndS - r.StartS);
            std::printf(",%ld,%ld\n", r.FirstWindow, r.Windows);
        }
    if (!isatty(STDOUT_FILENO)) return;
    // For a person at a terminal: the digits in order, and whether the detectors agree on them.
    if (!F.Prefix.empty()) std::printf("\n%s:", Name.c_str());
    std::printf("\n%.1f s, %zu %ss\n", S.Seconds(), S.Windows.size(), F.Unit);
    std::printf("sinsos:   %zu runs: %s\n", sinsos.size(), Digits(sinsos).c_str());
    std::printf("goertzel: %zu runs: %s\n", goertzel.size(), Digits(goertzel).c_str());
    long both = 0, either = 0;
    for (const TWindowLevels& w : S.Windows) {
        const TDigitReading a = ReadDigit(w, TDetector::SinSos, Rule),
                            b = ReadDigit(w, TDetector::Goertzel, Rule);
        if (a.IsDigit || b.IsDigit) ++either;
        if (a.IsDigit && b.IsDigit && a.Digit == b.Digit) ++both;
    }
    std::printf("the detectors agree on %ld of the %ld %ss that either reads as a digit\n", both, either,
                F.Unit);
}

// Reads Path whole into Series at setting S. False with a one-line reason.
bool Analyse(const std::string& Path, int Channel, const TLabSetting& S, TWindowSeries& Series,
             std::string& Error) {
    TAudioReader reader;
    if (!reader.Open(Path, Channel, Error, S.RateHz)) return false;
    Series.RateHz = reader.RateHz();
    Series.Block = S.Block;
    Series.Hop = S.Hop;
    Series.Windows.clear();
    // The guard figures are shown at every setting but the bench's: at the rule's offsets, or at the
    // receiver's where the rule uses none.
    const TDigitRule guards = S.Rule.GuardOffset > 0 ? S.Rule : ReceiverSetting().Rule;
    const bool bench = IsBenchWindowing(S);
    TWindower windower(S.Block, S.Hop, Series.RateHz, bench ? 0 : guards.GuardOffset,
                       bench ? 0 : guards.BandOffset);
    std::vector<int16_t> chunk(8192);
    for (;;) {
        const long got = reader.Read(chunk.data(), long(chunk.size()), Error);
        if (got < 0) {
            Error = Path + ": " + Error;
            return false;
        }
        if (got == 0) break;
        windower.Push(chunk.data(), size_t(got), Series.Windows);
    }
    windower.Finish(Series.Windows);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int channel = 1;
    std::vector<std::string> paths;
    const char* plotPath = nullptr;
    TReport report = TReport::Levels;
    TLabOptions lab;
    int jobs = int(std::max(1u, std::min(256u, std::thread::hardware_concurrency())));
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;
        std::string error;
        if (!optionsDone && arg == "--help") {
            std::fputs(UsageHead, stdout);
            std::fputs(LabOptionsHelp, stdout);
            std::fputs(UsageTail, stdout);
            return 0;
        }
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && ParseLabOption(i, argc, argv, lab, error)) {
            if (!error.empty()) return Fail(error);
        } else if (!optionsDone &&
                   (arg.rfind("-j", 0) == 0 || OptionValue(arg, "--jobs", i, argc, argv, value))) {
            // -j N, -jN, --jobs N, --jobs=N
            if (arg.rfind("-j", 0) == 0)
                value = arg.size() > 2 ? argv[i] + 2 : i + 1 < argc ? argv[++i] : nullptr;
            if (value == nullptr || !ParseJobs(value, jobs))
                return Fail(std::string("-j takes a number of jobs from 1 to 256") +
                            (value == nullptr ? "" : std::string(", not '") + value + "'"));
        } else if (!optionsDone && OptionValue(arg, "--channel", i, argc, argv, value)) {
            if (value == nullptr) return Fail("--channel needs a channel number");
            if (!ParseChannel(value, channel))
                return Fail(std::string("--channel needs a channel number from 1 up, not '") + value + "'");
        } else if (!optionsDone && OptionValue(arg, "--plot", i, argc, argv, value)) {
            if (value == nullptr || *value == '\0')
                return Fail("--plot needs the name of a PNG file or a folder (DIR/) to write");
            plotPath = value;
        } else if (!optionsDone && arg == "--digits") {
            report = TReport::Runs;
        } else if (!optionsDone && arg.rfind("--digits=", 0) == 0) {
            const std::string v = arg.substr(std::strlen("--digits="));
            if (v == "runs")
                report = TReport::Runs;
            else if (v == "buffers")
                report = TReport::PerWindow;
            else
                return Fail("--digits takes 'runs' or 'buffers', not '" + v + "'");
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option '" + arg + "' (try --help)");
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) return Fail("no file given (try --help)");
    const TLabSetting setting = ResolveSetting(lab);
    const std::string settingError = SettingError(setting);
    if (!settingError.empty()) return Fail(settingError);

    // One picture per file into a folder, or one picture of one file.
    std::vector<std::string> pictures(paths.size());
    if (plotPath != nullptr) {
        const std::string p = plotPath;
        struct stat st;
        const bool folder = p.back() == '/' || (stat(plotPath, &st) == 0 && S_ISDIR(st.st_mode));
        if (folder) {
            if (stat(plotPath, &st) != 0 || !S_ISDIR(st.st_mode))
                return Fail("cannot write pictures into '" + p + "': no such folder");
            std::set<std::string> names;
            for (size_t i = 0; i < paths.size(); ++i) {
                pictures[i] = p + (p.back() == '/' ? "" : "/") + BaseName(paths[i]) + ".png";
                if (!names.insert(pictures[i]).second)
                    return Fail("two files would make the same picture '" + pictures[i] + "'");
            }
        } else if (paths.size() > 1) {
            return Fail("--plot PNG draws one file; give a folder (--plot DIR/) for one picture per file");
        } else {
            pictures[0] = p;
        }
    }

    static char out[1 << 16];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    const bool fileColumn = paths.size() > 1;
    TFormat format{IsBenchWindowing(setting), IsBenchWindowing(setting) ? "buffer" : "window",
                   IsBenchWindowing(setting) ? "%.4f" : "%.6f", ""};
    bool headerDone = false;
    int status = 0;
    // Workers read the files, at most Jobs of them held at once; this thread prints each file's
    // rows in the files' order once it has been read whole, so the output is that of one job.
    struct TResult {
        bool Done = false, Ok = false;
        std::string Error;
        TWindowSeries Series;
    };
    std::vector<TResult> results(paths.size());
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, printed = 0;
    auto work = [&] {
        for (;;) {
            size_t f;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return next >= paths.size() || next < printed + size_t(jobs); });
                if (next >= paths.size()) return;
                f = next++;
            }
            TResult r;
            // Nothing of a file is printed until it has been read whole: a decoding error part-way
            // must leave no rows of it (a window's levels are a few dozen bytes, so an hour is small).
            r.Ok = Analyse(paths[f], channel, setting, r.Series, r.Error);
            r.Done = true;
            {
                const std::lock_guard<std::mutex> l(lock);
                results[f] = std::move(r);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (size_t w = 0; w < std::min(size_t(jobs), paths.size()); ++w)
        workers.emplace_back(work);
    for (size_t f = 0; f < paths.size(); ++f) {
        TResult r;
        {
            std::unique_lock<std::mutex> l(lock);
            changed.wait(l, [&] { return results[f].Done; });
            r = std::move(results[f]);
            results[f] = TResult();
        }
        const TWindowSeries& series = r.Series;
        std::string error;
        TPlotFile plot;
        if (!r.Ok) {
            status = Fail(r.Error);
        } else if (!pictures[f].empty() && (!plot.Open(pictures[f], error) ||
                                            !plot.Write(series, setting.Rule, BaseName(paths[f]), error))) {
            status = Fail(error);
        } else {
            format.Prefix = fileColumn ? CsvField(paths[f]) + "," : "";
            if (report == TReport::Levels && plotPath == nullptr) {
                if (!headerDone) PrintLevelsHeader(format, fileColumn);
                PrintLevels(format, series);
            } else if (report == TReport::Runs) {
                if (!headerDone) PrintRunsHeader(format, fileColumn);
                PrintRuns(format, series, setting.Rule, paths[f]);
            } else if (report == TReport::PerWindow) {
                if (!headerDone) PrintPerWindowHeader(format, fileColumn);
                PrintPerWindow(format, series, setting.Rule);
            }
            headerDone = true;
        }
        {
            const std::lock_guard<std::mutex> l(lock);
            printed = f + 1;
        }
        changed.notify_all();
    }
    for (std::thread& t : workers)
        t.join();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "dtmfbench-analyse: cannot write the results: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}
