// The analyser as a program at other settings and on many files: window rows, a file column whose
// rows are those of a run on each file alone, a bad file among good ones, one picture per file.
#include "AnalyseFixture.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using LabProgram = Analyse;

std::vector<std::string> Lines(const std::string& S) {
    std::vector<std::string> lines;
    std::istringstream in(S);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Digits 5 and 9 with noise between, at 8000 Hz.
std::vector<int16_t> Recording(uint32_t Seed, size_t Samples) {
    std::mt19937 rng(Seed);
    std::normal_distribution<double> noise(0, 200);
    std::vector<int16_t> x(Samples);
    for (size_t i = 0; i < Samples; ++i) {
        const double t = double(i) / 8000;
        const bool five = i > Samples / 8 && i<Samples * 3 / 8, nine = i> Samples / 2 && i < Samples * 7 / 8;
        double v = noise(rng);
        if (five) v += 6000 * (tones::SineAtTime(1, 770, t) + tones::SineAtTime(1, 1336, t));
        if (nine) v += 6000 * (tones::SineAtTime(1, 852, t) + tones::SineAtTime(1, 1477, t));
        x[i] = int16_t(std::lrint(v));
    }
    return x;
}

TEST_F(LabProgram, OtherSettingsPrintWindowsWithTheirStartTimes) {
    const std::vector<int16_t> x = Recording(1, 1000);
    const TRun run = Run("--rate file --block 102 --hop 100 '" + WriteWav("a.wav", x, 8000, 1) + "'");
    ASSERT_EQ(run.Status, 0) << run.Err;
    const auto lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].rfind("window,start_s,peak,sinsos_697,", 0), 0u) << lines[0];
    for (size_t w = 0; w < 10; ++w) {
        int32_t peak = 0;
        for (size_t i = w * 100; i < w * 100 + 100; ++i)
            peak = std::max(peak, std::abs(int32_t(x[i])));
        char start[64];
        std::snprintf(start, sizeof start, "%zu,%.6f,%d,", w, double(w) * 100 / 8000, peak);
        EXPECT_EQ(lines[w + 1].rfind(start, 0), 0u) << lines[w + 1];
    }
}

TEST_F(LabProgram, EachFilesRowsAreThoseOfARunOnItAlone) {
    const std::string a = WriteWav("a.wav", Recording(2, 6000), 8000, 1);
    const std::string b = WriteWav("b,c.wav", Recording(3, 9000), 8000, 1);
    const std::string missing = Path("missing.wav");
    const std::string settings[] = {"",
                                    "--digits",
                                    "--digits=buffers",
                                    "--receiver",
                                    "--digits --receiver",
                                    "--digits=buffers --block 205 --hop 80 --rate 16000"};
    for (const std::string& s : settings) {
        const TRun one = Run(s + " '" + a + "'"), two = Run(s + " '" + b + "'");
        ASSERT_EQ(one.Status, 0) << one.Err;
        ASSERT_EQ(two.Status, 0) << two.Err;
        const TRun all = Run(s + " '" + a + "' '" + missing + "' '" + b + "'");
        EXPECT_EQ(all.Status, 2) << s;
        EXPECT_EQ(all.Err, "dtmfbench-analyse: cannot open '" + missing + "': No such file or directory\n")
            << s;
        // The expected output: one header with the file column, then each file's rows behind its name.
        const auto l1 = Lines(one.Out), l2 = Lines(two.Out);
        ASSERT_GT(l1.size(), 1u) << s;
        std::string expected = "file," + l1[0] + "\n";
        for (size_t i = 1; i < l1.size(); ++i)
            expected += a + "," + l1[i] + "\n";
        for (size_t i = 1; i < l2.size(); ++i)
            expected += "\"" + b + "\"," + l2[i] + "\n";
        EXPECT_TRUE(all.Out == expected) << s << ":\n" << all.Out.substr(0, 1500);
    }
    // Nothing readable: nothing printed.
    const TRun none = Run("'" + missing + "' '" + Dir + "'");
    EXPECT_EQ(none.Status, 2);
    EXPECT_EQ(none.Out, "");
    EXPECT_EQ(Lines(none.Err).size(), 2u) << none.Err;
}

TEST_F(LabProgram, ParallelJobsPrintTheSameBytesAsOne) {
    // Good files of different lengths, so that they finish out of order, among files that fail at
    // once and files that fail inside libsndfile, whose own noise is kept off standard error.
    std::string files;
    for (int k = 0; k < 9; ++k) {
        std::string name;
        if (k % 3 == 1) {
            name = Path("bad" + std::to_string(k) + ".wav");
            std::ofstream(name) << "RIFF, but no audio in it " << k;
        } else if (k == 5) {
            name = Path("missing.wav");
        } else {
            name = WriteWav("f" + std::to_string(k) + ".wav",
                            Recording(uint32_t(10 + k), size_t(12000 - 1100 * k)), 8000, 1);
        }
        files += " '" + name + "'";
    }
    for (const std::string s :
         {"", "--digits --receiver", "--digits=buffers --rate file --block 205 --hop 80"}) {
        const TRun one = Run("-j 1 " + s + files);
        EXPECT_EQ(one.Status, 2);
        EXPECT_EQ(Lines(one.Err).size(), 4u) << one.Err;
        for (const std::string jobs : {"-j 3", "-j2", "--jobs=8"}) {
            const TRun many = Run(jobs + " " + s + files);
            EXPECT_EQ(many.Status, 2) << jobs;
            EXPECT_TRUE(many.Out == one.Out) << jobs << " " << s;
            EXPECT_EQ(many.Err, one.Err) << jobs << " " << s;
        }
    }
    const TRun bad = Run("-j 0" + files);
    EXPECT_EQ(bad.Status, 2);
    EXPECT_EQ(bad.Out, "");
    EXPECT_EQ(bad.Err, "dtmfbench-analyse: -j takes a number of jobs from 1 to 256, not '0'\n");
}

// The width of a PNG, from its header; 0 when the file is not one.
long PngWidth(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(png.data()) + 16;
    return long(p[0]) << 24 | long(p[1]) << 16 | long(p[2]) << 8 | long(p[3]);
}

TEST_F(LabProgram, PlotDrawsEverySettingAndOnePicturePerFileIntoAFolder) {
    // 6000 samples at the receiver's hop of 72: 84 windows, 8 pixels each plus the margins.
    const std::string a = WriteWav("a.wav", Recording(4, 6000), 8000, 1);
    const std::string b = WriteWav("b.wav", Recording(5, 1000), 8000, 1);
    TRun run = Run("--receiver --plot '" + Path("one.png") + "' '" + a + "'");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(PngWidth(Path("one.png")), 90 + 84 * 8 + 20);

    ASSERT_EQ(mkdir(Path("pictures").c_str(), 0755), 0);
    run = Run("--digits --receiver --plot '" + Path("pictures") + "/' '" + a + "' '" + b + "'");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out.rfind("file,detector,digit,", 0), 0u) << run.Out;
    EXPECT_EQ(PngWidth(Path("pictures/a.wav.png")), 90 + 84 * 8 + 20);
    EXPECT_EQ(PngWidth(Path("pictures/b.wav.png")), 90 + 480 + 20); // the narrowest picture
    // Two files of one name would overwrite one picture: refused before anything is read.
    ASSERT_EQ(mkdir(Path("other").c_str(), 0755), 0);
    const std::string again = WriteWav("other/a.wav", Recording(6, 1000), 8000, 1);
    run = Run("--plot '" + Path("pictures") + "' '" + a + "' '" + again + "'");
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("two files would make the same picture"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
}

} // namespace
