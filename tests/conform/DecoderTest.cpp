// Decoder commands: how a command line is split, and stub decoders (small scripts) that answer,
// fail, crash and hang, run by the subject and by the program as a whole.
#include "Decoder.h"
#include "Runner.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <sndfile.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string Stubs = CONFORM_STUBS;

TEST(Decoder, CommandsSplitLikeAShellWithoutExpanding) {
    const struct {
        const char* Command;
        std::vector<std::string> Words;
    } table[] = {
        {"multimon-ng -q -a DTMF", {"multimon-ng", "-q", "-a", "DTMF"}},
        {"  a\t b  ", {"a", "b"}},
        {"sh -c 'echo $1 | tr a b' x", {"sh", "-c", "echo $1 | tr a b", "x"}},
        {"\"a b\"c 'd'\"e\"", {"a bc", "de"}},
        {"\"q\\\"x\\\\y\\n\"", {"q\"x\\y\\n"}},
        {"a\\ b \\'c", {"a b", "'c"}},
        {"$HOME ~ *.wav", {"$HOME", "~", "*.wav"}},
        {"a '' b", {"a", "", "b"}},
    };
    for (const auto& t : table) {
        std::vector<std::string> words;
        std::string error;
        ASSERT_TRUE(SplitCommand(t.Command, words, error)) << t.Command << ": " << error;
        EXPECT_EQ(words, t.Words) << t.Command;
    }
    for (const char* bad : {"a 'b", "a \"b", "a b\\", "", "   "}) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_FALSE(SplitCommand(bad, words, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Decoder, OnlyDtmfCharactersAreDigits) {
    EXPECT_EQ(DtmfCharacters("DTMF: 5\nDTMF: #\n"), "D5D#");
    EXPECT_EQ(DtmfCharacters("read: 1 2 3 * (abcd) E F\n"), "123*");
    EXPECT_EQ(DtmfCharacters("ABCD0123456789*#"), "ABCD0123456789*#");
    EXPECT_EQ(DtmfCharacters("none here\n"), "");
}

// The pixels of the picture at Png whose colour Is(R, G, B) picks out; one count per predicate.
std::vector<size_t> Pixels(const std::string& Png,
                           const std::vector<std::function<bool(int, int, int)>>& Is) {
    std::vector<size_t> counts(Is.size(), 0);
    cairo_surface_t* s = cairo_image_surface_create_from_png(Png.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
                const uint32_t p =
                    reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x];
                for (size_t k = 0; k < Is.size(); ++k)
                    counts[k] += Is[k]((p >> 16) & 255, (p >> 8) & 255, p & 255);
            }
    }
    cairo_surface_destroy(s);
    return counts;
}

