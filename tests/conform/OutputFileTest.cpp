// Output files written whole: nothing of the target changes until Commit, a link's file is
// replaced and the link kept, non-regular targets are refused, and no temporary file outlives its
// writer or an interrupt. The analyser's picture goes through the same writer.
#include "OutputFile.h"
#include "PngOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/dtmf-output-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + Dir + "'").c_str()); }
    static std::string Slurp(const std::string& P) {
        std::ifstream in(P);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> Listing() const {
        std::vector<std::string> out;
        DIR* d = opendir(Dir.c_str());
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.push_back(e->d_name);
        closedir(d);
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string Dir;
};

TEST_F(OutputFile, TheTargetChangesOnlyAtCommit) {
    const std::string path = Dir + "/card.json";
    std::ofstream(path) << "old";
    std::string error;
    {
        TOutputFile out;
        ASSERT_TRUE(out.Open(path, error)) << error;
        std::fputs("new", out.File());
        std::fflush(out.File());
        EXPECT_EQ(Slurp(path), "old");
        const auto files = Listing();
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].substr(0, 11), ".card.json."); // the temporary file, beside its target
        ASSERT_TRUE(out.Commit(error)) << error;
    }
    EXPECT_EQ(Slurp(path), "new");
    EXPECT_EQ(Listing(), std::vector<std::string>{"card.json"});
    // A writer that never commits leaves the target as it was and takes its temporary file along.
    {
        TOutputFile out;
        ASSERT_TRUE(out.Open(path, error)) << error;
        std::fputs("lost", out.File());
    }
    EXPECT_EQ(Slurp(path), "new");
    EXPECT_EQ(Listing(), std::vector<std::string>{"card.json"});
}

TEST_F(OutputFile, ALinksFileIsReplacedAndTheLinkKept) {
    ASSERT_EQ(mkdir((Dir + "/real").c_str(), 0755), 0);
    std::ofstream(Dir + "/real/card.json") << "old";
    ASSERT_EQ(symlink("real/card.json", (Dir + "/link.json").c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteOutputFile(Dir + "/link.json", "new", error)) << error;
    struct stat st {};
    ASSERT_EQ(lstat((Dir + "/link.json").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Slurp(Dir + "/real/card.json"), "new");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"link.json", "real"}));
    // A link to nothing is refused, not written through.
    ASSERT_EQ(symlink("nowhere/x.json", (Dir + "/dangling.json").c_str()), 0);
    EXPECT_FALSE(CheckOutputPath(Dir + "/dangling.json", error));
    EXPECT_NE(error.find("a link to nothing"), std::string::npos) << error;
}

TEST_F(OutputFile, WhatIsNoRegularFileIsRefused) {
    ASSERT_EQ(mkfifo((Dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((Dir + "/folder").c_str(), 0755), 0);
    const struct {
        std::string Path, Error;
    } table[] = {{Dir + "/fifo", "a FIFO, not a regular file (refused)"},
                 {Dir + "/folder", "a folder, not a regular file (refused)"},
                 {"/dev/null", "a device, not a regular file (refused)"},
                 {Dir + "/no/such/x.json", "No such file or directory"},
                 {"", "an empty file name"}};
    for (const auto& t : table) {
        std::string error;
        EXPECT_FALSE(CheckOutputPath(t.Path, error)) << t.Path;
        EXPECT_NE(error.find(t.Error), std::string::npos) << t.Path << ": " << error;
        TOutputFile out;
        EXPECT_FALSE(out.Open(t.Path, error)) << t.Path;
    }
    std::string error;
    EXPECT_TRUE(CheckOutputPath(Dir + "/new.json", error)) << error;
}

// What a signal handler does: every registered temporary file and folder goes.
TEST_F(OutputFile, RemoveTempFilesTakesWhatIsRegistered) {
    std::string error;
    TOutputFile out;
    ASSERT_TRUE(out.Open(Dir + "/card.json", error)) << error;
    setenv("TMPDIR", Dir.c_str(), 1);
    const std::string folder = MakeTempFolder("speech", error);
    unsetenv("TMPDIR");
    ASSERT_FALSE(folder.empty()) << error;
    EXPECT_EQ(folder.compare(0, Dir.size() + 8, Dir + "/speech-"), 0) << folder;
    EXPECT_EQ(Listing().size(), 2u);
    RemoveTempFiles();
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

// The picture: refused before any work when its target cannot take it, and a picture that fails
// to draw leaves the old one.
TEST_F(OutputFile, PicturesFollowTheSameRule) {
    ASSERT_EQ(mkfifo((Dir + "/fifo.png").c_str(), 0644), 0);
    TPngOutput refused;
    std::string error;
    EXPECT_FALSE(refused.Open(Dir + "/fifo.png", error));
    EXPECT_EQ(error, "cannot write the picture '" + Dir + "/fifo.png': a FIFO, not a regular file (refused)");
    std::ofstream(Dir + "/old.png") << "old";
    TPngOutput png;
    ASSERT_TRUE(png.Open(Dir + "/old.png", error)) << error;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    EXPECT_FALSE(png.Write(s, CAIRO_STATUS_NO_MEMORY, error));
    EXPECT_EQ(Slurp(Dir + "/old.png"), "old");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"fifo.png", "old.png"}));
    TPngOutput good;
    ASSERT_TRUE(good.Open(Dir + "/old.png", error)) << error;
    ASSERT_TRUE(good.Write(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4), CAIRO_STATUS_SUCCESS, error))
        << error;
    EXPECT_EQ(Slurp(Dir + "/old.png").substr(1, 3), "PNG");
}

// The analyser's --plot on a FIFO: refused with one line before any row is printed, and the FIFO
// stays (it used to open it and wait for a reader). With a folder of pictures, the second file's
// picture being a FIFO stops the run before the first file's rows stream out.
TEST_F(OutputFile, TheAnalysersPlotRefusesAFifo) {
    const std::string wav = Dir + "/x.wav", wav2 = Dir + "/y.wav", err = Dir + "/err", out = Dir + "/out";
    ASSERT_EQ(mkdir((Dir + "/pics").c_str(), 0755), 0);
    for (const std::string& w : {wav, wav2})
        ASSERT_EQ(
            std::system(("sox -q -n -r 8000 -b 16 -c 1 '" + w + "' synth 0.5 sine 697 sine 1209").c_str()),
            0);
    struct TRow {
        std::string Fifo, Args;
    };
    for (const TRow& row :
         {TRow{Dir + "/plot.png", "--plot '" + Dir + "/plot.png' '" + wav + "'"},
          TRow{Dir + "/pics/y.wav.png", "-j 1 --plot '" + Dir + "/pics/' '" + wav + "' '" + wav2 + "'"}}) {
        SCOPED_TRACE(row.Args);
        ASSERT_EQ(mkfifo(row.Fifo.c_str(), 0644), 0);
        const int raw = std::system(
            ("timeout 20 '" ANALYSE_EXE "' --digits " + row.Args + " >'" + out + "' 2>'" + err + "'")
                .c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        EXPECT_EQ(status, 2) << "124: the analyser waited on the FIFO";
        EXPECT_EQ(Slurp(out), "");
        const std::string text = Slurp(err);
        EXPECT_NE(text.find("not a regular file (refused)"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        struct stat st {};
        ASSERT_EQ(stat(row.Fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

} // namespace
