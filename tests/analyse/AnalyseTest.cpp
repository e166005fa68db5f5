// dtmfbench-analyse on files it has never seen, checked against a quad-precision computation of the
// two detectors written from their definitions, independent of the analysis code.
#include "AnalyseFixture.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <quadmath.h>
#include <sndfile.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Buffer = 8192;
constexpr int Detector = 8191;
constexpr double Freqs[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
using namespace tones;

using TRow = std::array<long, 18>; // buffer, peak, 8 SinSos levels, 8 Goertzel levels

std::vector<TRow> ParseCsv(const std::string& csv) {
    std::vector<TRow> rows;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        TRow r{};
        std::istringstream fields(line);
        std::string v;
        for (size_t i = 0; i < r.size() && std::getline(fields, v, ','); ++i)
            r[i] = std::stol(v);
        rows.push_back(r);
    }
    return rows;
}

const char* const Header = "buffer,peak,sinsos_697,sinsos_770,sinsos_852,sinsos_941,sinsos_1209,sinsos_1336,"
                           "sinsos_1477,sinsos_1633,goertzel_697,goertzel_770,goertzel_852,goertzel_941,"
                           "goertzel_1209,goertzel_1336,goertzel_1477,goertzel_1633\n";

// The detectors from their definitions, in quad precision and without intermediate rounding. SinSos's
// step angle is a stored double by definition, so it is rounded here too.
__float128 QuadSinSos(const int16_t* x, double f) {
    const double w = double(2 * M_PIq * f / 48000);
    __float128 a = 0, b = 0;
    for (int i = 0; i < Detector; ++i) {
        const __float128 theta = __float128(i) * w;
        a += x[i] * sinq(theta);
        b += x[i] * cosq(theta);
    }
    return (fabsq(a) + fabsq(b)) / Detector;
}

__float128 QuadGoertzel(const int16_t* x, double f) {
    const __float128 w = 2 * M_PIq * f / 48000;
    const __float128 c = 2 * cosq(w);
    __float128 s0 = 0, s1 = 0;
    for (int i = 0; i < Detector; ++i) {
        const __float128 s2 = s1;
        s1 = s0;
        s0 = c * s1 - s2 + x[i];
    }
    return fabsq(s0 - expq(-w) * s1) / Detector;
}

// Expected rows for a mono 48 kHz recording: the analysis copy starts at zero and each buffer is
// copied over its start. Levels whose exact value lies within 1e-6 of an integer cannot be decided by
// a computation that rounds differently; those are left out and counted.
struct TExpected {
    std::vector<TRow> Rows;
    std::vector<std::array<bool, 16>> Undecided;
};

TExpected Expect(const std::vector<int16_t>& mono) {
    TExpected e;
    std::vector<int16_t> copy(8193, 0);
    for (size_t start = 0, index = 0; start < mono.size(); start += Buffer, ++index) {
        const size_t n = std::min<size_t>(Buffer, mono.size() - start);
        std::copy(mono.begin() + long(start), mono.begin() + long(start + n), copy.begin());
        TRow r{};
        std::array<bool, 16> undecided{};
        r[0] = long(index);
        long peak = -1;
        for (int i = 0; i < Buffer; ++i)
            peak = std::max<long>(peak, std::labs(copy[size_t(i)]));
        r[1] = peak;
        for (int k = 0; k < 8; ++k) {
            const __float128 levels[2] = {QuadSinSos(copy.data(), Freqs[k]),
                                          QuadGoertzel(copy.data(), Freqs[k])};
            for (int d = 0; d < 2; ++d) {
                const __float128 whole = floorq(levels[d]);
                r[size_t(2 + d * 8 + k)] = long(whole);
                undecided[size_t(d * 8 + k)] = levels[d] - whole < 1e-6Q || whole + 1 - levels[d] < 1e-6Q;
            }
        }
        e.Rows.push_back(r);
        e.Undecided.push_back(undecided);
    }
    return e;
}

// DTMF digits at random levels, phases and small frequency errors, with noise and silence between.
std::vector<int16_t> RandomRecording(uint32_t seed, size_t samples) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<int16_t> x(samples);
    size_t i = 0;
    while (i < samples) {
        const size_t len = std::min(samples - i, size_t(2000 + u(rng) * 9000));
        const bool tone = u(rng) < 0.7;
        const double f1 = Freqs[int(u(rng) * 4)] * (1 + (u(rng) - 0.5) * 0.03);
        const double f2 = Freqs[4 + int(u(rng) * 4)] * (1 + (u(rng) - 0.5) * 0.03);
        const double a1 = tone ? u(rng) * 14000 : 0, a2 = tone ? u(rng) * 14000 : 0;
        const double p1 = u(rng) * 2 * Pi, p2 = u(rng) * 2 * Pi, noise = u(rng) * 800;
        for (size_t j = 0; j < len; ++j, ++i) {
            const double t = double(i) / 48000;
            const double v = SineAtTime(a1, f1, t, p1) + SineAtTime(a2, f2, t, p2) + noise * (u(rng) - 0.5);
            x[i] = Clip(v);
        }
    }
    return x;
}