class Stub : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dtmf-conform-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        Signal.Name = "level-m10dBm0";
        Signal.Samples = {0, 100, -100, 32767, -32768, 5};
        Wav = Dir + "/level-m10dBm0.wav";
        std::string error;
        ASSERT_TRUE(WriteWav(Wav, Signal.Samples, error)) << error;
    }
    void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

    TOutcome Read(const std::string& Command, double TimeoutS = 10) {
        std::vector<std::string> words;
        std::string error;
        EXPECT_TRUE(SplitCommand(Command, words, error)) << error;
        TDecoderSubject s(Command, words, TimeoutS);
        return s.Read(Signal, Wav);
    }

    // Runs the program with Args, Prefix in front of it (variables, a wrapper); standard output and
    // error go to files in Dir.
    struct TRun {
        int Status;
        std::string Out, Err;
    };
    TRun Program(const std::string& Args, const std::string& Prefix = "") {
        const std::string out = Dir + "/stdout", err = Dir + "/stderr";
        const int raw =
            std::system((Prefix + "'" CONFORM_EXE "' " + Args + " >'" + out + "' 2>'" + err + "'").c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    }
    // Whether Pid has been killed: gone, or a zombie until init reaps it; it is given a moment. One
    // still running is killed here, so that a failed test leaves nothing behind.
    static bool Gone(pid_t Pid) {
        for (int i = 0; i < 200; ++i) {
            const std::string stat = Slurp("/proc/" + std::to_string(Pid) + "/stat");
            const size_t paren = stat.rfind(')');
            if (stat.empty() || (paren != std::string::npos && stat.compare(paren, 4, ") Z ") == 0))
                return true;
            usleep(10000);
        }
        kill(Pid, SIGKILL);
        return false;
    }
    static std::string Slurp(const std::string& P) {
        std::ifstream in(P);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string Dir, Wav;
    TCase Signal;
};

// How each stub's run ends up: its digits, or a failure and its reason.
TEST_F(Stub, AnswersAndFailuresOfStubDecoders) {
    const struct {
        std::string Command;
        TReadStatus Status;
        const char* Digits;
        const char* Error; // part of the reason
    } table[] = {
        {Stubs + "/answer.sh 147*", TReadStatus::Read, "147*", ""},
        {Stubs + "/answer.sh ''", TReadStatus::Read, "", ""},
        {Stubs + "/answer.sh 'result: 4 5 6 # (ok), level high'", TReadStatus::Read, "456#", ""},
        {Stubs + "/crash.sh", TReadStatus::Failed, "", "killed by signal 11"},
        {Stubs + "/fail.sh", TReadStatus::Failed, "", "exit status 3: cannot read the signal"},
        {"sh -c 'exit 0'", TReadStatus::Read, "", ""},
        {Stubs + "/no-such-decoder", TReadStatus::NotStarted, "", "No such file or directory"},
        {Stubs + "/README-not-a-program", TReadStatus::NotStarted, "", "cannot start"},
    };
    for (const auto& t : table) {
        const TOutcome o = Read(t.Command);
        EXPECT_EQ(int(o.Status), int(t.Status)) << t.Command << ": " << o.Error;
        EXPECT_EQ(o.Digits, t.Digits) << t.Command;
        EXPECT_NE(o.Error.find(t.Error), std::string::npos) << t.Command << ": " << o.Error;
    }
}

// The path comes last, the command's quoted words arrive whole, and the file is the signal as
// 8000 Hz 16-bit mono WAV.
TEST_F(Stub, TheDecoderGetsTheSignalAsItsLastArgument) {
    const std::string copy = Dir + "/copy.wav";
    const TOutcome o = Read(Stubs + "/copy.sh '" + copy + "' 'a b'");
    ASSERT_EQ(int(o.Status), int(TReadStatus::Read)) << o.Error;
    EXPECT_EQ(o.Digits, "3");
    SF_INFO info{};
    SNDFILE* f = sf_open(copy.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<int16_t> back(16);
    back.resize(size_t(sf_read_short(f, back.data(), 16)));
    sf_close(f);
    EXPECT_EQ(back, Signal.Samples);
}

// A hanging decoder is killed at the limit, with the child it left behind.
TEST_F(Stub, HangPastTheLimitIsKilledWithItsGroup) {
    const std::string pidFile = Dir + "/child.pid";
    const auto start = std::chrono::steady_clock::now();
    const TOutcome o = Read(Stubs + "/hang.sh '" + pidFile + "'", 0.5);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(int(o.Status), int(TReadStatus::Failed));
    EXPECT_EQ(o.Error, "no result within 0.5 s (killed)");
    EXPECT_GE(took, 0.5);
    EXPECT_LT(took, 5.0);
    const pid_t child = pid_t(std::atol(Slurp(pidFile).c_str()));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Gone(child)) << "the hanging decoder's child " << child << " still runs";
}

// The program as a whole: verdicts from a stub, the JSON and CSV outputs, and its exit status.
TEST_F(Stub, ProgramReportsAStubsScorecard) {
    const std::string json = Dir + "/card.json";
    const TRun r = Program("--short --tests decode,interruption --decoder \"" + Stubs +
                           "/answer.sh '1 5 9 D'\" --json '" + json + "'");
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, ""); // no progress line when standard error is no terminal
    EXPECT_NE(r.Out.find("decode  "), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\n1 of 2 tests pass\n"), std::string::npos) << r.Out;
    // The short decode sweep is the 16 keys once: 4 of them right, so it fails; the short interruption
    // sweep's keys are 1 5 9 D, bridged at every gap.
    const std::string card = Slurp(json);
    EXPECT_NE(card.find("{\"subject\": \"decoder: " + Stubs + "/answer.sh '1 5 9 D'\", \"tests\": ["),
              std::string::npos)
        << card;
    EXPECT_NE(
        card.find("{\"test\": \"decode\", \"requirement\": \"the 16 keys x 1 at -4 dBm0 per tone, 50 ms "
                  "on, 50 ms off: each burst read once, right\", \"measured\": \"4 of 16 read right\", "
                  "\"pass\": false}"),
        std::string::npos)
        << card;
    EXPECT_NE(card.find("\"measured\": \"gaps up to 20 ms bridged\", \"pass\": true}\n]}\n"),
              std::string::npos)
        << card;

    const TRun csv = Program("--short --csv --tests interruption --decoder \"" + Stubs + "/answer.sh 159D\"");
    EXPECT_EQ(csv.Status, 0) << csv.Err;
    EXPECT_EQ(csv.Out,
              "test,requirement,measured,pass\ninterruption,a tone interrupted by a gap of 10 ms or less "
              "read as one digit,gaps up to 20 ms bridged,true\n");
}

// Talk-off audio of the user's at another rate: brought to 8000 Hz, its length gives the rate per hour.
TEST_F(Stub, ProgramCountsTalkOffDigitsPerHourOfTheGivenAudio) {
    const std::string speech = Dir + "/speech.wav";
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(speech.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const std::vector<int16_t> frames(size_t(2 * 16000 * 6), 100); // six seconds
    ASSERT_EQ(sf_writef_short(f, frames.data(), 16000 * 6), 16000 * 6);
    sf_close(f);
    const TRun r = Program("--csv --tests talk-off --talk-off '" + speech + "' '" + speech +
                           "' --decoder \"" + Stubs + "/answer.sh 7\"");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out,
              "test,requirement,measured,pass\ntalk-off,no digit taken from speech or music,2 digits in 0.2 "
              "min of audio (600 per hour),false\n");
}

TEST_F(Stub, ProgramGoesOnPastAHangingDecoder) {
    const auto start = std::chrono::steady_clock::now();
    const TRun r = Program("--short --csv --tests decode,level --timeout 0.3 --decoder \"" + Stubs +
                           "/hang.sh '" + Dir + "/pid'\"");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_LT(took, 10.0);
    EXPECT_NE(r.Out.find(",decoder failed on decode: no result within 0.3 s (killed),false\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(
        r.Out.find(",decoder failed on level-p3dBm0: no result within 0.3 s (killed) (53 signals not run),"
                   "false\n"),
        std::string::npos)
        << r.Out;
}

// The picture: one panel per frequency and per other sweep, the limits in green and red, the
// subject's curve in its colour; a failed run leaves none.
TEST_F(Stub, ProgramDrawsTheResponses) {
    const std::string png = Dir + "/card.png";
    const TRun r = Program("--short --tests frequency,level --plot '" + png + "' --decoder \"" + Stubs +
                           "/answer.sh 159D\"");
    ASSERT_EQ(r.Status, 0) << r.Err;
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 1240);
    EXPECT_EQ(cairo_image_surface_get_height(s), 1550); // seven rows of four panels
    cairo_surface_destroy(s);
    const std::vector<size_t> n =
        Pixels(png, {[](int R, int G, int B) { return G > 140 && R < 90 && B < 100; },
                     [](int R, int G, int B) { return R > 190 && G < 60 && B < 50; },
                     // smoothed lines blend with the background
                     [](int R, int G, int B) { return B > R + 60 && B > G + 40; }});
    const size_t green = n[0], red = n[1], blue = n[2];
    // Ten panels with limits (two green and two red lines in each frequency panel, two green in the
    // level panel), and the curve of a decoder that reads one key of the four of each frequency: a
    // quarter up in every frequency panel.
    EXPECT_GT(green, 18u * 100u);
    EXPECT_GT(red, 16u * 100u);
    EXPECT_GT(blue, 8u * 200u);

    const std::string bad = Dir + "/bad.png";
    const TRun failed =
        Program("--short --tests level --plot '" + bad + "' --decoder " + Stubs + "/no-such-decoder");
    EXPECT_EQ(failed.Status, 2);
    EXPECT_NE(access(bad.c_str(), F_OK), 0) << "a failed run left its picture";
}

// Interrupted while a decoder hangs: the decoder's group is killed and the signal files are gone.
TEST_F(Stub, ProgramInterruptedLeavesNothingBehind) {
    const std::string tmp = Dir + "/tmp", pidFile = Dir + "/child.pid";
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    const TRun r = Program("--tests level --decoder \"" + Stubs + "/hang.sh '" + pidFile + "'\"",
                           "TMPDIR='" + tmp + "' timeout -s INT --preserve-status 1 ");
    EXPECT_EQ(r.Status, 128 + SIGINT) << r.Err;
    EXPECT_EQ(r.Out, "");
    const pid_t child = pid_t(std::atol(Slurp(pidFile).c_str()));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Gone(child)) << "the hanging decoder's child " << child << " still runs";
    DIR* d = opendir(tmp.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> left;
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) left.push_back(e->d_name);
    closedir(d);
    EXPECT_TRUE(left.empty()) << "left in TMPDIR: " << left[0];
}

