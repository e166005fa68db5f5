// dtmfbench-analyse: prints, for every window of a recording, what the bench shows, at the bench's
// setting or at any block length, hop and rate; as a stream, each row as soon as it is known.
#include "AudioReader.h"
#include "Lab.h"
#include "Output.h"
#include "Plot.h"
#include "Stream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

const char* const UsageHead =
    "usage: dtmfbench-analyse [options] FILE...\n"
    "\n"
    "Reads each FILE (any format libsndfile reads; '-' is standard input) as 16-bit samples and, by\n"
    "default, converts it to 48000 Hz if needed, cuts it into capture buffers of 8192 samples as the\n"
    "bench does and prints one CSV row per buffer: the peak and the levels of both detectors for the\n"
    "eight DTMF frequencies. Rows are printed as they are made, a digit as soon as it has ended, so\n"
    "that a recording of any length, or a live pipe, takes the same memory. With more than one FILE\n"
    "a 'file' column comes first, and each file's rows are those of a run on it alone; a file that\n"
    "cannot be read gets one line on stderr and no rows, one that fails part way keeps the rows\n"
    "printed before and gets one line, the others go on, and the exit status is 2.\n"
    "\n"
    "  --channel N       analyse channel N (1 = the first, the default)\n"
    "  --raw RATE[:CH]   read every FILE as headerless 16-bit little-endian PCM at RATE Hz with CH\n"
    "                    channels (default 1), as parec --raw and arecord -t raw give\n"
    "  --digits          print instead the DTMF digits each detector sees, one CSV row per run\n"
    "                    of windows with the same digit, with the frequencies, each tone's level\n"
    "                    in dBm0 and the twist (and a summary when printing to a terminal)\n"
    "  --digits=buffers  the same, one CSV row per window and detector, with the figures the\n"
    "                    decision rule uses (at settings other than the bench's also the power\n"
    "                    share, each tone over its guard frequencies, the tones' energy share,\n"
    "                    each tone's share of its group's band and the tones' share of the\n"
    "                    block less the dial tones)\n"
    "  --jsonl           print JSON Lines instead of CSV: one object a row, the CSV's columns as\n"
    "                    its fields\n"
    "  --plot PNG        draw the levels of both detectors over time into the picture PNG (one\n"
    "                    FILE only); without --digits nothing is printed\n"
    "  -j N, --jobs N    read N files at once (default: the number of processors); the output\n"
    "                    is the same, in the files' order, and at most N files are held\n"
    "  --plot DIR/       one picture per FILE into the folder DIR: DIR/NAME.png, NAME being the\n"
    "                    file's name (call.wav gives DIR/call.wav.png)\n";

const char* const UsageTail =
    "  --help            show this text\n"
    "  --                the arguments that follow are files, also those that start with '-'\n"
    "\n"
    "Settings. Each window starts --hop samples after the one before; the detectors read its first\n"
    "--block samples at --rate, and its peak is over the --hop samples up to the next window. With\n"
    "the bench's setting (48000 Hz, block 8191, hop 8192) the rows are the bench's buffers, as\n"
    "'buffer'; with any other, each row is a 'window' with its start time in seconds (start_s).\n"
    "\n"
    "  A telephone recording at its own 8 kHz, 18 ms windows every 9 ms:\n"
    "      dtmfbench-analyse --rate file --block 144 --hop 72 call.wav\n"
    "  A string of 50 ms digits, decoded as a telephone receiver would:\n"
    "      dtmfbench-analyse --digits --receiver digits.wav\n"
    "  The digits of the default sound input, live:\n"
    "      parec --raw --format=s16le --rate=8000 --channels=1 --latency-msec=10 |\n"
    "          dtmfbench-analyse --receiver --digits --raw 8000 -\n";

// The largest channel count --raw takes, and its rates.
constexpr int MaxRawChannels = 64;
constexpr int MinRawRateHz = 1000, MaxRawRateHz = 1000000;