void ExpectRowsMatch(const std::vector<TRow>& got, const TExpected& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.Rows.size()) << what;
    int undecided = 0;
    for (size_t r = 0; r < got.size(); ++r) {
        EXPECT_EQ(got[r][0], want.Rows[r][0]) << what << " row " << r;
        EXPECT_EQ(got[r][1], want.Rows[r][1]) << what << " peak, row " << r;
        for (size_t c = 0; c < 16; ++c) {
            if (want.Undecided[r][c]) {
                ++undecided;
                continue;
            }
            EXPECT_EQ(got[r][c + 2], want.Rows[r][c + 2]) << what << " row " << r << " column " << c + 2;
        }
    }
    EXPECT_LE(undecided, 1) << what << ": too close to integers to compare";
}

TEST_F(Analyse, UnseenRecordingsMatchAnIndependentComputation) {
    // Lengths that end on a full buffer, on a short one and on one of four samples (8 bytes).
    const struct {
        uint32_t Seed;
        size_t Samples;
    } cases[] = {{1, 3 * Buffer}, {2, 2 * Buffer + 1234}, {3, Buffer + 4}, {4, 700}};
    for (const auto& c : cases) {
        const auto mono = RandomRecording(c.Seed, c.Samples);
        const std::string file = WriteWav("rec" + std::to_string(c.Seed) + ".wav", mono, 48000, 1);
        const TRun run = Run("'" + file + "'");
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(run.Out.substr(0, std::string(Header).size()), Header);
        ExpectRowsMatch(ParseCsv(run.Out), Expect(mono), "seed " + std::to_string(c.Seed));
    }
}

TEST_F(Analyse, ShortLastBufferOverwritesOnlyItsStart) {
    // A loud first buffer, then four quiet samples: the second row still sees the loud tail.
    std::vector<int16_t> mono(Buffer + 4, 0);
    mono[8000] = 30000;
    mono[Buffer] = 5;
    const TRun run = Run("'" + WriteWav("short.wav", mono, 48000, 1) + "'");
    ASSERT_EQ(run.Status, 0) << run.Err;
    const auto rows = ParseCsv(run.Out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], 30000);
    EXPECT_EQ(rows[1][1], 30000);
    ExpectRowsMatch(rows, Expect(mono), "short last buffer");
}

TEST_F(Analyse, EmptyFilePrintsTheHeaderAlone) {
    const std::string empty = "'" + WriteWav("empty.wav", {}, 48000, 1) + "'";
    const TRun run = Run(empty);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, Header);
    // The same for the digit reports, also at a rate that goes through the converter.
    const std::string empty8k = "'" + WriteWav("empty8k.wav", {}, 8000, 1) + "'";
    EXPECT_EQ(Run(empty8k).Out, Header);
    const std::string runs = "detector,digit,start_s,end_s,duration_s,first_buffer,buffers,low_hz,high_hz,"
                             "low_dbm0,high_dbm0,twist_db\n";
    EXPECT_EQ(Run("--digits " + empty).Out, runs);
    EXPECT_EQ(Run("--digits=buffers " + empty).Out, "buffer,start_s,detector,low_hz,high_hz,digit,low_margin_"
                                                    "db,high_margin_db,twist_db,share,is_digit\n");
    // And a picture with no buffers in it is still a picture.
    const TRun plot = Run("--digits --plot '" + Path("empty.png") + "' " + empty);
    EXPECT_EQ(plot.Status, 0) << plot.Err;
    EXPECT_EQ(plot.Out, runs);
    struct stat st;
    EXPECT_EQ(stat(Path("empty.png").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 100);
}

TEST_F(Analyse, ChannelPicksOneChannelOfMany) {
    const auto left = RandomRecording(10, Buffer + 3000), right = RandomRecording(11, Buffer + 3000);
    std::vector<int16_t> stereo;
    for (size_t i = 0; i < left.size(); ++i)
        stereo.insert(stereo.end(), {left[i], right[i]});
    const std::string file = "'" + WriteWav("stereo.wav", stereo, 48000, 2) + "'";
    const TRun first = Run(file), second = Run("--channel 2 " + file),
               explicitFirst = Run("--channel=1 " + file);
    ASSERT_EQ(first.Status, 0) << first.Err;
    ASSERT_EQ(second.Status, 0) << second.Err;
    EXPECT_EQ(first.Out, explicitFirst.Out);
    EXPECT_EQ(first.Out, Run("'" + WriteWav("left.wav", left, 48000, 1) + "'").Out);
    EXPECT_EQ(second.Out, Run("'" + WriteWav("right.wav", right, 48000, 1) + "'").Out);
    EXPECT_NE(first.Out, second.Out);
}

