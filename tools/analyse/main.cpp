// dtmfbench-analyse: prints, for every capture buffer of a recording, what the bench shows.
#include "AudioReader.h"
#include "BlockLevels.h"
#include "Digits.h"
#include "Plot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const Usage =
    "usage: dtmfbench-analyse [--channel N] [--digits[=buffers]] [--plot PNG] FILE\n"
    "\n"
    "Reads FILE (any format libsndfile reads) as 16-bit samples, converts it to 48000 Hz if\n"
    "needed, cuts it into capture buffers of 8192 samples and prints one CSV row per buffer:\n"
    "the peak and the levels of both detectors for the eight DTMF frequencies.\n"
    "\n"
    "  --channel N       analyse channel N (1 = the first, the default)\n"
    "  --digits          print instead the DTMF digits each detector sees, one CSV row per run\n"
    "                    of buffers with the same digit (and a summary when printing to a terminal)\n"
    "  --digits=buffers  the same, one CSV row per buffer and detector, with the figures the\n"
    "                    decision rule uses\n"
    "  --plot PNG        draw the levels of both detectors over time into the picture PNG;\n"
    "                    without --digits nothing is printed\n"
    "  --help            show this text\n";

int Fail(const std::string& Message) {
    std::fprintf(stderr, "dtmfbench-analyse: %s\n", Message.c_str());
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

void PrintHeader() {
    std::fputs("buffer,peak", stdout);
    for (double f : DtmfFreqs)
        std::printf(",sinsos_%d", int(f));
    for (double f : DtmfFreqs)
        std::printf(",goertzel_%d", int(f));
    std::fputc('\n', stdout);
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

void PrintRow(long Index, const TBlockLevels& L) {
    std::printf("%ld,%d", Index, L.Peak);
    for (int32_t v : L.SinSos)
        std::printf(",%d", v);
    for (int32_t v : L.Goertzel)
        std::printf(",%d", v);
    std::fputc('\n', stdout);
}

void PrintDigitBuffers(const std::vector<TBufferLevels>& Buffers) {
    std::fputs(
        "buffer,start_s,detector,low_hz,high_hz,digit,low_margin_db,high_margin_db,twist_db,share,is_digit\n",
        stdout);
    for (size_t i = 0; i < Buffers.size(); ++i) {
        for (TDetector d : {TDetector::SinSos, TDetector::Goertzel}) {
            const TBlockLevels& L = Buffers[i].Levels;
            const TDigitReading r = ReadDigit(DetectorLevels(L, d), L.Peak);
            std::printf("%zu,%.4f,%s,%d,%d,%c,%.2f,%.2f,%.2f,%.3f,%d\n", i, BufferStartS(long(i)),
                        DetectorName(d), int(DtmfFreqs[r.Low]), int(DtmfFreqs[r.High]), r.Digit,
                        r.LowMarginDb, r.HighMarginDb, r.TwistDb, r.Share, r.IsDigit ? 1 : 0);
        }
    }
}

std::string Digits(const std::vector<TDigitRun>& Runs) {
    std::string s;
    for (const TDigitRun& r : Runs)
        s += r.Digit;
    return s.empty() ? "none" : s;
}

void PrintDigitRuns(const std::vector<TBufferLevels>& Buffers) {
    const auto sinsos = DigitRuns(Buffers, TDetector::SinSos),
               goertzel = DigitRuns(Buffers, TDetector::Goertzel);
    std::fputs("detector,digit,start_s,end_s,duration_s,first_buffer,buffers\n", stdout);
    for (const auto* runs : {&sinsos, &goertzel})
        for (const TDigitRun& r : *runs)
            std::printf("%s,%c,%.4f,%.4f,%.4f,%ld,%ld\n", DetectorName(r.Detector), r.Digit, r.StartS, r.EndS,
                        r.EndS - r.StartS, r.FirstBuffer, r.Buffers);
    if (!isatty(STDOUT_FILENO)) return;
    // For a person at a terminal: the digits in order, and whether the detectors agree on them.
    const double seconds = Buffers.empty() ? 0
                                           : BufferStartS(long(Buffers.size()) - 1) +
                                                 double(Buffers.back().Samples) / SampleRateHz;
    std::printf("\n%.1f s, %zu buffers\n", seconds, Buffers.size());
    std::printf("sinsos:   %zu runs: %s\n", sinsos.size(), Digits(sinsos).c_str());
    std::printf("goertzel: %zu runs: %s\n", goertzel.size(), Digits(goertzel).c_str());
    long both = 0, either = 0;
    for (size_t i = 0; i < Buffers.size(); ++i) {
        const TBlockLevels& L = Buffers[i].Levels;
        const TDigitReading a = ReadDigit(L.SinSos, L.Peak), b = ReadDigit(L.Goertzel, L.Peak);
        if (a.IsDigit || b.IsDigit) ++either;
        if (a.IsDigit && b.IsDigit && a.Digit == b.Digit) ++both;
    }
    std::printf("the detectors agree on %ld of the %ld buffers that either reads as a digit\n", both, either);
}

} // namespace

int main(int argc, char** argv) {
    int channel = 1;
    const char* path = nullptr;
    const char* plotPath = nullptr;
    enum { Levels, Runs, PerBuffer } report = Levels;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;
        if (!optionsDone && arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && OptionValue(arg, "--channel", i, argc, argv, value)) {
            if (value == nullptr) return Fail("--channel needs a channel number");
            if (!ParseChannel(value, channel))
                return Fail(std::string("--channel needs a channel number from 1 up, not '") + value + "'");
        } else if (!optionsDone && OptionValue(arg, "--plot", i, argc, argv, value)) {
            if (value == nullptr || *value == '\0')
                return Fail("--plot needs the name of a PNG file to write");
            plotPath = value;
        } else if (!optionsDone && arg == "--digits") {
            report = Runs;
        } else if (!optionsDone && arg.rfind("--digits=", 0) == 0) {
            const std::string v = arg.substr(std::strlen("--digits="));
            if (v == "runs")
                report = Runs;
            else if (v == "buffers")
                report = PerBuffer;
            else
                return Fail("--digits takes 'runs' or 'buffers', not '" + v + "'");
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option '" + arg + "' (try --help)");
        } else if (path != nullptr) {
            return Fail("one file at a time: '" + std::string(path) + "' and '" + arg + "' given");
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) return Fail("no file given (try --help)");

    TAudioReader reader;
    std::string error;
    if (!reader.Open(path, channel, error)) return Fail(error);
    // The picture is written at the end; whether it can be is found out now, before any output.
    TPlotFile plot;
    if (plotPath != nullptr && !plot.Open(plotPath, error)) return Fail(error);

    // The analysis copy starts all zeros; each buffer is copied over its start, so a short last
    // buffer leaves the rest as the buffer before it left it, exactly as on the bench.
    static int16_t samples[BlockSamples];
    static int16_t buffer[BufferSamples];
    static char out[1 << 16];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    // Nothing is printed until the whole file has been read: a decoding error part-way must still
    // leave standard output empty (a buffer's levels are a few dozen bytes, so an hour is small).
    std::vector<TBufferLevels> kept;
    for (bool end = false; !end;) {
        long filled = 0;
        while (filled < BufferSamples) {
            const long got = reader.Read(buffer + filled, BufferSamples - filled, error);
            if (got < 0) return Fail(std::string(path) + ": " + error);
            if (got == 0) {
                end = true;
                break;
            }
            filled += got;
        }
        if (filled == 0) break;
        std::memcpy(samples, buffer, size_t(filled) * sizeof(int16_t));
        kept.push_back({BlockLevels(samples), filled});
    }
    if (plotPath != nullptr) {
        const std::string file = path, name = file.substr(file.find_last_of('/') + 1);
        if (!plot.Write(kept, name, error)) return Fail(error);
    }
    if (report == Levels && plotPath == nullptr) {
        PrintHeader();
        for (size_t i = 0; i < kept.size(); ++i)
            PrintRow(long(i), kept[i].Levels);
    }
    if (report == Runs) PrintDigitRuns(kept);
    if (report == PerBuffer) PrintDigitBuffers(kept);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "dtmfbench-analyse: cannot write the results: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
