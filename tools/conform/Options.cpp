/*
 * Parses and checks the scorecard's command line, and builds its help text. HelpText joins fixed
 * usage pieces with the lab's option help and with TestsHelp. TestsHelp formats each test's
 * requirement from the same sweep and limit constants the verdicts use, so the text follows any
 * change to them. ParseOptions walks the arguments once, tries the lab's options first, and stops
 * at the first bad option or help request. CheckOptions then refuses combinations that no single
 * option can judge, so it belongs after a complete parse.
 */
#include "Options.h"

#include "Codec.h"
#include "Verdicts.h"

#include <algorithm>
#include <cstring>

using namespace sweep;

namespace {

// A printf format: HelpText fills its one %g with the gap between 0 dBm0 and full scale.
// UsageDecoder's %g likewise takes the default timeout.
const char* const Usage =
    "usage: dtmfbench-conform --detector sinsos|goertzel|both [--receiver] [--rate HZ] [--block N]\n"
    "                         [--hop N] [options]\n"
    "       dtmfbench-conform --decoder 'COMMAND' [--decoder 'COMMAND' ...] [--timeout S] [options]\n"
    "       (--detector and --decoder together: every subject in one run, side by side)\n"
    "\n"
    "Makes the standard DTMF receiver test signals (8000 Hz, 16-bit mono), lets a subject read\n"
    "the digits in each, and prints for every requirement what it measured and whether that\n"
    "passes. Levels are per tone in dBm0; 0 dBm0 is %g dB below a full-scale sine (G.711).\n"
    "Two tones above about -3 dBm0 each overload 16 bits; such signals are saturated, as a\n"
    "telephone channel would clip them.\n"
    "\n"
    "Subject:\n"
    "  --detector D         the bench's detectors and decision rule (the same as dtmfbench-analyse\n"
    "                       --digits): sinsos (a sine/cosine correlation), goertzel (the\n"
    "                       Goertzel-style detector) or both, each on its own scorecard. The\n"
    "                       signals are made at 8000 Hz and converted to the setting's rate:\n";
// After the lab's options.
const char* const UsageDecoder =
    "  --decoder 'COMMAND'  run COMMAND once per signal with the signal's WAV file appended as\n"
    "                       its last argument. The command is split into words as a shell would\n"
    "                       (quotes and backslashes), but nothing is expanded and no shell runs\n"
    "                       unless the command starts one. The DTMF characters (0-9, A-D, *, #) it\n"
    "                       prints on standard output, in order, are its digits; all else is\n"
    "                       ignored. A non-zero exit, a signal or the time limit fails the test.\n"
    "                       Give it again for more decoders. Whatever the command leaves running\n"
    "                       when a signal's run ends is killed, its own sessions included.\n"
    "  --timeout S          the time limit per signal, in seconds (default %g)\n"
    "\n";

// The tests' requirements and where each limit comes from, with the sweeps' ranges and the limits
// the verdicts hold subjects to.
std::string TestsHelp() {
    using namespace limit;
    // The help quotes the full plan's rounds and steps, so it reads the same whether or not
    // --short is given.
    const TPlan full = FullPlan();
    std::string t = "Tests (requirements, and where each limit comes from):\n";
    // Format takes printf specifiers, so each must match its argument's type: %zu for KeyCount, %d
    // for the integer limits and %g for the doubles.
    t += Format("  decode        the %zu keys x %d, %g dBm0, %d ms on, %d ms off: each read once, right\n",
                KeyCount, full.DecodeRounds, DecodeDBm0, OnMs, OffMs);
    t += "                (AT&T / ITU-T Q.24 cadence)\n";
    // Offsets are kept in tenths of a percent; dividing by 10.0 gives the percent shown, so 15
    // tenths prints as 1.5 %.
    t += Format("  frequency     each tone offset in %g %% steps to +-%g %%, keys at %g dBm0, %d/%d ms:\n",
                full.OffsetStepTenths / 10.0, OffsetMaxTenths / 10.0, DecodeDBm0, OnMs, OffMs);
    t += Format("                accepted within +-%g %% (frequency-accept), rejected beyond +-%g %%\n",
                AcceptTenths / 10.0, RejectTenths / 10.0);
    t += "                (frequency-reject) (Q.24; ETSI ES 201 235-3 at each end of a tone)\n"
         "  frequency-both  both tones off together, the same way and opposite ways: the same\n"
         "                limits (Q.24, ES 201 235-3)\n";
    t += Format(
        "  twist         one group at %g dBm0, the other stepped down %d dB at a time: accepted from\n",
        TwistTopDBm0, full.TwistStepDb);
    t += Format("                the high group %d dB below to %d dB above the low one (Q.24, AT&T)\n",
                TwistHighBelowDb, TwistHighAboveDb);
    // Both namespaces are in use and both declare LevelTopDBm0 and LevelBottomDBm0, so each is
    // qualified. The sweep's values are the swept range; the limit's values are the requirement.
    t += Format("  level         both tones from %+d to %d dBm0: accepted from %d to %d dBm0 (Q.24, AT&T)\n",
                sweep::LevelTopDBm0, sweep::LevelBottomDBm0, limit::LevelTopDBm0, limit::LevelBottomDBm0);
    t += Format("  level-reject  both tones from %d to %d dBm0: nothing read at %d dBm0 and below\n",
                LevelRejectTopDBm0, LevelRejectBottomDBm0, RejectBelowDBm0);
    t += "                (Q.24, AT&T column); dynamic-range: the widest span read right (with the\n";
    t += Format(
        "                level test's signals when both run) at least %d dB (MT8870-class data sheets)\n",
        DynamicRangeDb);
    t += Format(
        "  duration      tones of %d to %d ms: accepted from %d ms, rejected up to %d ms (Q.24, AT&T)\n",
        DurationMinMs, DurationMaxMs, AcceptMs, RejectMs);
    t += Format("  pause         two %d ms tones %d to %d ms apart: two digits from %d ms (Q.24, AT&T)\n",
                PairToneMs, PauseMinMs, PauseMaxMs, limit::PauseMs);
    t +=
        Format("  interruption  two %d ms halves of a tone %d to %d ms apart: one digit up to %d ms (Q.24)\n",
               HalfToneMs, GapMinMs, GapMaxMs, GapMs);
    t += Format("  cycle         strings with repeated keys (1111, 5555), tone and pause each %d down to\n",
                CycleLongestMs);
    // A cycle's length is its tone plus its pause, summed here for the text.
    t += Format("                %d ms: every digit of a %d ms cycle (%d ms tone, %d ms pause) read (Q.24,\n",
                CycleShortestMs, CycleToneMs + CyclePauseMs, CycleToneMs, CyclePauseMs);
    t += "                AT&T column); the shortest cycle read right\n";
    t += Format(
        "  noise         %d x the %zu keys at %g dBm0 with white noise, SNR per tone from %d to %d dB:\n",
        full.NoiseRounds, KeyCount, DecodeDBm0, NoiseTopDb, NoiseBottomDb);
    t += Format("                every digit read at %d dB (the common receiver figure)\n", NoiseSnrDb);
    t += Format("  dial-tone     the %zu keys at %g dBm0 under a continuous %s or %s dial tone,\n", KeyCount,
                ChannelDBm0, DialToneName(0), DialToneName(1));
    // DialToneBelowDb is negative (it is the bottom of the sweep), so it is negated to read as "N
    // dB below". DialToneDb keeps its sign through %+d.
    t +=
        Format("                %d dB below to %d dB above each tone: every digit read up to %+d dB (Mitel\n",
               -DialToneBelowDb, DialToneAboveDb, DialToneDb);
    t += "                tape and spandsp's receiver tests; the data sheets give about 22 dB)\n";
    t += Format("  third-tone    the keys at %g dBm0 with a third sine of %d to %d Hz (not within %g %%\n",
                ChannelDBm0, ThirdToneLowHz, ThirdToneHighHz, ThirdToneGuard * 100);
    // ThirdToneDb is negated for the same "N dB below" wording; ThirdToneGuard is a fraction, and
    // the line above multiplies it by 100 to give the percent.
    t += Format("                of a DTMF frequency): every digit read with it %d dB below each tone\n",
                -ThirdToneDb);
    t += "                (MT8870-class data sheets)\n"
         "  codec         the decode test through G.711 u-law and A-law, G.726 32 kbit/s, GSM 06.10,\n"
         "                IMA ADPCM, AMR-NB 12.2 and 4.75 kbit/s: every digit read after G.711, G.726\n"
         "                and GSM 06.10, the codecs that keep a tone's shape (real calls)\n";
    // Each echo's DownDb is printed after a minus sign, so it is held as a positive attenuation.
    t += Format(
        "  echo          the decode test with itself %d ms later at -%g dB, or %d ms later at -%g dB:\n",
        Echoes[0].DelayMs, Echoes[0].DownDb, Echoes[1].DelayMs, Echoes[1].DownDb);
    t += "                every digit read once; an echo apart from its tone may be read too\n";
    t += Format("  talk-down     the %zu keys x %d at %g dBm0 over the talk-off speech at %g dBm0 (active\n",
                KeyCount, full.TalkDownRounds, ChannelDBm0, TalkDownSpeechDBm0);
    t += "                level): every digit read (the Mitel tape's talk-down idea)\n";
    t += Format("  timing        the decode test: each burst's start and end within %d ms (the bench's\n",
                TimingMs);
    t += "                detectors only: a decoder prints no times)\n"
         "  talk-off      speech and music from --talk-off files, else speech made with espeak-ng\n"
         "                and festival (about 25 minutes, 10 languages; kept in the build folder's\n"
         "                speech cache): no digit taken (digits per hour)\n";
    return t;
}

// UsageTail goes into the help unformatted, unlike the other pieces, so its text is printed
// exactly as written.
const char* const UsageTail =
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
    "  -h, --help    show this text\n"
    "\n"
    "Exit status: 0 when it ran (whatever passed), 2 on a bad option, an output that cannot be\n"
    "written (standard output included), or a decoder that cannot be started at all; 128 + N\n"
    "when signal N ended it (no file is left behind then). Temporary files go under TMPDIR.\n";

// The tests named in List (comma-separated), each once, in the order given; a requirement's name
// stands for the sweep that serves it.
bool ParseSweeps(const std::string& List, std::vector<TSweep>& Sweeps, std::string& Error) {
    // Clearing first makes a repeated --tests replace the earlier list rather than add to it.
    Sweeps.clear();
    size_t i = 0;
    // Looping while i <= size lets the text after the last comma be read as a name, even when it
    // is empty. For "a,b": i=0 reads "a" and ends at 1, i=2 reads "b" and ends at 3, then i=4
    // stops the loop.
    while (i <= List.size()) {
        const size_t end = std::min(List.find(',', i), List.size());
        std::string name = List.substr(i, end - i);
        // Requirement names stand for the sweep that serves them: frequency-accept and
        // frequency-reject both select the frequency sweep.
        if (name == "frequency-accept" || name == "frequency-reject") name = "frequency";
        if (name == "dynamic-range") name = "level-reject";
        const TSweep* s = std::find_if(std::begin(AllSweeps), std::end(AllSweeps),
                                       [&](TSweep S) { return name == SweepName(S); });
        // The comma expression sets Error and returns false in one statement; the partly filled
        // Sweeps is left as it is.
        if (s == std::end(AllSweeps)) return Error = "unknown test '" + name + "' in --tests", false;
        // A duplicate is dropped and the first position kept, so "level,twist,level" gives level,
        // twist.
        if (std::find(Sweeps.begin(), Sweeps.end(), *s) == Sweeps.end()) Sweeps.push_back(*s);
        i = end + 1;
    }
    return true;
}

} // namespace