TEST_F(Stub, ProgramRefusesBadOptionsAndUnstartableDecoders) {
    const struct {
        std::string Args;
        std::string Error;
    } table[] = {
        {"", "give a subject"},
        {"--detector sinsos --decoder", "--decoder needs a command"},
        // Found before the detectors run: this takes no time.
        {"--detector both --decoder " + Stubs + "/answer.sh --decoder " + Stubs + "/no-such-decoder",
         "cannot start " + Stubs + "/no-such-decoder"},
        {"--detector fft", "--detector takes sinsos, goertzel or both, not 'fft'"},
        {"--decoder x --receiver", "--receiver, --rate, --block and --hop go with --detector"},
        {"--detector sinsos --block 0", "--block takes a number of samples from 1"},
        {"--detector sinsos --timeout 3", "--timeout goes with --decoder"},
        {"--detector sinsos --tests level --plot /no/such/dir/p.png", "cannot write the picture"},
        {"--decoder x --talk-off /no/such/file.wav", "--talk-off: "},
        {"--decoder", "--decoder needs a command"},
        {"--decoder \"a 'b\"", "unterminated ' quote"},
        {"--decoder ''", "the decoder command is empty"},
        {"--decoder x --timeout 0", "bad --timeout '0'"},
        {"--decoder x --timeout 1s", "bad --timeout '1s'"},
        {"--decoder x --tests decode,frequencies", "unknown test 'frequencies'"},
        {"--decoder x --bogus", "unknown option '--bogus'"},
        {"--decoder " + Stubs + "/no-such-decoder --tests level",
         "cannot start " + Stubs + "/no-such-decoder"},
        {"--decoder " + Stubs + "/answer.sh --json /no/such/dir/card.json",
         "cannot write '/no/such/dir/card.json'"},
    };
    for (const auto& t : table) {
        const TRun r = Program(t.Args);
        EXPECT_EQ(r.Status, 2) << t.Args;
        EXPECT_EQ(r.Out, "") << t.Args;
        EXPECT_NE(r.Err.find(t.Error), std::string::npos) << t.Args << ": " << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << t.Args << ": " << r.Err;
    }
}

