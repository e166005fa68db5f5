// make install's rules: the analyser and its manual page under a prefix, and a page that documents
// every option --help shows and no other.
#include "AnalyseFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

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

TEST_F(Install, PutsTheAnalyserAndAPageThatMatchesItsHelp) {
    const TRun install = Run("--install '" BUILD_DIR "' --prefix '" + Dir + "/prefix' --component analyser",
                             "", "'" CMAKE_COMMAND "'");
    ASSERT_EQ(install.Status, 0) << install.Out << install.Err;
    const std::string page = Slurp(Dir + "/prefix/share/man/man1/dtmfbench-analyse.1");
    ASSERT_FALSE(page.empty());
    const TRun help = Run("--help", "", "'" + Dir + "/prefix/bin/dtmfbench-analyse'");
    ASSERT_EQ(help.Status, 0) << help.Err;
    EXPECT_EQ(help.Out, Run("--help").Out) << "the installed program is the one built";

    // In --help an option opens its line; in the page it follows .B, .BI or .BR.
    const auto inHelp = Options(help.Out, "  -", true), inPage = Options(page, ".B", false);
    EXPECT_GE(inHelp.size(), 11u);
    EXPECT_EQ(inPage, inHelp);
    // Both plot forms and both worked examples are in the page.
    for (const char* s : {".BI \\-\\-plot \" PNG\"", ".BI \\-\\-plot \" DIR/\"",
                          "dtmfbench-analyse \\-\\-rate file \\-\\-block 144 \\-\\-hop 72 call.wav",
                          "dtmfbench-analyse \\-\\-digits \\-\\-receiver digits.wav"})
        EXPECT_NE(page.find(s), std::string::npos) << s;
    for (const char* s :
         {"  --plot PNG ", "  --plot DIR/ ", "dtmfbench-analyse --rate file --block 144 --hop 72 call.wav",
          "dtmfbench-analyse --digits --receiver digits.wav"})
        EXPECT_NE(help.Out.find(s), std::string::npos) << s;
}

} // namespace