// The default timeout is read from a fresh TConformOptions, so the help always shows the same
// default the parser starts from.
std::string HelpText() {
    return Format(Usage, DBm0BelowFullScaleDb) + LabOptionsHelp +
           Format(UsageDecoder, TConformOptions().TimeoutS) + TestsHelp() + UsageTail;
}

TParsed ParseOptions(int Argc, char** Argv, TConformOptions& O, std::string& Error) {
    TCommandLine args(Argc, Argv);
    // Clearing Error matters because ParseLabOption reports a bad lab option by returning true
    // with a non-empty Error. A stale message would turn a good option into a failure.
    Error.clear();
    while (args.Next()) {
        const char* v = nullptr;
        // True means the argument was one of the lab's options; only then does Error say whether
        // it was wrong. False passes the argument on to this file's own options.
        if (ParseLabOption(args, O.Lab, Error)) {
            if (!Error.empty()) return TParsed::Error;
        } else if (args.Help()) {
            return TParsed::Help;
        } else if (args.Option("--decoder", v)) {
            if (v == nullptr) return ParseError(Error, "--decoder needs a command");
            // Each --decoder adds a command, so several decoders run side by side.
            O.Decoders.push_back(v);
        } else if (args.Option("--detector", v)) {
            if (v == nullptr) return ParseError(Error, "--detector needs sinsos, goertzel or both");
            // The value is stored before it is checked; a bad one ends the parse with an error
            // anyway.
            O.Detector = v;
            if (O.Detector != "sinsos" && O.Detector != "goertzel" && O.Detector != "both")
                return ParseError(Error,
                                  "--detector takes sinsos, goertzel or both, not '" + O.Detector + "'");
        } else if (args.Option("--timeout", v)) {
            if (v == nullptr) return ParseError(Error, "--timeout needs a number of seconds");
            // The negated range test also refuses NaN, because every comparison with NaN is false.
            if (!ParseNumber(v, O.TimeoutS) || !(O.TimeoutS > 0 && O.TimeoutS <= 86400))
                return ParseError(Error,
                                  std::string("bad --timeout '") + v + "': seconds above 0, at most 86400");
        } else if (args.Option("--tests", v)) {
            if (v == nullptr) return ParseError(Error, "--tests needs a list of tests");
            // ParseSweeps replaces O.Sweeps, so the last --tests given wins.
            if (!ParseSweeps(v, O.Sweeps, Error)) return TParsed::Error;
        } else if (args.Options("--talk-off", O.TalkOffFiles)) {
            if (O.TalkOffFiles.empty()) return ParseError(Error, "--talk-off needs at least one file");
        } else if (args.Option("--json", v)) {
            if (v == nullptr) return ParseError(Error, "--json needs a file");
            O.JsonPath = v;
        } else if (args.Option("--plot", v)) {
            if (v == nullptr) return ParseError(Error, "--plot needs a file");
            O.PlotPath = v;
        } else if (args.Flag("--csv")) {
            O.Csv = true;
        } else if (args.Flag("--short")) {
            O.Short = true;
        } else {
            // Any argument that no branch above takes ends the parse with an error naming it.
            return ParseError(Error, UnknownOption(args.Arg()));
        }
    }
    // Run is reached only after every argument has been taken by some branch.
    return TParsed::Run;
}

bool CheckOptions(const TConformOptions& O, std::string& Error) {
    if (O.Decoders.empty() && O.Detector.empty())
        return Error = "give a subject: --decoder 'COMMAND' or --detector D (try --help)", false;
    const TLabOptions& lab = O.Lab;
    // The lab's options count only when given: the Has flags record that, so the lab's defaults
    // alone do not trigger this.
    if (O.Detector.empty() && (lab.Receiver || lab.HasRate || lab.HasBlock || lab.HasHop))
        return Error = "--receiver, --rate, --block and --hop go with --detector", false;
    // Whether --timeout was given is judged by its value differing from the default. Giving
    // exactly the default value without --decoder is not told apart from leaving it out.
    if (O.Decoders.empty() && O.TimeoutS != TConformOptions().TimeoutS)
        return Error = "--timeout goes with --decoder", false;
    return true;
}
