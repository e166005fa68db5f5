/*
 * Turns the analyser's arguments into a TOptions, then checks what no single option can: the
 * files, the resolved setting and where each picture goes. ParseOptions walks the arguments once.
 * It offers each one first to the lab's own options, then to the analyser's, and takes anything
 * that does not look like an option as a file. It stops at the first bad value or at a request for
 * help. CheckOptions must run after it, since it reads the paths and plot target gathered there,
 * and it fills the setting and one picture path per file before any file is opened.
 */
#include "Options.h"

#include "CommandLine.h"
#include "OutputFile.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <thread>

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
    "                    each tone's share of its group's band, the tones' share of the block\n"
    "                    less the dial tones and the noise floor, the floor's share, each\n"
    "                    tone over each half of the block, and each tone's offset from its\n"
    "                    frequency in Hz as its phase turned since the previous window, empty\n"
    "                    where that window has no figure at it)\n"
    "  --jsonl           print JSON Lines instead of CSV: one object a row, the CSV's columns as\n"
    "                    its fields\n"
    "  --plot PNG        draw the levels of both detectors over time into the picture PNG (one\n"
    "                    FILE only); without --digits nothing is printed\n"
    "  -j N, --jobs N    read N files at once (default: the number of processors); the output\n"
    "                    is the same, in the files' order, and at most N files are held\n"
    "  --plot DIR/       one picture per FILE into the folder DIR: DIR/NAME.png, NAME being the\n"
    "                    file's name (call.wav gives DIR/call.wav.png)\n";

const char* const UsageTail =
    "  -h, --help        show this text\n"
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
// The inclusive bounds ParseRaw checks RATE against: 1000 and 1000000 pass, 999 does not.
constexpr int MinRawRateHz = 1000, MaxRawRateHz = 1000000;
// The most jobs -j takes, and also the cap on the default taken from the processor count.
constexpr int MaxJobs = 256;

// RATE or RATE:CHANNELS.
bool ParseRaw(const char* Text, TRawFormat& Raw) {
    // With no colon the channel count stays "1": "8000" reads as 8000 Hz mono, while "8000:2"
    // splits into "8000" and "2".
    std::string rate = Text, channels = "1";
    const size_t colon = rate.find(':');
    if (colon != std::string::npos) {
        channels = rate.substr(colon + 1);
        rate.resize(colon);
    }
    long r = 0, c = 0;
    // Both parts must be whole numbers in range; on failure Raw is left as it was, so a bad --raw
    // changes nothing before the error is reported.
    if (!ParseWhole(rate.c_str(), MinRawRateHz, MaxRawRateHz, r) ||
        !ParseWhole(channels.c_str(), 1, MaxRawChannels, c))
        return false;
    Raw.RateHz = int(r);
    Raw.Channels = int(c);
    return true;
}

// ", not 'VALUE'" for a message about a bad value, or nothing when it is missing.
std::string Not(const char* Value) {
    // A missing value adds no quote, so '-j' alone reads "-j takes a number of jobs from 1 to
    // 256", while '-j x' adds ", not 'x'".
    return Value == nullptr ? "" : std::string(", not '") + Value + "'";
}

// One picture per file into a folder, or one picture of one file. A target that cannot take a
// picture (a device, a FIFO, a folder) is refused before any file is read, since the rows stream
// out from the first window on.
bool CheckPictures(const TOptions& O, std::vector<std::string>& Pictures, std::string& Error) {
    // Every file gets an entry, empty where it gets no picture, so Pictures lines up with O.Paths
    // even when --plot is absent.
    Pictures.assign(O.Paths.size(), "");
    if (O.PlotPath == nullptr) return true;
    const std::string p = O.PlotPath;
    struct stat st;
    // A trailing slash asks for a folder even when the path does not exist; an existing folder
    // given without its slash counts as one too.
    const bool folder = p.back() == '/' || (stat(O.PlotPath, &st) == 0 && S_ISDIR(st.st_mode));
    if (folder) {
        // This catches the trailing-slash case: the folder must already exist, since none is made
        // here.
        if (stat(O.PlotPath, &st) != 0 || !S_ISDIR(st.st_mode))
            return Error = "cannot write pictures into '" + EscapeControls(p) + "': no such folder", false;
        std::set<std::string> names;
        for (size_t i = 0; i < O.Paths.size(); ++i) {
            // A separator is added only when the target lacks one, so both "out/" and "out" give
            // out/call.wav.png for a/call.wav.
            Pictures[i] = p + (p.back() == '/' ? "" : "/") + BaseName(O.Paths[i]) + ".png";
            // Files with the same base name in different folders, such as a/call.wav and
            // b/call.wav, would share one picture, so the run is refused before any is drawn.
            if (!names.insert(Pictures[i]).second)
                return Error = "two files would make the same picture '" + EscapeControls(Pictures[i]) + "'",
                       false;
        }
    } else if (O.Paths.size() > 1) {
        return Error = "--plot PNG draws one file; give a folder (--plot DIR/) for one picture per file",
               false;
    } else {
        Pictures[0] = p;
    }
    for (const std::string& picture : Pictures) {
        std::string why;
        // Each picture's target is checked now, since the rows stream out from the first window
        // and a failure found later would come after output is written.
        if (!picture.empty() && !CheckOutputPath(picture, why))
            return Error = "cannot write the picture " + EscapeControls(why), false;
    }
    return true;
}

} // namespace