// The command line as the analyser's: a value after an equals sign or as the next argument, -h
// as --help.
TEST_F(Stub, ProgramTakesOptionsInEitherForm) {
    const std::string decoder = Stubs + "/answer.sh 159D";
    const TRun apart =
        Program("--short --csv --tests interruption --timeout 5 --decoder \"" + decoder + "\"");
    ASSERT_EQ(apart.Status, 0) << apart.Err;
    const TRun joined =
        Program("--short --csv --tests=interruption --timeout=5 --decoder=\"" + decoder + "\"");
    ASSERT_EQ(joined.Status, 0) << joined.Err;
    EXPECT_EQ(joined.Out, apart.Out);
    EXPECT_NE(joined.Out.find("interruption,"), std::string::npos) << joined.Out;
    const TRun detector = Program("--short --tests=decode --detector=sinsos --receiver");
    ASSERT_EQ(detector.Status, 0) << detector.Err;
    EXPECT_EQ(detector.Out.rfind("subject: sinsos at --receiver (8000 Hz, block 144, hop 72)\n", 0), 0u)
        << detector.Out;
    EXPECT_EQ(detector.Out.find("goertzel"), std::string::npos) << detector.Out;
    // Both values of --talk-off=FILE FILE: one is missing, so the run stops there.
    const TRun talkOff = Program("--decoder x --talk-off='" + Dir + "/level-m10dBm0.wav' /no/such/file.wav");
    EXPECT_EQ(talkOff.Status, 2);
    EXPECT_NE(talkOff.Err.find("/no/such/file.wav"), std::string::npos) << talkOff.Err;
    const TRun help = Program("--help"), h = Program("-h");
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("usage: dtmfbench-conform ", 0), 0u) << help.Out;
    EXPECT_EQ(h.Status, 0);
    EXPECT_EQ(h.Out, help.Out);
}