TEST_F(Analyse, OtherRatesAreConvertedTo48kHz) {
    // One second of 1209 Hz becomes 48000 samples: five full buffers and a short one. 8000 Hz is
    // telephone audio; 100 Hz is below what libsamplerate converts (its ratios end at 256).
    for (int rate : {44100, 8000}) {
        std::vector<int16_t> mono(static_cast<size_t>(rate));
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = Clip(Sine(12000, 1209, double(i), rate));
        const TRun run = Run("'" + WriteWav("r" + std::to_string(rate) + ".wav", mono, rate, 1) + "'");
        ASSERT_EQ(run.Status, 0) << run.Err;
        const auto rows = ParseCsv(run.Out);
        ASSERT_EQ(rows.size(), 6u) << rate;
        for (size_t r = 1; r < 5; ++r) {
            EXPECT_NEAR(rows[r][1], 12000, 60) << rate << " " << r;
            // The SinSos level of a steady tone at its own frequency lies between a/2 and a/sqrt 2.
            EXPECT_GT(rows[r][2 + 4], 5900) << rate << " " << r;
            EXPECT_LT(rows[r][2 + 4], 8600) << rate << " " << r;
            for (size_t k : {0, 1, 2, 3, 6, 7})
                EXPECT_LT(rows[r][2 + k], 400) << rate << " " << r << " " << k;
        }
    }
    std::vector<int16_t> slow(100);
    for (size_t i = 0; i < slow.size(); ++i)
        slow[i] = Clip(Sine(8000, 10, double(i), 100));
    const TRun run = Run("'" + WriteWav("r100.wav", slow, 100, 1) + "'");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ParseCsv(run.Out).size(), 6u);
}

TEST_F(Analyse, FloatSamplesAreScaledTo16BitsAtEveryRate) {
    // Full scale 1.0 is 32767, rounded; beyond it the samples clip to the 16-bit range.
    const struct {
        double Value;
        long Peak;
    } values[] = {{0.25, 8192}, {-1.0, 32767}, {1.0, 32767}, {1.5, 32767}, {-1.5, 32768}, {1e-5, 0}};
    for (bool isDouble : {false, true}) {
        const std::string kind = isDouble ? "double" : "float";
        for (const auto& v : values) {
            std::vector<double> x(3000, 0.0);
            x[1000] = v.Value;
            const TRun run = Run("'" + WriteFloatWav("v.wav", x, 48000, isDouble) + "'");
            ASSERT_EQ(run.Status, 0) << run.Err;
            const auto rows = ParseCsv(run.Out);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][1], v.Peak) << kind << " " << v.Value;
        }
        // A digit at 48000 Hz gives exactly the levels of the same samples in 16 bits, and at another
        // rate nearly those of the 16-bit file at that rate.
        for (int rate : {48000, 22050}) {
            std::vector<double> x(size_t(rate / 2));
            std::vector<int16_t> pcm(x.size());
            for (size_t i = 0; i < x.size(); ++i) {
                const double t = double(i) / rate;
                // Rounded to what a float file stores, so both files hold the same values.
                x[i] = double(float(SineAtTime(0.3, 852, t) + SineAtTime(0.2, 1477, t, 1)));
                pcm[i] = int16_t(std::lrint(x[i] * 32767));
            }
            const std::string tag = kind + std::to_string(rate);
            const TRun f = Run("'" + WriteFloatWav(tag + ".wav", x, rate, isDouble) + "'");
            const TRun i = Run("'" + WriteWav(tag + "-16.wav", pcm, rate, 1) + "'");
            ASSERT_EQ(f.Status, 0) << f.Err;
            ASSERT_EQ(i.Status, 0) << i.Err;
            const auto fr = ParseCsv(f.Out), ir = ParseCsv(i.Out);
            ASSERT_EQ(fr.size(), ir.size()) << tag;
            ASSERT_GE(fr.size(), 2u) << tag;
            if (rate == 48000) {
                EXPECT_EQ(f.Out, i.Out) << tag;
                continue;
            }
            for (size_t r = 0; r < fr.size(); ++r) {
                EXPECT_NEAR(fr[r][1], ir[r][1], 2) << tag << " row " << r;
                for (size_t c = 2; c < 18; ++c)
                    EXPECT_NEAR(fr[r][c], ir[r][c], 2 + ir[r][c] / 500)
                        << tag << " row " << r << " column " << c;
            }
            EXPECT_GT(fr[1][2 + 2], 4000) << tag << ": the 852 Hz tone is there";
        }
    }
}

