// make install's rules: the analyser and its manual page under a prefix, and a page that documents
// every option --help shows and no other.
#include "AnalyseFixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace {

using Install = Analyse;

// The options a text names: "--name" with an optional "=value" spelled out (--digits=buffers).
std::set<std::string> Options(const std::string& Text, const std::regex& Pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(Text.begin(), Text.end(), Pattern); it != std::sregex_iterator();
         ++it)
        found.insert((*it)[1].str());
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

    // In --help an option opens its line; in the page it follows .B or .BI, with roff's \-\-.
    const auto inHelp = Options(help.Out, std::regex("\n  (--[a-z]+(=[a-z]+)?)"));
    const auto inPage = Options(page, std::regex("\n\\.BI? (\\\\-\\\\-[a-z]+(=[a-z]+)?)"));
    std::set<std::string> pageOptions;
    for (std::string o : inPage)
        pageOptions.insert(std::regex_replace(o, std::regex("\\\\-"), "-"));
    EXPECT_GE(inHelp.size(), 9u);
    EXPECT_EQ(pageOptions, inHelp);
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