std::string BaseName(const std::string& Path) {
    // With no slash find_last_of gives npos, and npos + 1 wraps to 0, so "call.wav" comes back
    // whole; "dir/call.wav" gives "call.wav".
    return Path.substr(Path.find_last_of('/') + 1);
}

std::string HelpText() {
    // The lab's help sits between the analyser's own options and -h, so --help shows them as one
    // list.
    return std::string(UsageHead) + LabOptionsHelp + UsageTail;
}

TParsed ParseOptions(int Argc, char** Argv, TOptions& O, std::string& Error) {
    // hardware_concurrency may give 0 when the count is unknown, and the clamp makes that 1; a
    // machine with 512 processors gets 256.
    O.Jobs = int(std::max(1u, std::min(unsigned(MaxJobs), std::thread::hardware_concurrency())));
    TCommandLine args(Argc, Argv);
    Error.clear();
    while (args.Next()) {
        const char* value = nullptr;
        long number = 0;
        // Help returns at once, so the arguments after it are neither parsed nor checked.
        if (args.Help()) return TParsed::Help;
        // The '--' marker itself is neither an option nor a file, so it is skipped here.
        if (args.EndOfOptions()) continue;
        // A true result means the lab took the argument; a non-empty Error then means its value
        // was bad.
        if (ParseLabOption(args, O.Lab, Error)) {
            if (!Error.empty()) return TParsed::Error;
        } else if (args.ShortOption('j', value) || args.Option("--jobs", value)) {
            // -j N, -jN, --jobs N, --jobs=N
            if (value == nullptr || !ParseWhole(value, 1, MaxJobs, number))
                return ParseError(Error, "-j takes a number of jobs from 1 to " + std::to_string(MaxJobs) +
                                             Not(value));
            // Only values from 1 to MaxJobs get here, so -j 0 and -j 300 are errors rather than
            // being clamped.
            O.Jobs = int(number);
        } else if (args.Option("--channel", value)) {
            if (value == nullptr) return ParseError(Error, "--channel needs a channel number");
            // The channel is bounded at 1024 here, whatever the file holds; a missing value and a
            // bad one get different messages.
            if (!ParseWhole(value, 1, 1024, number))
                return ParseError(Error, std::string("--channel needs a channel number from 1 up, not '") +
                                             value + "'");
            O.Channel = int(number);
        } else if (args.Option("--raw", value)) {
            if (value == nullptr || !ParseRaw(value, O.RawFormat))
                return ParseError(Error, "--raw takes RATE or RATE:CHANNELS, a rate from " +
                                             std::to_string(MinRawRateHz) + " to " +
                                             std::to_string(MaxRawRateHz) + " Hz and 1 to " +
                                             std::to_string(MaxRawChannels) + " channels" + Not(value));
            // Raw is set only after the format has parsed, so RawFormat holds checked values
            // whenever Raw is true.
            O.Raw = true;
        } else if (args.Option("--plot", value)) {
            // An empty value, as from --plot=, is refused, since CheckPictures reads the path's
            // last character.
            if (value == nullptr || *value == '\0')
                return ParseError(Error, "--plot needs the name of a PNG file or a folder (DIR/) to write");
            O.PlotPath = value;
        } else if (args.Flag("--digits")) {
            // Flag is tried before the Option form below, so a bare --digits means runs and only
            // --digits=KIND reaches the value check.
            O.Report = TReport::Runs;
        } else if (args.Flag("--jsonl")) {
            O.Json = true;
        } else if (args.Option("--digits", value)) { // --digits=KIND; --digits alone is the flag above
            const std::string v = value;
            if (v == "runs")
                O.Report = TReport::Runs;
            else if (v == "buffers")
                O.Report = TReport::PerWindow;
            else
                return ParseError(Error, "--digits takes 'runs' or 'buffers', not '" + v + "'");
        } else if (args.LooksLikeOption()) {
            // Anything that looks like an option but was taken by none of the above is an error,
            // not a file name.
            return ParseError(Error, UnknownOption(args.Arg()));
        } else {
            O.Paths.push_back(args.Arg());
        }
    }
    return TParsed::Run;
}

bool CheckOptions(const TOptions& O, TLabSetting& Setting, std::vector<std::string>& Pictures,
                  std::string& Error) {
    // The checks run in this order, and only the first failure is reported: no files, a repeated
    // '-', the setting, then the pictures.
    if (O.Paths.empty()) return Error = "no file given (try --help)", false;
    // A single '-' among other files is allowed; a second one could only read an input already
    // used up.
    if (std::count(O.Paths.begin(), O.Paths.end(), "-") > 1)
        return Error = "standard input can be read once: give '-' once", false;
    Setting = ResolveSetting(O.Lab);
    Error = SettingError(Setting);
    if (!Error.empty()) return false;
    return CheckPictures(O, Pictures, Error);
}
