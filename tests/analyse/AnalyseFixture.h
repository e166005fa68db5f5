// The analyser as a program: a temporary folder for the files it reads and writes, and a way to run it.
#pragma once

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

struct TRun {
    int Status;
    std::string Out, Err;
};

class Analyse : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dtmf-analyse-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        chmod(Dir.c_str(), 0755);
    }
    void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return Dir + "/" + name; }

    // Writes interleaved 16-bit frames.
    std::string WriteWav(const std::string& name, const std::vector<int16_t>& frames, int rate,
                         int channels) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        const std::string p = Path(name);
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        if (f == nullptr) return p;
        EXPECT_EQ(sf_writef_short(f, frames.data(), sf_count_t(frames.size() / channels)),
                  sf_count_t(frames.size() / channels));
        sf_close(f);
        return p;
    }

    // Writes mono float (Double false) or double samples, full scale 1.0.
    std::string WriteFloatWav(const std::string& name, const std::vector<double>& samples, int rate,
                              bool Double) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | (Double ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT);
        const std::string p = Path(name);
        SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        if (f == nullptr) return p;
        // Stored as they are: no clipping of values beyond full scale.
        sf_command(f, SFC_SET_CLIPPING, nullptr, SF_FALSE);
        EXPECT_EQ(sf_writef_double(f, samples.data(), sf_count_t(samples.size())),
                  sf_count_t(samples.size()));
        sf_close(f);
        return p;
    }

    // Runs the analyser (or Program) with Args, Prefix in front of the command.
    TRun Run(const std::string& args, const std::string& prefix = "",
             const std::string& program = "'" ANALYSE_EXE "'") const {
        const std::string out = Path("stdout"), err = Path("stderr");
        const std::string cmd = prefix + program + " " + args + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
    }

    static std::string Slurp(const std::string& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string Dir;
};
