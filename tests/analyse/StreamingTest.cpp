// The analyser as a stream: standard input and raw PCM from pipes, memory that does not grow with the
// input, rows that come while the input is still open, JSON Lines against the CSV, many files with a
// long one at the head, and what bad input gets once rows are already out.
#include "AnalyseFixture.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

using namespace tones;

// Digits of 50 to 200 ms with pauses of 50 to 300 ms over white noise, at Rate, from Seed: a
// source of any length, a second at a time.
class TDigitSource {
public:
    TDigitSource(double Rate, uint32_t Seed) : FRate(Rate), FRng(Seed) {}
    std::vector<int16_t> Next(size_t Count) {
        std::vector<int16_t> x(Count);
        for (int16_t& v : x) {
            double s = FNoise(FRng);
            if (FTone > 0) {
                s += 6000 * (std::sin(FW1 * double(FI)) + std::sin(FW2 * double(FI)));
                ++FI;
                if (--FTone == 0) FPause = long((0.05 + 0.25 * FU(FRng)) * FRate);
            } else if (--FPause <= 0) {
                const int k = int(FU(FRng) * 16);
                FW1 = 2 * Pi * LowHz(k) / FRate;
                FW2 = 2 * Pi * HighHz(k) / FRate;
                FTone = long((0.05 + 0.15 * FU(FRng)) * FRate);
                FI = 0;
            }
            v = ClipToEven(s);
        }
        return x;
    }

private:
    double FRate;
    std::mt19937 FRng;
    std::normal_distribution<double> FNoise{0, 200};
    std::uniform_real_distribution<double> FU{0, 1};
    long FTone = 0, FPause = 100, FI = 0;
    double FW1 = 0, FW2 = 0;
};

// The samples as 16-bit little-endian bytes, Channels copies of each.
std::string RawBytes(const std::vector<int16_t>& X, int Channels = 1) {
    std::string b;
    for (int16_t v : X)
        for (int c = 0; c < Channels; ++c) {
            b += char(uint16_t(v) & 0xFF);
            b += char(uint16_t(v) >> 8);
        }
    return b;
}

// The digits as tones of ToneS, each after a pause of PauseS, then a last pause.
std::vector<int16_t> Digits(const std::string& Keys16, double Rate, double ToneS, double PauseS) {
    std::vector<int16_t> x;
    for (char c : Keys16) {
        x.resize(x.size() + size_t(PauseS * Rate), 0);
        const int k = int(std::strchr(Keys, c) - Keys);
        for (long i = 0; i < long(ToneS * Rate); ++i)
            x.push_back(ClipToEven(
                7000 * (Sine(1, LowHz(k), double(i), Rate) + Sine(1, HighHz(k), double(i), Rate, 1))));
    }
    x.resize(x.size() + size_t(PauseS * Rate), 0);
    return x;
}