int Fail(const std::string& Message) {
    ReportLine("dtmfbench-analyse: " + Message);
    return 2;
}

bool ParseNumber(const char* Text, long Least, long Most, long& Out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(Text, &end, 10);
    if (*Text == '\0' || *end != '\0' || errno != 0 || v < Least || v > Most) return false;
    Out = v;
    return true;
}

// RATE or RATE:CHANNELS.
bool ParseRaw(const char* Text, TRawFormat& Raw) {
    std::string rate = Text, channels = "1";
    const size_t colon = rate.find(':');
    if (colon != std::string::npos) {
        channels = rate.substr(colon + 1);
        rate.resize(colon);
    }
    long r = 0, c = 0;
    if (!ParseNumber(rate.c_str(), MinRawRateHz, MaxRawRateHz, r) ||
        !ParseNumber(channels.c_str(), 1, MaxRawChannels, c))
        return false;
    Raw.RateHz = int(r);
    Raw.Channels = int(c);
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

enum class TReport { Levels, Runs, PerWindow };

struct TOptions {
    int Channel = 1;
    std::vector<std::string> Paths;
    const char* PlotPath = nullptr;
    TReport Report = TReport::Levels;
    bool Json = false;
    bool Raw = false;
    TRawFormat RawFormat;
    TLabOptions Lab;
    int Jobs = 1;
};

// ---- Rows -------------------------------------------------------------------------------------

// One row as CSV (the values, the names being the header's) or as a JSON object (each value behind
// its name). File is the row's file field as it is written, or empty.
class TRow {
public:
    TRow(std::string& Out, bool Json, const std::string& File) : FOut(Out), FJson(Json) {
        if (FJson) FOut += '{';
        if (!File.empty()) {
            Key("file");
            FOut += File;
        }
    }
    void Int(const char* Name, long V) {
        Key(Name);
        AppendInt(FOut, V);
    }
    void Fixed(const char* Name, double V, int Decimals) {
        Key(Name);
        AppendFixed(FOut, V, Decimals);
    }
    void Text(const char* Name, const char* V) {
        Key(Name);
        if (FJson) FOut += '"';
        FOut += V;
        if (FJson) FOut += '"';
    }
    void Char(const char* Name, char C) {
        const char text[2] = {C, '\0'};
        // Digits and detector names need no escaping in either form.
        Text(Name, text);
    }
    void End() { FOut += FJson ? "}\n" : "\n"; }

private:
    void Key(const char* Name) {
        if (!FFirst) FOut += ',';
        FFirst = false;
        if (!FJson) return;
        FOut += '"';
        FOut += Name;
        FOut += "\":";
    }
    std::string& FOut;
    bool FJson, FFirst = true;
};

// The level of a tone of amplitude A in dBm0: 0 dBm0 is a sine 3.14 dB below full scale (32768).
double Dbm0(double A) {
    return 20 * std::log10(std::max(A, 1.0) / 32768.0) + 3.14;
}

const char* const LevelNames[2][DtmfFreqCount] = {
    {"sinsos_697", "sinsos_770", "sinsos_852", "sinsos_941", "sinsos_1209", "sinsos_1336", "sinsos_1477",
     "sinsos_1633"},
    {"goertzel_697", "goertzel_770", "goertzel_852", "goertzel_941", "goertzel_1209", "goertzel_1336",
     "goertzel_1477", "goertzel_1633"}};

// How the rows look: the bench's own names and times at its setting, windows elsewhere.
struct TFormat {
    TReport Report;
    bool Bench, Json, Plot;
    const char* Unit;  // "buffer" or "window"
    int TimeDecimals;  // of a time in seconds
    const char* First; // "first_buffer" or "first_window"
    const char* Count; // "buffers" or "windows"
    bool Rows() const { return !(Report == TReport::Levels && Plot); }
};

std::string Header(const TFormat& F, bool FileColumn) {
    std::string h = FileColumn ? "file," : "";
    if (F.Report == TReport::Levels) {
        h += F.Bench ? "buffer,peak" : "window,start_s,peak";
        for (const auto& names : LevelNames)
            for (const char* n : names)
                h += std::string(",") + n;
    } else if (F.Report == TReport::PerWindow) {
        // The bench's columns stay as they were; other settings also show the power share and the
        // guard figures.
        h += std::string(F.Unit) +
             ",start_s,detector,low_hz,high_hz,digit,low_margin_db,high_margin_db,"
             "twist_db,share," +
             (F.Bench ? ""
                      : "power_share,low_guard_db,high_guard_db,tone_energy_share,low_near_share,high_near_share,"
                        "notched_share,") +
             "is_digit";
    } else {
        h += std::string("detector,digit,start_s,end_s,duration_s,") + F.First + "," + F.Count +
             ",low_hz,high_hz,low_dbm0,high_dbm0,twist_db";
    }
    return h + "\n";
}

// The digits in the order read, for the summary; a recording may hold any number of them, and the
// summary shows the first MaxShown.
struct TDigitList {
    static constexpr size_t MaxShown = 1 << 16;
    std::string Digits;
    long Runs = 0;
    void Add(char D) {
        if (Digits.size() < MaxShown) Digits += D;
        ++Runs;
    }
    std::string Text() const {
        if (Runs == 0) return "none";
        return Runs > long(Digits.size())
                   ? Digits + "... (" + std::to_string(Runs - long(Digits.size())) + " more)"
                   : Digits;
    }
};

// Where a file's output goes, shared by the worker that reads the file and the thread that prints
// in the files' order: straight to the results once the file is at the head of the order, into a
// spool until then. Messages wait for the file's turn, so that standard error keeps the order too.
struct TSlot {
    std::mutex Lock;
    bool Head = false, Opened = false, Done = false;
    TSpool Spool;
    std::vector<std::string> Messages;
    int Status = 0;
};

// What every file's run shares.
struct TContext {
    TOptions Options;
    TLabSetting Setting;
    TFormat Format;
    std::vector<std::string> Pictures;
    TResults Results;
    std::string HeaderText;
    std::atomic<bool> HeaderDone{false}, Stop{false};
    std::mutex FatalLock;
    std::string Fatal; // a failure that ends the whole run: out of memory, no temporary file

    void SetFatal(const std::string& Why) {
        const std::lock_guard<std::mutex> l(FatalLock);
        if (Fatal.empty()) Fatal = Why;
        Stop = true;
    }
    // Called with the head's slot locked, so that only one thread writes at a time.
    void WriteHeader() {
        if (HeaderDone.exchange(true)) return;
        if (!Format.Rows()) return;
        if (!Results.Write(HeaderText.data(), HeaderText.size())) Stop = true;
    }
};

// The rows of one file, made as the stream hands on windows and runs, gathered into whole lines and
// handed to the file's slot: after every chunk of input when the results go to a pipe or a
// terminal, else in blocks.
class TFileRows : public TStreamSink {
public:
    static constexpr size_t SpoolBlock = 1 << 16;

    TFileRows(TContext& C, TSlot& S, const std::string& Path, size_t Files)
        : FC(C), FSlot(S), FFormat(C.Format) {
        if (Files > 1) FFile = C.Options.Json ? JsonString(Path) : CsvField(Path);
        FSummary = !FFormat.Json && FFormat.Report == TReport::Runs && C.Results.Terminal();
        FText.reserve(1 << 17);
    }
    bool Summary() const { return FSummary; }
    TPlotData* Plot = nullptr;

    void Window(long Index, const TWindowLevels& W, const TDigitReading* Readings) override {
        if (Plot != nullptr) Plot->Add(W, Readings);
        const TFormat& f = FFormat;
        if (FSummary) {
            const TDigitReading &a = Readings[0], &b = Readings[1];
            if (a.IsDigit || b.IsDigit) ++FEither;
            if (a.IsDigit && b.IsDigit && a.Digit == b.Digit) ++FBoth;
        }
        if (f.Report == TReport::Levels && f.Rows()) {
            TRow row(FText, f.Json, FFile);
            row.Int(f.Unit, Index);
            if (!f.Bench) row.Fixed("start_s", Start(Index), f.TimeDecimals);
            row.Int("peak", W.Levels.Peak);
            for (int d = 0; d < 2; ++d) {
                const int32_t* levels = DetectorLevels(W.Levels, TDetector(d));
                for (int k = 0; k < DtmfFreqCount; ++k)
                    row.Int(LevelNames[d][k], levels[k]);
            }
            row.End();
        } else if (f.Report == TReport::PerWindow) {
            for (int d = 0; d < 2; ++d) {
                const TDigitReading& r = Readings[d];
                TRow row(FText, f.Json, FFile);
                row.Int(f.Unit, Index);
                row.Fixed("start_s", Start(Index), f.TimeDecimals);
                row.Text("detector", DetectorName(TDetector(d)));
                row.Int("low_hz", long(DtmfFreqs[r.Low]));
                row.Int("high_hz", long(DtmfFreqs[r.High]));
                row.Char("digit", r.Digit);
                row.Fixed("low_margin_db", r.LowMarginDb, 2);
                row.Fixed("high_margin_db", r.HighMarginDb, 2);
                row.Fixed("twist_db", r.TwistDb, 2);
                row.Fixed("share", r.Share, 3);
                if (!f.Bench) {
                    row.Fixed("power_share", r.PowerShare, 3);
                    row.Fixed("low_guard_db", r.LowGuardDb, 2);
                    row.Fixed("high_guard_db", r.HighGuardDb, 2);
                    row.Fixed("tone_energy_share", r.ToneEnergyShare, 3);
                    row.Fixed("low_near_share", r.LowNearShare, 3);
                    row.Fixed("high_near_share", r.HighNearShare, 3);
                    row.Fixed("notched_share", r.NotchedShare, 3);
                }
                row.Int("is_digit", r.IsDigit ? 1 : 0);
                row.End();
            }
        }
        if (FText.size() >= SpoolBlock) Deliver(false);
    }

    void Run(const TDigitRun& R) override {
        if (Plot != nullptr) Plot->AddRun(R);
        if (FFormat.Report != TReport::Runs) return;
        FDigits[int(R.Detector)].Add(R.Digit);
        const TFormat& f = FFormat;
        TRow row(FText, f.Json, FFile);
        row.Text("detector", DetectorName(R.Detector));
        row.Char("digit", R.Digit);
        row.Fixed("start_s", R.StartS, f.TimeDecimals);
        row.Fixed("end_s", R.EndS, f.TimeDecimals);
        row.Fixed("duration_s", R.EndS - R.StartS, f.TimeDecimals);
        row.Int(f.First, R.FirstWindow);
        row.Int(f.Count, R.Windows);
        // The key's two frequencies, and each tone's level over the run.
        const char* keys = "123A456B789C*0#D";
        const long k = long(std::strchr(keys, R.Digit) - keys);
        const double low = Dbm0(R.LowAmplitude), high = Dbm0(R.HighAmplitude);
        row.Int("low_hz", long(DtmfFreqs[k / 4]));
        row.Int("high_hz", long(DtmfFreqs[4 + k % 4]));
        row.Fixed("low_dbm0", low, 2);
        row.Fixed("high_dbm0", high, 2);
        // Equal levels are a twist of 0.00, whichever way the last bit fell.
        const double twist = high - low;
        row.Fixed("twist_db", std::fabs(twist) < 0.005 ? 0.0 : twist, 2);
        row.End();
    }

    // For a person at a terminal: the digits in order, and whether the detectors agree on them.
    void WriteSummary(const std::string& Path, double Seconds, long Windows) {
        char line[256];
        if (!FFile.empty()) FText += "\n" + Escaped(Path) + ":";
        std::snprintf(line, sizeof line, "\n%.1f s, %ld %ss\n", Seconds, Windows, FFormat.Unit);
        FText += line;
        FText += "sinsos:   " + std::to_string(FDigits[0].Runs) + " runs: " + FDigits[0].Text() + "\n";
        FText += "goertzel: " + std::to_string(FDigits[1].Runs) + " runs: " + FDigits[1].Text() + "\n";
        std::snprintf(line, sizeof line,
                      "the detectors agree on %ld of the %ld %ss that either reads as a digit\n", FBoth,
                      FEither, FFormat.Unit);
        FText += line;
    }

    // Hands the whole lines made so far on: to the results at the head of the order, else to the
    // spool (in blocks, unless Force). False once the run is to stop.
    bool Deliver(bool Force = true) {
        if (FText.empty()) return !FC.Stop;
        {
            const std::lock_guard<std::mutex> l(FSlot.Lock);
            if (!FSlot.Head && !Force && FText.size() < SpoolBlock) return !FC.Stop;
            if (FSlot.Head) {
                if (!FC.Results.Write(FText.data(), FText.size())) FC.Stop = true;
            } else {
                std::string error;
                if (!FSlot.Spool.Write(FText.data(), FText.size(), error)) FC.SetFatal(error);
            }
        }
        FText.clear();
        return !FC.Stop;
    }
    // After a chunk of input: out at once where someone may be watching.
    bool Chunk() { return FC.Results.Live() ? Deliver(false) : !FC.Stop; }

    void SetRate(double RateHz) { FRateHz = RateHz; }

private:
    double Start(long W) const { return TLabStream::StartS(W, FC.Setting.Hop, FRateHz); }

    TContext& FC;
    TSlot& FSlot;
    const TFormat& FFormat;
    std::string FFile, FText;
    bool FSummary = false;
    double FRateHz = 0;
    TDigitList FDigits[2];
    long FBoth = 0, FEither = 0;
};

// Reads file F of the run as a stream into its slot.
void AnalyseFile(TContext& C, size_t F, TSlot& Slot) {
    const std::string& path = C.Options.Paths[F];
    const auto message = [&](const std::string& Text, bool Error) {
        const std::lock_guard<std::mutex> l(Slot.Lock);
        Slot.Messages.push_back(Text);
        if (Error) Slot.Status = 2;
    };
    TReadOptions read;
    read.Channel = C.Options.Channel;
    read.RateHz = C.Setting.RateHz;
    read.Convert = false; // the stream converts
    read.Raw = C.Options.Raw ? &C.Options.RawFormat : nullptr;
    TAudioReader reader;
    std::string error;
    if (!reader.Open(path, read, error)) return message(error, true);

    const TFormat& f = C.Format;
    TFileRows rows(C, Slot, path, C.Options.Paths.size());
    TStreamSetup setup;
    setup.Setting = C.Setting;
    setup.InputRateHz = reader.FileRate();
    const bool plot = !C.Pictures[F].empty();
    if (f.Report == TReport::Levels && !plot) {
        setup.RuleFigures = false; // nothing reads them
    } else if (f.Report == TReport::PerWindow) {
        // The guard figures are shown at every setting but the bench's: the rule's, or the
        // receiver's where the rule uses none.
        const TDigitRule guards = C.Setting.Rule.GuardOffset > 0 ? C.Setting.Rule : ReceiverSetting().Rule;
        setup.RuleFigures = false;
        if (!f.Bench) setup.Figures = FiguresOf(guards);
    }
    setup.Tones = f.Report == TReport::Runs;
    setup.Readings = f.Report == TReport::PerWindow || rows.Summary() || plot;
    setup.FiguresOnEveryWindow = f.Report == TReport::PerWindow;
    setup.Runs[0] = setup.Runs[1] = f.Report == TReport::Runs || plot;
    TLabStream stream;
    if (!stream.Open(setup, rows, error)) return message(reader.Name() + ": " + error, true);
    rows.SetRate(stream.RateHz());
    TPlotFile picture;
    std::unique_ptr<TPlotData> plotData;
    if (plot) {
        if (!picture.Open(C.Pictures[F], error)) return message(error, true);
        plotData = std::make_unique<TPlotData>();
        rows.Plot = plotData.get();
    }
    {
        const std::lock_guard<std::mutex> l(Slot.Lock);
        Slot.Opened = true;
        if (Slot.Head) C.WriteHeader();
    }

    // The samples come as stored where no conversion or rounding is needed, else on the 16-bit scale.
    std::vector<int16_t> shorts(reader.Shorts() ? 4096 : 0);
    std::vector<double> scaled(reader.Shorts() ? 0 : 4096);
    for (;;) {
        const long got = reader.Shorts() ? reader.Read(shorts.data(), long(shorts.size()), error)
                                         : reader.ReadScaled(scaled.data(), long(scaled.size()), error);
        if (got < 0) {
            // What was printed stays; the rest of the file is not known.
            rows.Deliver();
            return message(reader.Name() + ": " + error, true);
        }
        if (got == 0) break;
        const bool pushed = reader.Shorts() ? stream.Push(shorts.data(), size_t(got), error)
                                            : stream.PushScaled(scaled.data(), size_t(got), error);
        if (!pushed) {
            rows.Deliver();
            return message(reader.Name() + ": " + error, true);
        }
        if (!rows.Chunk()) return;
    }
    if (!stream.Finish(error)) {
        rows.Deliver();
        return message(reader.Name() + ": " + error, true);
    }
    if (rows.Summary()) rows.WriteSummary(path, stream.Seconds(), stream.Windows());
    if (!rows.Deliver()) return;
    if (plot) {
        plotData->Finish(stream.Seconds());
        if (!picture.Write(*plotData, BaseName(path), error)) return message(error, true);
    }
    if (reader.NonFinite() > 0)
        message("warning: " + reader.Name() + ": " + std::to_string(reader.NonFinite()) +
                    (reader.NonFinite() == 1 ? " sample that is" : " samples that are") +
                    " not a number (NaN or infinite), read as 0",
                false);
    const std::string cut = reader.CutShort();
    if (!cut.empty()) message(cut, true);
}

// The worker's guard: whatever fails inside a file's run ends the whole run with one line.
void AnalyseGuarded(TContext& C, size_t F, TSlot& Slot) {
    try {
        AnalyseFile(C, F, Slot);
    } catch (const std::bad_alloc&) {
        C.SetFatal("out of memory");
    } catch (const std::exception& e) {
        C.SetFatal(e.what());
    }
    const std::lock_guard<std::mutex> l(Slot.Lock);
    Slot.Done = true;
}

// Whether the address space left holds what a run of Workers files at once may take (a worker's
// stack, stream, converter and picture: its peak is under 40 MB even with a picture and a converter
// at an extreme ratio). libsoxr and other libraries allocate as they go without checking for
// failure, so a run is started only with that room, and running short is one line.
bool RoomToRun(size_t Workers) {
    const size_t room = size_t(40) << 20;
    const size_t total = room * std::max<size_t>(1, Workers);
    void* p = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    munmap(p, total);
    return true;
}

// Runs every file: workers read them, at most Jobs at once, and this thread hands the head of the
// order over to each file in turn, writing out what its worker has spooled so far; from then on
// the worker writes its rows straight through. Returns the exit status.
int RunFiles(TContext& C) {
    const size_t files = C.Options.Paths.size();
    std::vector<std::unique_ptr<TSlot>> slots;
    for (size_t f = 0; f < files; ++f)
        slots.push_back(std::make_unique<TSlot>());
    const size_t jobs = std::min(size_t(C.Options.Jobs), files);
    if (!RoomToRun(jobs)) {
        C.SetFatal("out of memory");
        return 2;
    }
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, printed = 0;
    auto work = [&] {
        for (;;) {
            size_t f;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return C.Stop || next >= files || next < printed + jobs; });
                if (C.Stop || next >= files) return;
                f = next++;
            }
            AnalyseGuarded(C, f, *slots[f]);
            // Done was set under the slot's lock: pass through this one too, so that the printer
            // is either waiting already or has yet to look.
            { const std::lock_guard<std::mutex> l(lock); }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    if (jobs > 1) {
        try {
            for (size_t w = 0; w < jobs; ++w)
                workers.emplace_back(work);
        } catch (const std::exception& e) {
            C.SetFatal(std::string("cannot start a worker thread: ") + e.what());
        }
    }
    int status = 0;
    for (size_t f = 0; f < files && !C.Stop; ++f) {
        TSlot& s = *slots[f];
        {
            const std::lock_guard<std::mutex> l(s.Lock);
            if (s.Opened) C.WriteHeader();
            std::string error;
            if (!C.Stop && !s.Spool.CopyTo(C.Results, error)) {
                if (!error.empty()) C.SetFatal(error);
                C.Stop = true;
            }
            s.Head = true;
        }
        if (jobs <= 1) {
            {
                const std::lock_guard<std::mutex> l(lock);
                next = f + 1;
            }
            AnalyseGuarded(C, f, s);
        } else {
            std::unique_lock<std::mutex> l(lock);
            changed.wait(l, [&] {
                const std::lock_guard<std::mutex> sl(s.Lock);
                return s.Done || C.Stop;
            });
        }
        if (C.Stop) break;
        for (const std::string& m : s.Messages)
            ReportLine("dtmfbench-analyse: " + m);
        status = std::max(status, s.Status);
        {
            const std::lock_guard<std::mutex> l(lock);
            printed = f + 1;
        }
        changed.notify_all();
    }
    changed.notify_all();
    for (std::thread& t : workers)
        t.join();
    return status;
}