// What is in Folder, but . and ..
std::vector<std::string> Listing(const std::string& Folder) {
    std::vector<std::string> out;
    DIR* d = opendir(Folder.c_str());
    if (d == nullptr) return {"(no folder " + Folder + ")"};
    while (const dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// Several subjects in one run: one table with a column each, CSV with a subject column, JSON a list,
// one picture with a curve per subject.
TEST_F(Stub, ProgramRunsSeveralSubjectsSideBySide) {
    const std::string a = "--decoder \"" + Stubs + "/answer.sh 159D\"",
                      b = "--decoder \"" + Stubs + "/answer.sh 1\"";
    const TRun csv = Program("--short --csv --tests decode,interruption " + a + " " + b);
    ASSERT_EQ(csv.Status, 0) << csv.Err;
    const std::string sa = "decoder: " + Stubs + "/answer.sh 159D", sb = "decoder: " + Stubs + "/answer.sh 1";
    EXPECT_EQ(csv.Out.substr(0, csv.Out.find('\n')), "subject,test,requirement,measured,pass");
    EXPECT_NE(csv.Out.find(
                  sa + ",interruption,a tone interrupted by a gap of 10 ms or less read as one digit,gaps up "
                       "to 20 ms bridged,true\n"),
              std::string::npos)
        << csv.Out;
    EXPECT_NE(csv.Out.find(sb +
                           ",interruption,a tone interrupted by a gap of 10 ms or less read as one digit,not "
                           "bridged at 1 ms,false\n"),
              std::string::npos)
        << csv.Out;
    EXPECT_EQ(std::count(csv.Out.begin(), csv.Out.end(), '\n'), 5);

    const std::string json = Dir + "/cards.json", png = Dir + "/cards.png";
    const TRun table = Program("--short --tests decode,interruption " + a + " " + b + " --json '" + json +
                               "' --plot '" + png + "'");
    ASSERT_EQ(table.Status, 0) << table.Err;
    // One header row naming both, one row per test with a cell each, the passes of each.
    EXPECT_EQ(table.Out.find("test  "), 0u) << table.Out;
    EXPECT_NE(table.Out.find("pass: gaps up to 20 ms bridged"), std::string::npos) << table.Out;
    EXPECT_NE(table.Out.find("FAIL: not bridged at 1 ms"), std::string::npos) << table.Out;
    EXPECT_NE(table.Out.find("FAIL: 4 of 16 read right"), std::string::npos) << table.Out;
    const std::string last = table.Out.substr(table.Out.rfind("\npasses") + 1);
    EXPECT_NE(last.find("1 of 2"), std::string::npos) << last;
    EXPECT_NE(last.find("0 of 2"), std::string::npos) << last;
    EXPECT_LT(last.find("1 of 2"), last.find("0 of 2")) << last;
    const std::string cards = Slurp(json);
    EXPECT_EQ(cards.substr(0, 14), "[\n{\"subject\": ") << cards;
    EXPECT_NE(cards.find("]}\n,\n{\"subject\": \"" + sb + "\""), std::string::npos) << cards;
    EXPECT_EQ(cards.substr(cards.size() - 6), "\n]}\n]\n") << cards;
    // The two curves: the first subject's blue, the second's orange.
    const std::vector<size_t> n =
        Pixels(png, {[](int R, int G, int B) { return B > R + 60 && B > G + 40; },
                     [](int R, int G, int B) { return R > 180 && G > 60 && G < 140 && B < 60; }});
    const size_t blue = n[0], orange = n[1];
    EXPECT_GT(blue, 100u);
    EXPECT_GT(orange, 100u);

    // The bench's detectors and a decoder together.
    const TRun mixed = Program("--short --csv --tests decode --detector sinsos --receiver " + a);
    ASSERT_EQ(mixed.Status, 0) << mixed.Err;
    EXPECT_NE(mixed.Out.find("\"sinsos at --receiver (8000 Hz, block 144, hop 72)\",decode,"),
              std::string::npos)
        << mixed.Out;
    EXPECT_NE(mixed.Out.find(sa + ",decode,"), std::string::npos) << mixed.Out;
}

// --json and --plot never touch what is there before the run has succeeded, follow a link to its
// file, and leave no temporary file beside it.
TEST_F(Stub, ProgramOutputsAppearWholeOrNotAtAll) {
    const std::string keepJson = Dir + "/keep.json", keepPng = Dir + "/keep.png",
                      target = Dir + "/target.json", link = Dir + "/link.json";
    for (const std::string& f : {keepJson, keepPng, target})
        std::ofstream(f) << "keep";
    ASSERT_EQ(symlink("target.json", link.c_str()), 0);
    const std::string before = "--short --tests level --decoder " + Stubs + "/no-such-decoder";
    for (const std::string& out :
         {"--json '" + keepJson + "'", "--plot '" + keepPng + "'", "--json '" + link + "'"}) {
        const TRun r = Program(before + " " + out);
        EXPECT_EQ(r.Status, 2) << out;
        EXPECT_NE(r.Err.find("cannot start"), std::string::npos) << r.Err;
    }
    EXPECT_EQ(Slurp(keepJson), "keep");
    EXPECT_EQ(Slurp(keepPng), "keep");
    EXPECT_EQ(Slurp(target), "keep");
    // A run that succeeds replaces the link's file, and the link stays a link.
    const TRun ok = Program("--short --tests interruption --decoder \"" + Stubs +
                            "/answer.sh 159D\" --json '" + link + "' --plot '" + keepPng + "'");
    ASSERT_EQ(ok.Status, 0) << ok.Err;
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Slurp(target).substr(0, 12), "{\"subject\": ");
    EXPECT_EQ(Slurp(keepPng).substr(1, 3), "PNG");
    // The new files have the ordinary mode, not the temporary file's 0600.
    ASSERT_EQ(stat(keepPng.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0044, 0u);
    EXPECT_EQ(Listing(Dir), (std::vector<std::string>{"keep.json", "keep.png", "level-m10dBm0.wav",
                                                      "link.json", "stderr", "stdout", "target.json"}));
}

// A target that is not a regular file is refused before the run, with one line, and stays as it was:
// a FIFO, a folder, a device (where this user may make one), and links to them.
TEST_F(Stub, ProgramRefusesOutputsThatAreNoRegularFile) {
    const std::string fifo = Dir + "/fifo", folder = Dir + "/folder", device = Dir + "/null",
                      pids = Dir + "/pid";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(symlink("fifo", (Dir + "/to-fifo").c_str()), 0);
    std::vector<std::string> targets = {fifo, folder, Dir + "/to-fifo"};
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) targets.push_back(device);
    for (const std::string& t : targets)
        for (const char* option : {"--json", "--plot"}) {
            // A run would take the hanging decoder's 10 s; refused, it takes nothing and starts nothing.
            const auto start = std::chrono::steady_clock::now();
            const TRun r = Program("--short --tests level " + std::string(option) + " '" + t +
                                   "' --decoder \"" + Stubs + "/hang.sh '" + pids + "'\"");
            const double took =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(r.Status, 2) << option << " " << t;
            EXPECT_NE(r.Err.find("not a regular file (refused)"), std::string::npos) << r.Err;
            EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
            EXPECT_LT(took, 5.0);
            EXPECT_NE(access(pids.c_str(), F_OK), 0) << "the decoder ran";
        }
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    if (targets.size() == 4) {
        ASSERT_EQ(stat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST_F(Stub, ProgramFailsWhenStandardOutputCannotBeWritten) {
    const std::string err = Dir + "/stderr";
    const int raw = std::system(("'" CONFORM_EXE "' --short --tests interruption --decoder \"" + Stubs +
                                 "/answer.sh 159D\" >/dev/full 2>'" + err + "'")
                                    .c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_EQ(Slurp(err), "dtmfbench-conform: cannot write standard output: No space left on device\n");
}

// A decoder's daemons, in sessions of their own and with children of their own, end with its signal.
TEST_F(Stub, ProgramEndsEveryDescendantOfItsDecoders) {
    const std::string pids = Dir + "/pids";
    const TRun r =
        Program("--short --csv --tests decode,echo --decoder \"" + Stubs + "/daemon.sh '" + pids + "'\"");
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::ifstream in(pids);
    size_t n = 0;
    for (pid_t p = 0; in >> p; ++n)
        EXPECT_TRUE(Gone(p)) << "the decoder's daemon " << p << " still runs";
    EXPECT_EQ(n, 3u * 3u); // three a signal, three signals
}

// Interrupted or terminated at any moment, the first second included (while the speech is made),
// nothing is left: not in TMPDIR, not in the speech cache but finished clips, not beside the
// outputs; and the speech is made under TMPDIR.
TEST_F(Stub, ProgramInterruptedAtAnyMomentLeavesNoFile) {
    const std::string tmp = Dir + "/tmp", cache = Dir + "/cache", out = Dir + "/out",
                      log = Dir + "/engine.log";
    for (const std::string& d : {tmp, cache, out})
        ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    const std::string env =
        "PATH='" + Stubs + "/engines':\"$PATH\" STUB_LOG='" + log + "' STUB_DELAY=0.2 TMPDIR='" + tmp + "' ";
    const struct {
        const char* Signal;
        int Number;
        const char* After;
        const char* Cache; // the speech cache: none, or the folder
    } table[] = {{"INT", SIGINT, "0.05", ""},
                 {"TERM", SIGTERM, "0.3", ""},
                 {"INT", SIGINT, "0.7", "c"},
                 {"TERM", SIGTERM, "1.1", "c"},
                 {"INT", SIGINT, "1.6", "c"}};
    for (const auto& t : table) {
        const TRun r = Program("--tests talk-off,decode --json '" + out + "/card.json' --plot '" + out +
                                   "/card.png' --decoder \"" + Stubs + "/answer.sh 1\"",
                               env + "DTMFBENCH_SPEECH_CACHE='" + (*t.Cache ? cache : "") + "' timeout -s " +
                                   t.Signal + " --preserve-status " + t.After + " ");
        EXPECT_EQ(r.Status, 128 + t.Number) << t.Signal << " at " << t.After << ": " << r.Err;
        EXPECT_EQ(Listing(tmp), std::vector<std::string>{}) << t.Signal << " at " << t.After;
        EXPECT_EQ(Listing(out), std::vector<std::string>{}) << t.Signal << " at " << t.After;
        for (const std::string& f : Listing(cache))
            EXPECT_EQ(f.substr(f.size() - 4), ".raw") << "left in the cache: " << f;
    }
    // Every clip was to be written under TMPDIR when there was no cache; with one, into it.
    std::ifstream in(log);
    size_t n = 0;
    for (std::string path; std::getline(in, path); ++n)
        EXPECT_TRUE(path.compare(0, tmp.size() + 1, tmp + "/") == 0) << path;
    EXPECT_GT(n, 0u);
}

// The speech is made once: a second run takes it from the cache, named by what made it.
TEST_F(Stub, ProgramKeepsTheSpeechInItsCache) {
    const std::string cache = Dir + "/cache", log = Dir + "/engine.log";
    ASSERT_EQ(mkdir(cache.c_str(), 0755), 0);
    const std::string env = "PATH='" + Stubs + "/engines':\"$PATH\" STUB_LOG='" + log +
                            "' DTMFBENCH_SPEECH_CACHE='" + cache + "' ";
    const std::string args = "--short --csv --tests talk-off --decoder \"" + Stubs + "/answer.sh ''\"";
    const TRun first = Program(args, env);
    ASSERT_EQ(first.Status, 0) << first.Err;
    // The short plan's two espeak-ng clips of a second each; festival cannot be run here.
    EXPECT_NE(first.Out.find(",0 digits in 0.0 min of audio (0 per hour),true\n"), std::string::npos)
        << first.Out;
    const std::string once = Slurp(log);
    EXPECT_EQ(std::count(once.begin(), once.end(), '\n'), 2) << once;
    EXPECT_EQ(Listing(cache).size(), 2u);
    const TRun second = Program(args, env);
    ASSERT_EQ(second.Status, 0) << second.Err;
    EXPECT_EQ(second.Out, first.Out);
    EXPECT_EQ(Slurp(log), once) << "the speech was made again";
}

// Escape sequences from a decoder are shown escaped: in the table, the CSV and the messages.
TEST_F(Stub, ProgramEscapesControlCharacters) {
    const std::string command = "--short --tests interruption --decoder " + Stubs + "/escape.sh";
    for (const std::string& args : {command, command + " --csv"}) {
        const TRun r = Program(args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out.find('\033'), std::string::npos) << r.Out;
        EXPECT_EQ(r.Out.find('\007'), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("bad \\x1b]0;title\\x07"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("\\x1b[31mred"), std::string::npos) << r.Out;
    }
    const TRun bad = Program("--decoder \"$(printf '\\033[31mnope\\a')\"");
    EXPECT_EQ(bad.Status, 2);
    EXPECT_EQ(bad.Err.find('\033'), std::string::npos) << bad.Err;
    EXPECT_NE(bad.Err.find("cannot start \\x1b[31mnope\\x07: No such file or directory"), std::string::npos)
        << bad.Err;
}

} // namespace