// A child analyser with its standard input, output and error on pipes (output to /dev/null with
// OutToNull); the test writes and reads them, and Wait collects the rest. With a PeakFile the analyser
// runs through peak-of, a small process of its own, which leaves the analyser's peak memory there.
class TChild {
public:
    TChild(const std::vector<std::string>& Args, bool OutToNull = false,
           const std::vector<std::string>& Env = {}, const std::string& PeakFile = "")
        : FPeakFile(PeakFile) {
        int in[2], out[2], err[2];
        if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return;
        FPid = fork();
        if (FPid == 0) {
            dup2(in[0], 0);
            if (OutToNull) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
            } else {
                dup2(out[1], 1);
            }
            dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            for (const std::string& e : Env)
                putenv(strdup(e.c_str()));
            std::vector<char*> argv;
            if (!PeakFile.empty())
                argv = {const_cast<char*>(PEAK_OF_EXE), const_cast<char*>(PeakFile.c_str())};
            argv.push_back(const_cast<char*>(ANALYSE_EXE));
            for (const std::string& a : Args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        FIn = in[1];
        FOut = out[0];
        FErr = err[0];
        FErrReader = std::thread([this] { Drain(FErr, FErrText); });
    }
    // A test that fails part way leaves its child behind: it is stopped, not waited for.
    ~TChild() {
        CloseInput();
        if (FPid > 0) kill(FPid, SIGKILL);
        if (FPid > 0) Wait();
    }

    bool Write(const std::string& Bytes) {
        for (size_t at = 0; at < Bytes.size();) {
            const ssize_t n = write(FIn, Bytes.data() + at, Bytes.size() - at);
            if (n <= 0) return false;
            at += size_t(n);
        }
        return true;
    }
    void CloseInput() {
        if (FIn >= 0) close(FIn);
        FIn = -1;
    }
    // Reads standard output until Until holds for what has come or Seconds pass; true if it held.
    bool ReadUntil(const std::function<bool(const std::string&)>& Until, double Seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
        while (!Until(FOutText)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{FOut, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(FOut, buf, sizeof buf);
            if (n <= 0) return Until(FOutText);
            FOutText.append(buf, size_t(n));
        }
        return true;
    }
    const std::string& Out() const { return FOutText; }

    struct TEnd {
        int Status = -1;
        long PeakKb = 0;
        std::string Out, Err;
    };
    TEnd Wait() {
        CloseInput();
        TEnd e;
        if (FOut >= 0) {
            Drain(FOut, FOutText);
            close(FOut);
            FOut = -1;
        }
        int status = 0;
        if (FPid > 0 && waitpid(FPid, &status, 0) == FPid)
            e.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        FPid = -1;
        if (!FPeakFile.empty()) {
            std::ifstream in(FPeakFile);
            in >> e.PeakKb;
        }
        if (FErrReader.joinable()) FErrReader.join();
        close(FErr);
        e.Out = FOutText;
        e.Err = FErrText;
        return e;
    }

private:
    static void Drain(int Fd, std::string& Into) {
        char buf[65536];
        for (ssize_t n; (n = read(Fd, buf, sizeof buf)) > 0;)
            Into.append(buf, size_t(n));
    }
    std::string FPeakFile;
    pid_t FPid = -1;
    int FIn = -1, FOut = -1, FErr = -1;
    std::string FOutText, FErrText;
    std::thread FErrReader;
};

class Streaming : public Analyse {
protected:
    void SetUp() override {
        Analyse::SetUp();
        // A reader that goes away must not kill the test.
        std::signal(SIGPIPE, SIG_IGN);
    }

    // Writes mono 16-bit samples in Format at Rate.
    std::string WriteAs(const std::string& Name, const std::vector<int16_t>& X, int Rate, int Format) {
        SF_INFO info{};
        info.samplerate = Rate;
        info.channels = 1;
        info.format = Format;
        const std::string p = Path(Name);
        if (!sf_format_check(&info)) return "";
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        if (f == nullptr) return "";
        sf_write_short(f, X.data(), sf_count_t(X.size()));
        sf_close(f);
        return p;
    }
};

TEST_F(Streaming, EveryFormatFromAPipeAsFromAFileAndRawPcm) {
    const struct {
        const char* Name;
        int Format;
        bool FromPipe; // libsndfile reads it from a pipe
    } formats[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
        {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, true},
        {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
        {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, true},
        {"nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16, true},
        {"ircam", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, true},
        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true},
        {"x.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, true},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
        {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, false},
        {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, false},
        {"voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, false},
    };
    for (int rate : {8000, 11025, 48000}) {
        const std::vector<int16_t> y = Digits("1A5D", rate, 0.1, 0.1);
        for (const auto& f : formats) {
            const std::string file = WriteAs(std::to_string(rate) + "." + f.Name, y, rate, f.Format);
            ASSERT_FALSE(file.empty()) << f.Name;
            for (const char* setting : {"--receiver --digits", ""}) {
                const std::string tag = std::string(f.Name) + " at " + std::to_string(rate) + " " + setting;
                const TRun direct = Run(std::string(setting) + " '" + file + "'");
                ASSERT_EQ(direct.Status, 0) << tag << ": " << direct.Err;
                const TRun piped = Run(std::string(setting) + " - ", "cat '" + file + "' 2>/dev/null | ");
                if (f.FromPipe) {
                    EXPECT_EQ(piped.Status, 0) << tag << ": " << piped.Err;
                    EXPECT_EQ(piped.Err, "") << tag;
                    EXPECT_TRUE(piped.Out == direct.Out) << tag;
                } else {
                    EXPECT_EQ(piped.Status, 2) << tag;
                    EXPECT_EQ(piped.Out, "") << tag;
                    EXPECT_NE(piped.Err.find("cannot read from a pipe: give the file's name"),
                              std::string::npos)
                        << tag << ": " << piped.Err;
                    EXPECT_EQ(piped.Err.find('\n'), piped.Err.size() - 1) << tag;
                }
            }
        }
    }
    // Raw samples from a pipe are the WAV's, at every rate and channel count.
    const struct {
        int Rate, Channels, Channel;
    } raws[] = {{8000, 1, 1}, {16000, 2, 2}, {44100, 1, 1}, {8000, 3, 3}};
    for (const auto& r : raws) {
        const std::vector<int16_t> y = Digits("1A5D", r.Rate, 0.1, 0.1);
        const std::string wav = WriteAs("raw.wav", y, r.Rate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        const std::string format = std::to_string(r.Rate) + ":" + std::to_string(r.Channels);
        for (const std::vector<std::string>& setting :
             {std::vector<std::string>{"--receiver", "--digits"},
              std::vector<std::string>{"--rate", "file", "--block", "205", "--hop", "80"}}) {
            std::vector<std::string> args = setting;
            args.insert(args.end(), {"--raw", format, "--channel", std::to_string(r.Channel), "-"});
            TChild child(args);
            const std::string bytes = RawBytes(y, r.Channels);
            // In odd pieces, so that frames are split between reads.
            for (size_t at = 0; at < bytes.size(); at += 333)
                ASSERT_TRUE(child.Write(bytes.substr(at, 333)));
            const TChild::TEnd raw = child.Wait();
            std::string words;
            for (const std::string& w : setting)
                words += w + " ";
            const TRun wavRun = Run(words + "'" + wav + "'");
            EXPECT_EQ(raw.Status, 0) << format << ": " << raw.Err;
            EXPECT_TRUE(raw.Out == wavRun.Out) << format << " " << words;
            EXPECT_GT(raw.Out.size(), 200u) << format;
        }
    }
    // What --raw takes.
    for (const char* bad : {"--raw 999 -", "--raw 8000:0 -", "--raw 8000:65 -", "--raw x -", "--raw"}) {
        const TRun r = Run(bad);
        EXPECT_EQ(r.Status, 2) << bad;
        EXPECT_NE(r.Err.find("--raw takes RATE or RATE:CHANNELS"), std::string::npos) << bad << ": " << r.Err;
    }
    const TRun twice = Run("- -");
    EXPECT_EQ(twice.Status, 2);
    EXPECT_NE(twice.Err.find("give '-' once"), std::string::npos) << twice.Err;
}

// Feeds Seconds of generated 8 kHz digits to a child through its standard input, a second at a time.
void Feed(TChild& Child, double Seconds, uint32_t Seed) {
    TDigitSource source(8000, Seed);
    for (double done = 0; done < Seconds; done += 1)
        if (!Child.Write(RawBytes(source.Next(8000)))) return;
}

TEST_F(Streaming, PeakMemoryDoesNotGrowWithTheInput) {
    // Each setting on a short and a long input from a pipe (the sanitizers run everything slower:
    // shorter there). The peak is the analyser's own, from the kernel, through peak-of.
    const double scale = Sanitized ? 0.2 : 1;
    const struct {
        std::vector<std::string> Setting;
        double ShortS, LongS;
    } cases[] = {
        {{"--receiver", "--digits"}, 120, 1800},
        {{}, 120, 1800},
        {{"--rate", "file", "--block", "102", "--hop", "102"}, 120, 1800},
        {{"--receiver", "--digits=buffers"}, 60, 600},
        {{"--rate", "file", "--block", "1", "--hop", "1"}, 30, 300},
        // A picture is widest from 200 windows on (34 s at the bench's setting): from there on it
        // takes the same room.
        {{"--digits", "--plot", "PLOT"}, 60, 900},
        // Past 32768 windows the picture's cells merge: 15 minutes at the receiver's hop are 100000.
        {{"--receiver", "--plot", "PLOT"}, 120, 900},
    };
    for (const auto& c : cases) {
        std::string tag;
        long peak[2] = {0, 0};
        for (int n = 0; n < 2; ++n) {
            std::vector<std::string> args;
            for (const std::string& a : c.Setting)
                args.push_back(a == "PLOT" ? Path("p.png") : a);
            args.insert(args.end(), {"--raw", "8000", "-"});
            TChild child(args, true, {}, Path("peak"));
            Feed(child, n == 0 ? std::max(40.0, scale * c.ShortS) : scale * c.LongS, 5);
            const TChild::TEnd end = child.Wait();
            tag = args.front() + (args.size() > 4 ? " " + args[1] : "");
            ASSERT_EQ(end.Status, 0) << tag << ": " << end.Err;
            peak[n] = end.PeakKb;
            if (args.size() > 2 && args[1] == "--plot") {
                // A picture written whole, at most the widest.
                const std::string png = Slurp(Path("p.png"));
                ASSERT_GT(png.size(), 24u) << tag;
                const auto* p = reinterpret_cast<const unsigned char*>(png.data()) + 16;
                const long width = long(p[0]) << 24 | long(p[1]) << 16 | long(p[2]) << 8 | long(p[3]);
                EXPECT_GE(width, 90 + 480 + 20) << tag;
                EXPECT_LE(width, 90 + 1600 + 20) << tag;
                if (!Sanitized) {
                    EXPECT_EQ(width, 90 + 1600 + 20) << tag;
                }
                EXPECT_EQ(png.compare(png.size() - 8, 4, "IEND"), 0) << tag;
            }
        }
        // Nothing held per window: the longer input takes no more than a little noise more.
        EXPECT_LT(peak[1] - peak[0], 2048) << tag << ": " << peak[0] << " KB, then " << peak[1] << " KB";
        if (!Sanitized) {
            EXPECT_LT(peak[1], 20 * 1024) << tag;
        }
    }
}

TEST_F(Streaming, DigitsComeWhileTheInputIsStillOpen) {
    // Three digits at the receiver's setting, then silence enough to end the last run, and the
    // pipe held open: the rows must come before it closes.
    TChild child({"--receiver", "--digits", "--raw", "8000", "-"});
    ASSERT_TRUE(child.Write(RawBytes(Digits("159", 8000, 0.06, 0.1))));
    const auto three = [](const std::string& Out) {
        size_t n = 0;
        for (size_t at = 0; (at = Out.find("\nsinsos,", at)) != std::string::npos; ++at)
            ++n;
        return n >= 3;
    };
    EXPECT_TRUE(child.ReadUntil(three, Sanitized ? 60 : 10)) << child.Out();
    EXPECT_NE(child.Out().find("\nsinsos,1,"), std::string::npos) << child.Out();
    EXPECT_NE(child.Out().find("\nsinsos,9,"), std::string::npos) << child.Out();
    const TChild::TEnd end = child.Wait();
    EXPECT_EQ(end.Status, 0) << end.Err;
}

// A CSV line's fields; a field may be quoted ("" within for a quote).
std::vector<std::string> CsvFields(const std::string& Line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < Line.size(); ++i) {
        const char c = Line[i];
        if (quoted && c == '"' && i + 1 < Line.size() && Line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string Json(const std::string& S) {
    std::string out = "\"";
    for (char c : S)
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

TEST_F(Streaming, JsonLinesCarryTheCsvsFieldsAndNumbers) {
    const std::string a =
        WriteAs("a.wav", Digits("159#", 8000, 0.4, 0.3), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string b =
        WriteAs("b, \"c\".wav", Digits("0*", 8000, 0.2, 0.1), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const std::string& files : {"'" + a + "'", "'" + a + "' '" + b + "'"})
        for (const char* setting : {"", "--digits", "--digits=buffers", "--receiver --digits",
                                    "--receiver --digits=buffers", "--rate file --block 205 --hop 80"}) {
            const std::string tag = std::string(setting) + " " + files;
            const TRun csv = Run(std::string(setting) + " " + files),
                       json = Run(std::string(setting) + " --jsonl " + files);
            ASSERT_EQ(csv.Status, 0) << tag << csv.Err;
            ASSERT_EQ(json.Status, 0) << tag << json.Err;
            std::istringstream c(csv.Out), j(json.Out);
            std::string header, line, object;
            std::getline(c, header);
            const std::vector<std::string> names = CsvFields(header);
            long rows = 0;
            while (std::getline(c, line)) {
                ASSERT_TRUE(std::getline(j, object)) << tag << ": fewer objects than rows";
                const std::vector<std::string> values = CsvFields(line);
                ASSERT_EQ(values.size(), names.size()) << line;
                // The same fields, in the same order, with the same numbers; text as strings, and a
                // number the CSV leaves empty as null.
                std::string expected = "{";
                for (size_t i = 0; i < names.size(); ++i) {
                    const bool text = names[i] == "file" || names[i] == "detector" || names[i] == "digit";
                    const std::string number = values[i].empty() ? "null" : values[i];
                    expected += (i > 0 ? "," : "") + Json(names[i]) + ":" + (text ? Json(values[i]) : number);
                }
                EXPECT_EQ(object, expected + "}") << tag;
                ++rows;
            }
            EXPECT_FALSE(std::getline(j, object)) << tag << ": more objects than rows";
            EXPECT_GT(rows, 3) << tag;
        }
}

TEST_F(Streaming, ManyFilesWithALongOneAtTheHead) {
    // A long file first, then short ones: with several jobs the same bytes as with one.
    TDigitSource source(8000, 7);
    const std::string head = WriteAs("head.wav", source.Next(size_t(8000 * (Sanitized ? 30 : 240))), 8000,
                                     SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string files = "'" + head + "'";
    for (int k = 0; k < 5; ++k)
        files += " '" +
                 WriteAs("short" + std::to_string(k) + ".wav", source.Next(8000 * size_t(2 + k)), 8000,
                         SF_FORMAT_WAV | SF_FORMAT_PCM_16) +
                 "'";
    for (const char* setting : {"--receiver --digits", "--rate file --block 102 --hop 102"}) {
        const TRun one = Run(std::string("-j 1 ") + setting + " " + files);
        const TRun four = Run(std::string("-j 4 ") + setting + " " + files);
        ASSERT_EQ(one.Status, 0) << one.Err;
        EXPECT_EQ(four.Status, 0) << four.Err;
        EXPECT_TRUE(four.Out == one.Out) << setting;
        EXPECT_EQ(four.Err, one.Err);
    }

    // The head a pipe held open: its rows come as it is read, while the files behind it wait (their
    // rows under TMPDIR), and come after it.
    const std::string fifo = Path("live.wav"), spool = Path("spool");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(spool.c_str(), 0700), 0);
    const std::string shortOne = Path("short0.wav");
    const std::vector<int16_t> first = Digits("123", 8000, 0.1, 0.1), second = Digits("456", 8000, 0.1, 0.1);
    const std::string wav = WriteAs(
        "whole.wav",
        [&] {
            std::vector<int16_t> x = first;
            x.insert(x.end(), second.begin(), second.end());
            return x;
        }(),
        8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char* tmpdir : {"spool", "missing"}) {
        TChild child({"-j", "2", "--receiver", "--digits", fifo, shortOne}, false,
                     {"TMPDIR=" + Path(tmpdir)});
        {
            struct TWriteEnd {
                int Fd;
                ~TWriteEnd() {
                    if (Fd >= 0) close(Fd);
                }
            } end{open(fifo.c_str(), O_WRONLY)};
            const int fd = end.Fd;
            ASSERT_GE(fd, 0);
            // A WAV header that streams: sizes unknown.
            std::string whole = Slurp(wav);
            for (size_t at : {size_t(4), size_t(40)})
                whole.replace(at, 4, "\xff\xff\xff\x7f");
            const size_t split = 44 + first.size() * 2;
            ASSERT_EQ(write(fd, whole.data(), split), ssize_t(split));
            if (std::string(tmpdir) == "spool") {
                EXPECT_TRUE(child.ReadUntil(
                    [&](const std::string& Out) { return Out.find(",sinsos,3,") != std::string::npos; },
                    Sanitized ? 60 : 10))
                    << child.Out();
                EXPECT_EQ(child.Out().find(shortOne + ","), std::string::npos)
                    << "the waiting file came first";
            } else {
                // Rows of the waiting file cannot be kept: the run ends with one line.
                child.ReadUntil([](const std::string&) { return false; }, Sanitized ? 10 : 2);
            }
            // Once the run has failed the analyser stops reading: then the rest finds no reader.
            const ssize_t rest = write(fd, whole.data() + split, whole.size() - split);
            if (std::string(tmpdir) == "spool") {
                EXPECT_EQ(rest, ssize_t(whole.size() - split));
            }
        }
        const TChild::TEnd end = child.Wait();
        if (std::string(tmpdir) == "spool") {
            EXPECT_EQ(end.Status, 0) << end.Err;
            EXPECT_NE(end.Out.find(",sinsos,6,"), std::string::npos) << end.Out;
            EXPECT_GT(end.Out.find(shortOne + ","), end.Out.find(",sinsos,6,")) << end.Out;
        } else {
            EXPECT_EQ(end.Status, 2);
            EXPECT_NE(end.Err.find("cannot make a temporary file in '" + Path(tmpdir) + "' (TMPDIR)"),
                      std::string::npos)
                << end.Err;
            EXPECT_EQ(end.Err.find('\n'), end.Err.size() - 1) << end.Err;
        }
    }
}

// Lines of S.
std::vector<std::string> LinesOf(const std::string& S) {
    std::vector<std::string> lines;
    std::istringstream in(S);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

TEST_F(Streaming, AFileThatFailsPartWayKeepsItsRows) {
    TDigitSource source(8000, 3);
    const std::vector<int16_t> x = source.Next(8000 * 3);
    // A WAV cut in half: its header claims the whole. The rows of the half are printed, as for the
    // half written whole, then one line, and the status is 2.
    const std::string whole = WriteAs("whole.wav", x, 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string half = WriteAs("half.wav", std::vector<int16_t>(x.begin(), x.begin() + 12000), 8000,
                                     SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    {
        const std::string bytes = Slurp(whole);
        std::ofstream(Path("cut.wav"), std::ios::binary) << bytes.substr(0, 44 + 24000);
    }
    // A FLAC file damaged in its middle, and one cut there.
    const std::string flac = WriteAs("whole.flac", x, 8000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    {
        std::string bytes = Slurp(flac);
        std::ofstream(Path("cut.flac"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 40; ++i)
            bytes[i] = char(bytes[i] ^ 0x5A);
        std::ofstream(Path("damaged.flac"), std::ios::binary) << bytes;
    }
    const struct {
        const char* File;
        const char* Message;
    } cases[] = {
        {"cut.wav", "cut.wav' is cut short: its header gives 48036 bytes where the file holds 24036"},
        {"cut.flac", "read error"},
        {"damaged.flac", "read error"}};
    for (const char* setting : {"--rate file --block 102 --hop 102", "--receiver --digits=buffers"}) {
        const TRun full = Run(std::string(setting) + " '" + whole + "'");
        const TRun halfRun = Run(std::string(setting) + " '" + half + "'");
        ASSERT_EQ(full.Status, 0) << full.Err;
        for (const auto& c : cases) {
            const std::string tag = std::string(c.File) + " " + setting;
            const TRun r = Run(std::string(setting) + " '" + Path(c.File) + "'", "cd '" + Dir + "' && ");
            EXPECT_EQ(r.Status, 2) << tag;
            EXPECT_NE(r.Err.find(c.Message), std::string::npos) << tag << ": " << r.Err;
            EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << tag << ": one line";
            const auto got = LinesOf(r.Out), all = LinesOf(full.Out);
            // Rows of the first part, those well before the damage as in the whole file's run (a
            // decoder may give a frame of garbage before it notices, and the last window of a file
            // that ends short holds what the input left in its places).
            EXPECT_GT(got.size(), all.size() / 5) << tag;
            EXPECT_LT(got.size(), all.size()) << tag;
            for (size_t i = 0; i < got.size() / 2; ++i)
                ASSERT_EQ(got[i], all[i]) << tag << " row " << i;
            if (std::string(c.File) == "cut.wav") {
                EXPECT_TRUE(r.Out == halfRun.Out) << tag << ": the rows of what the file holds";
            }
        }
    }
}

TEST_F(Streaming, SamplesThatAreNotNumbersAreReadAsZeroWithOneWarning) {
    std::vector<double> x(4000, 0.0), zeroed(4000, 0.0);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = zeroed[i] = Sine(0.3, 770, double(i), 8000);
    for (size_t i : {size_t(100), size_t(2000), size_t(3999)})
        x[i] = std::nan("");
    x[1500] = INFINITY;
    x[1501] = -INFINITY;
    for (size_t i : {size_t(100), size_t(2000), size_t(3999), size_t(1500), size_t(1501)})
        zeroed[i] = 0;
    for (bool isDouble : {false, true}) {
        const std::string bad = WriteFloatWav("nan.wav", x, 8000, isDouble),
                          good = WriteFloatWav("zero.wav", zeroed, 8000, isDouble);
        for (const char* setting : {"--rate file --block 144 --hop 72", "--receiver --digits", ""}) {
            const TRun r = Run(std::string(setting) + " '" + bad + "'"),
                       z = Run(std::string(setting) + " '" + good + "'");
            EXPECT_EQ(r.Status, 0) << setting;
            EXPECT_TRUE(r.Out == z.Out) << setting << (isDouble ? " double" : " float");
            EXPECT_EQ(r.Err, "dtmfbench-analyse: warning: '" + bad +
                                 "': 5 samples that are not a number (NaN or infinite), read as 0\n")
                << setting;
        }
    }
}

TEST_F(Streaming, MemoryAndTimeFollowTheSamplesNotTheHeader) {
    // A header that says 1 Hz: 3000 samples are 50 minutes, converted for the receiver to 8 kHz.
    // It is read as such, in the same memory as any other input.
    std::vector<int16_t> x(3000);
    std::mt19937 rng(1);
    for (int16_t& v : x)
        v = int16_t(int(rng() % 20000) - 10000);
    SF_INFO info{};
    info.samplerate = 1;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(Path("slow.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    sf_write_short(f, x.data(), sf_count_t(x.size()));
    sf_close(f);
    TChild child({"--receiver", "--digits", Path("slow.wav")}, true, {}, Path("peak"));
    const TChild::TEnd end = child.Wait();
    EXPECT_EQ(end.Status, 0) << end.Err;
    if (!Sanitized) {
        EXPECT_LT(end.PeakKb, 20 * 1024);
    }
    // A data size of 4 GB on a short file is only what the file holds.
    const std::string wav =
        WriteAs("claims.wav", std::vector<int16_t>(8000, 1000), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string bytes = Slurp(wav);
    bytes.replace(40, 4, "\xfe\xff\xff\xff");
    std::ofstream(wav, std::ios::binary | std::ios::trunc) << bytes;
    const TRun r = Run("--receiver '" + wav + "'");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(LinesOf(r.Out).size(), 1u + 8000 / 72 + 1) << r.Out.substr(0, 300);
}

TEST_F(Streaming, TheEndOfTheOutput) {
    // A reader that stops early ends the run quietly; a full disk is one line and status 2.
    const std::string input =
        WriteAs("long.wav", TDigitSource(8000, 2).Next(8000 * 60), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char* setting : {"--rate file --block 1 --hop 1", "--receiver --digits=buffers"}) {
        const std::string cmd = "bash -c \"'" ANALYSE_EXE "' " + std::string(setting) + " '" + input +
                                "' 2>'" + Path("err") + "' | head -n 3 >/dev/null; exit \\${PIPESTATUS[0]}\"";
        const int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << setting << ": " << raw;
        EXPECT_EQ(Slurp(Path("err")), "") << setting;
    }
    const std::string cmd = "'" ANALYSE_EXE "' '" + input + "' >/dev/full 2>'" + Path("err") + "'";
    const int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
    EXPECT_EQ(Slurp(Path("err")), "dtmfbench-analyse: cannot write the results: No space left on device\n");
}

TEST_F(Streaming, RunningOutOfMemoryIsOneLine) {
    if (Sanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limits leave";
    // Under limits of address space from the smallest the program loads in, every run ends with its
    // rows and status 0, or with one line and status 2: never an abort.
    const std::string input =
        WriteAs("in.wav", TDigitSource(8000, 4).Next(8000 * 5), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The smallest limit the program loads in at all: below it the loader fails, before any code of
    // the analyser runs.
    long floor = 8;
    while (floor < 96 && Run("--help", "prlimit --as=" + std::to_string(floor << 20) + " ").Status != 0)
        floor += 4;
    int failed = 0;
    for (const std::string& setting : {std::string(), std::string("--receiver --digits"),
                                       std::string("--rate file --block 1048576 --hop 1048576"),
                                       "--digits --plot '" + Path("p.png") + "'"}) {
        for (long mb = floor; mb <= floor + 64; mb += 4) {
            const TRun r =
                Run(setting + " '" + input + "'", "prlimit --as=" + std::to_string(mb << 20) + " ");
            const std::string tag = setting + " in " + std::to_string(mb) + " MB";
            if (r.Status == 0) continue;
            ++failed;
            EXPECT_EQ(r.Status, 2) << tag << ": " << r.Err;
            EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << tag << ": " << r.Err;
            EXPECT_EQ(r.Err.rfind("dtmfbench-analyse: ", 0), 0u) << tag << ": " << r.Err;
        }
    }
    EXPECT_GT(failed, 0) << "the smallest limits leave too little to run in";
}

TEST_F(Streaming, FileNamesAreShownWithTheirControlCharactersEscaped) {
    const std::string name = Dir + "/two\nlines\tand\x01.wav";
    TChild child({name});
    const TChild::TEnd end = child.Wait();
    EXPECT_EQ(end.Status, 2);
    EXPECT_EQ(end.Err, "dtmfbench-analyse: cannot open '" + Dir +
                           "/two\\nlines\\tand\\x01.wav': No such file or directory\n");
    // "--" ends the options: a file may start with a dash.
    const std::string dash =
        WriteAs("-jx.wav", std::vector<int16_t>(100, 5), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const TRun read = Run("-- -jx.wav", "cd '" + Dir + "' && ");
    EXPECT_EQ(read.Status, 0) << read.Err;
    EXPECT_EQ(LinesOf(read.Out).size(), 2u);
    const TRun option = Run("-jx.wav", "cd '" + Dir + "' && ");
    EXPECT_EQ(option.Status, 2);
    EXPECT_NE(option.Err.find("-j takes a number of jobs"), std::string::npos) << option.Err;
}

TEST_F(Streaming, ADecoderThatPrintsLeavesTheRowsOfOthersAlone) {
    // The SDS file of mutation seed 2027, whose decoder prints lines of its own on standard output,
    // among sixteen good files read eight at a time: every file's rows as on its own, the same bytes
    // on every run, and nothing else.
    const std::string sds = std::string(MUTATION_FIXTURES) + "/sds-error-lines-on-stdout.sds";
    TDigitSource source(8000, 12);
    std::vector<std::string> good;
    std::string files;
    for (int k = 0; k < 16; ++k) {
        good.push_back(WriteAs("good" + std::to_string(k) + ".wav", source.Next(8000 * 2), 8000,
                               SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        files += " '" + good.back() + "'";
        if (k == 3) files += " '" + sds + "'";
    }
    const TRun first = Run("-j 8 --receiver " + files);
    ASSERT_EQ(first.Status, 0) << first.Err;
    const TRun alone = Run("--receiver '" + good[5] + "'");
    std::string expected;
    for (const std::string& line : LinesOf(alone.Out))
        if (line.rfind("window,", 0) != 0) expected += good[5] + "," + line + "\n";
    EXPECT_NE(first.Out.find(expected), std::string::npos) << "a file's rows, whole and in order";
    for (const std::string& line : LinesOf(first.Out))
        ASSERT_TRUE(line.rfind("file,", 0) == 0 || line.rfind(Dir, 0) == 0 || line.rfind(sds, 0) == 0)
            << line;
    for (int run = 0; run < 3; ++run) {
        const TRun again = Run("-j 8 --receiver " + files);
        EXPECT_TRUE(again.Out == first.Out) << "run " << run;
    }
}

} // namespace
