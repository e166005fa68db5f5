// make install's rules: both tools and their manual pages under a prefix, each page documenting every
// option its tool's --help shows and no other, and the scorecard's decoder wrappers beside them.
#include "AnalyseFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Install = Analyse;

// The options that the lines of Text beginning with Start name, each "-x", "--name" or
// "--name=value" after a space, a quote or the start; in roff, \- is a hyphen.
std::set<std::string> Options(const std::string& Text, const std::string& Start, bool TagColumnOnly) {
    std::set<std::string> found;
    const std::regex option("(^|[ \"])(--?[a-z]+(=[a-z]+)?)");
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(Start, 0) != 0) continue;
        line = std::regex_replace(line, std::regex("\\\\-"), "-");
        // In --help the option column ends where two spaces begin its text.
        if (TagColumnOnly) line = line.substr(0, line.find("  ", 2));
        for (auto it = std::sregex_iterator(line.begin(), line.end(), option); it != std::sregex_iterator();
             ++it)
            found.insert((*it)[2].str());
    }
    return found;
}

// Whether Path can be run by its owner.
bool Executable(const std::string& Path) {
    struct stat st;
    return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) != 0;
}

TEST_F(Install, PutsBothToolsAndPagesThatMatchTheirHelp) {
    const std::string prefix = Dir + "/prefix";
    const TRun install = Run("--install '" BUILD_DIR "' --prefix '" + prefix + "' --component tools", "",
                             "'" CMAKE_COMMAND "'");
    ASSERT_EQ(install.Status, 0) << install.Out << install.Err;
    const struct {
        const char* Name;
        const char* Built;
        size_t LeastOptions; // in --help
        std::vector<std::string> InPage, InHelp;
    } tools[] = {
        // Both plot forms and both worked examples are in the page.
        {"dtmfbench-analyse",
         ANALYSE_EXE,
         11,
         {".BI \\-\\-plot \" PNG\"", ".BI \\-\\-plot \" DIR/\"",
          "dtmfbench-analyse \\-\\-rate file \\-\\-block 144 \\-\\-hop 72 call.wav",
          "dtmfbench-analyse \\-\\-digits \\-\\-receiver digits.wav"},
         {"  --plot PNG ", "  --plot DIR/ ", "dtmfbench-analyse --rate file --block 144 --hop 72 call.wav",
          "dtmfbench-analyse --digits --receiver digits.wav"}},
        // The option with a dash in its name, which the options' pattern reads only in part.
        {"dtmfbench-conform",
         CONFORM_EXE,
         14,
         {".BI \\-\\-talk\\-off \" FILE...\""},
         {"  --talk-off FILE... "}},
    };
    for (const auto& t : tools) {
        const std::string page = Slurp(prefix + "/share/man/man1/" + t.Name + ".1");
        ASSERT_FALSE(page.empty()) << t.Name;
        const TRun help = Run("--help", "", "'" + prefix + "/bin/" + t.Name + "'");
        ASSERT_EQ(help.Status, 0) << t.Name << ": " << help.Err;
        EXPECT_EQ(help.Out, Run("--help", "", std::string("'") + t.Built + "'").Out)
            << t.Name << ": the installed program is the one built";

        // In --help an option opens its line; in the page it follows .B, .BI or .BR.
        const auto inHelp = Options(help.Out, "  -", true), inPage = Options(page, ".B", false);
        EXPECT_GE(inHelp.size(), t.LeastOptions) << t.Name;
        EXPECT_EQ(inPage, inHelp) << t.Name;
        for (const std::string& s : t.InPage)
            EXPECT_NE(page.find(s), std::string::npos) << t.Name << ": " << s;
        for (const std::string& s : t.InHelp)
            EXPECT_NE(help.Out.find(s), std::string::npos) << t.Name << ": " << s;
    }

    // Every test of the scorecard, in both.
    const std::string page = Slurp(prefix + "/share/man/man1/dtmfbench-conform.1");
    const std::string help = Run("--help", "", "'" + prefix + "/bin/dtmfbench-conform'").Out;
    for (const char* test : {"decode", "frequency", "frequency-both", "twist", "level", "level-reject",
                             "duration", "pause", "interruption", "cycle", "noise", "dial-tone", "third-tone",
                             "codec", "echo", "talk-down", "timing", "talk-off"}) {
        EXPECT_NE(page.find(std::string("\n.B ") + test + "\n"), std::string::npos) << test;
        EXPECT_NE(help.find(std::string("\n  ") + test + " "), std::string::npos) << test;
    }

    // The decoder wrappers: the installed scorecard runs the installed spandsp receiver, and the
    // multimon-ng wrapper is the tree's, ready to run.
    const std::string decoders = prefix + "/share/dtmfbench/decoders";
    const TRun card = Run("--short --csv --tests decode --decoder '" + decoders + "/spandsp-dtmf'", "",
                          "'" + prefix + "/bin/dtmfbench-conform'");
    ASSERT_EQ(card.Status, 0) << card.Err;
    EXPECT_EQ(card.Out.rfind("test,requirement,measured,pass\ndecode,", 0), 0u) << card.Out;
    EXPECT_TRUE(Executable(decoders + "/multimon-ng.sh"));
    EXPECT_EQ(Slurp(decoders + "/multimon-ng.sh"), Slurp(CONFORM_DECODERS "/multimon-ng.sh"));
}

} // namespace