int Analyser(int argc, char** argv, TContext& C) {
    TOptions& o = C.Options;
    o.Jobs = int(std::max(1u, std::min(256u, std::thread::hardware_concurrency())));
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;
        std::string error;
        long number = 0;
        if (!optionsDone && arg == "--help") {
            const std::string help = std::string(UsageHead) + LabOptionsHelp + UsageTail;
            C.Results.Write(help.data(), help.size());
            return 0;
        }
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && ParseLabOption(i, argc, argv, o.Lab, error)) {
            if (!error.empty()) return Fail(error);
        } else if (!optionsDone &&
                   (arg.rfind("-j", 0) == 0 || OptionValue(arg, "--jobs", i, argc, argv, value))) {
            // -j N, -jN, --jobs N, --jobs=N
            if (arg.rfind("-j", 0) == 0)
                value = arg.size() > 2 ? argv[i] + 2 : i + 1 < argc ? argv[++i] : nullptr;
            if (value == nullptr || !ParseNumber(value, 1, 256, number))
                return Fail(std::string("-j takes a number of jobs from 1 to 256") +
                            (value == nullptr ? "" : std::string(", not '") + value + "'"));
            o.Jobs = int(number);
        } else if (!optionsDone && OptionValue(arg, "--channel", i, argc, argv, value)) {
            if (value == nullptr) return Fail("--channel needs a channel number");
            if (!ParseNumber(value, 1, 1024, number))
                return Fail(std::string("--channel needs a channel number from 1 up, not '") + value + "'");
            o.Channel = int(number);
        } else if (!optionsDone && OptionValue(arg, "--raw", i, argc, argv, value)) {
            if (value == nullptr || !ParseRaw(value, o.RawFormat))
                return Fail("--raw takes RATE or RATE:CHANNELS, a rate from " + std::to_string(MinRawRateHz) +
                            " to " + std::to_string(MaxRawRateHz) + " Hz and 1 to " +
                            std::to_string(MaxRawChannels) + " channels" +
                            (value == nullptr ? "" : std::string(", not '") + value + "'"));
            o.Raw = true;
        } else if (!optionsDone && OptionValue(arg, "--plot", i, argc, argv, value)) {
            if (value == nullptr || *value == '\0')
                return Fail("--plot needs the name of a PNG file or a folder (DIR/) to write");
            o.PlotPath = value;
        } else if (!optionsDone && arg == "--digits") {
            o.Report = TReport::Runs;
        } else if (!optionsDone && arg == "--jsonl") {
            o.Json = true;
        } else if (!optionsDone && arg.rfind("--digits=", 0) == 0) {
            const std::string v = arg.substr(std::strlen("--digits="));
            if (v == "runs")
                o.Report = TReport::Runs;
            else if (v == "buffers")
                o.Report = TReport::PerWindow;
            else
                return Fail("--digits takes 'runs' or 'buffers', not '" + v + "'");
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option '" + Escaped(arg) + "' (try --help)");
        } else {
            o.Paths.push_back(arg);
        }
    }
    if (o.Paths.empty()) return Fail("no file given (try --help)");
    if (std::count(o.Paths.begin(), o.Paths.end(), "-") > 1)
        return Fail("standard input can be read once: give '-' once");
    C.Setting = ResolveSetting(o.Lab);
    const std::string settingError = SettingError(C.Setting);
    if (!settingError.empty()) return Fail(settingError);

    // One picture per file into a folder, or one picture of one file.
    C.Pictures.assign(o.Paths.size(), "");
    if (o.PlotPath != nullptr) {
        const std::string p = o.PlotPath;
        struct stat st;
        const bool folder = p.back() == '/' || (stat(o.PlotPath, &st) == 0 && S_ISDIR(st.st_mode));
        if (folder) {
            if (stat(o.PlotPath, &st) != 0 || !S_ISDIR(st.st_mode))
                return Fail("cannot write pictures into '" + Escaped(p) + "': no such folder");
            std::set<std::string> names;
            for (size_t i = 0; i < o.Paths.size(); ++i) {
                C.Pictures[i] = p + (p.back() == '/' ? "" : "/") + BaseName(o.Paths[i]) + ".png";
                if (!names.insert(C.Pictures[i]).second)
                    return Fail("two files would make the same picture '" + Escaped(C.Pictures[i]) + "'");
            }
        } else if (o.Paths.size() > 1) {
            return Fail("--plot PNG draws one file; give a folder (--plot DIR/) for one picture per file");
        } else {
            C.Pictures[0] = p;
        }
    }

    const bool bench = IsBenchWindowing(C.Setting);
    C.Format = {o.Report,
                bench,
                o.Json,
                o.PlotPath != nullptr,
                bench ? "buffer" : "window",
                bench ? 4 : 6,
                bench ? "first_buffer" : "first_window",
                bench ? "buffers" : "windows"};
    C.HeaderText = o.Json ? "" : Header(C.Format, o.Paths.size() > 1);
    if (o.Json) C.HeaderDone = true;
    return RunFiles(C);
}

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away (head, a closed pipe) is told by EPIPE, not killed by the signal.
    std::signal(SIGPIPE, SIG_IGN);
    static TContext context;
    context.Results.Open();
    int status = 2;
    try {
        status = Analyser(argc, argv, context);
    } catch (const std::bad_alloc&) {
        context.SetFatal("out of memory");
    } catch (const std::exception& e) {
        context.SetFatal(e.what());
    }
    if (!context.Fatal.empty()) return Fail(context.Fatal);
    if (context.Results.Failed()) return Fail("cannot write the results: " + context.Results.Error());
    return status;
}