TEST_F(Analyse, BadInputGetsOneLineAndStatus2) {
    const std::string stereo = WriteWav("two.wav", std::vector<int16_t>(200, 1), 48000, 2);
    const std::string text = Path("notes.txt");
    std::ofstream(text) << "not audio\n";
    const std::string locked = WriteWav("locked.wav", std::vector<int16_t>(100, 1), 48000, 1);
    chmod(locked.c_str(), 0);
    // Root reads any file; run that case as an unprivileged user when the test runs as root.
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const struct {
        std::string Args, Prefix, Message;
    } cases[] = {
        {"", "", "no file given"},
        {"'" + Path("missing.wav") + "'", "", "No such file or directory"},
        {"'" + locked + "'", asUser, "Permission denied"},
        {"'" + Dir + "'", "", "is a directory"},
        {"'" + text + "'", "", "is not an audio file that can be read: "},
        {"--channel 3 '" + stereo + "'", "", "has 2 channels: there is no channel 3"},
        {"--channel 0 '" + stereo + "'", "", "channel number from 1 up, not '0'"},
        {"--channel x '" + stereo + "'", "", "not 'x'"},
        {"--channel", "", "--channel needs a channel number"},
        {"--bogus '" + stereo + "'", "", "unknown option '--bogus'"},
        {"--plot '" + Path("p.png") + "' '" + stereo + "' '" + stereo + "'", "", "--plot PNG draws one file"},
        {"--block 0 '" + stereo + "'", "", "--block takes a number of samples from 1 to 1048576, not '0'"},
        {"--hop 1048577 '" + stereo + "'", "", "--hop takes a number of samples from 1 to 1048576"},
        {"--hop", "", "--hop takes a number of samples"},
        {"--rate 100 '" + stereo + "'", "", "--rate takes 4000 to 1000000 Hz or 'file', not '100'"},
        {"--rate=fast '" + stereo + "'", "", "not 'fast'"},
        {"--plot '" + Path("nofolder") + "/' '" + stereo + "'", "", "no such folder"},
        {"--digits=every '" + stereo + "'", "", "--digits takes 'runs' or 'buffers', not 'every'"},
        {"--plot", "", "--plot needs the name of a PNG file or a folder"},
        // The picture's folder is checked before the recording is read, so nothing is printed.
        {"--plot '" + Path("no/such/folder/p.png") + "' '" + stereo + "'", "", "cannot write the picture"},
        {"--digits --plot '" + Path("p.png") + "' '" + text + "'", "", "is not an audio file"},
    };
    for (const auto& c : cases) {
        const TRun run = Run(c.Args, c.Prefix);
        EXPECT_EQ(run.Status, 2) << c.Args;
        EXPECT_EQ(run.Out, "") << c.Args;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << c.Args << ": " << run.Err;
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << "one line: " << run.Err;
        EXPECT_EQ(run.Err.rfind("dtmfbench-analyse: ", 0), 0u) << run.Err;
    }
    // A failed run leaves no picture behind.
    struct stat st;
    EXPECT_NE(stat(Path("p.png").c_str(), &st), 0);
}

TEST_F(Analyse, HelpPrintsUsage) {
    const TRun run = Run("--help");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.rfind("usage: dtmfbench-analyse [options] FILE...", 0), 0u);
    EXPECT_EQ(run.Err, "");
}

// The command line as the scorecard's: -h as --help, a value after an equals sign or as the next
// argument.
TEST_F(Analyse, OptionsTakeEitherForm) {
    const TRun help = Run("--help"), h = Run("-h");
    EXPECT_EQ(h.Status, 0);
    EXPECT_EQ(h.Out, help.Out);
    std::vector<int16_t> frames;
    for (int i = 0; i < 8000; ++i)
        frames.push_back(int16_t(Sine(8000, 697, i, 8000)));
    const std::string wav = WriteWav("tone.wav", frames, 8000, 1);
    const TRun apart = Run("--rate file --block 144 --hop 72 --channel 1 '" + wav + "'");
    ASSERT_EQ(apart.Status, 0) << apart.Err;
    const TRun joined = Run("--rate=file --block=144 --hop=72 --channel=1 '" + wav + "'");
    ASSERT_EQ(joined.Status, 0) << joined.Err;
    EXPECT_EQ(joined.Out, apart.Out);
    EXPECT_EQ(joined.Out.rfind("window,start_s,peak,", 0), 0u) << joined.Out.substr(0, 80);
}

} // namespace
