// The command line both tools share: options in either form, help, the end of the options, and the
// texts the tools print (escaped messages, CSV fields, JSON strings).
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a small parser of the tools' kind makes of Args: each option as NAME=VALUE ("NAME=(none)"
// when its value is missing), each flag as itself, each operand as "file:NAME".
std::vector<std::string> Parse(std::vector<std::string> Args) {
    std::vector<char*> argv = {const_cast<char*>("tool")};
    for (std::string& a : Args)
        argv.push_back(&a[0]);
    TCommandLine args(int(argv.size()), argv.data());
    std::vector<std::string> seen;
    while (args.Next()) {
        const char* v = nullptr;
        std::vector<std::string> files;
        if (args.Help()) {
            seen.push_back("help");
        } else if (args.EndOfOptions()) {
            seen.push_back("--");
        } else if (args.Option("--timeout", v) || args.ShortOption('j', v)) {
            seen.push_back(args.Arg().substr(0, 2) == "-j" ? "j=" : "--timeout=");
            seen.back() += v == nullptr ? "(none)" : v;
        } else if (args.Options("--talk-off", files)) {
            std::string all = "--talk-off=";
            for (const std::string& f : files)
                all += f + ";";
            seen.push_back(all);
        } else if (args.Flag("--csv")) {
            seen.push_back("--csv");
        } else if (args.LooksLikeOption()) {
            seen.push_back(UnknownOption(args.Arg()));
        } else {
            seen.push_back("file:" + args.Arg());
        }
    }
    return seen;
}

TEST(CommandLine, OptionsInEitherForm) {
    const struct {
        std::vector<std::string> Args;
        std::vector<std::string> Seen;
    } table[] = {
        {{"--timeout", "5"}, {"--timeout=5"}},
        {{"--timeout=5"}, {"--timeout=5"}},
        {{"--timeout="}, {"--timeout="}},
        {{"--timeout"}, {"--timeout=(none)"}},
        // A separate value is taken whatever it looks like.
        {{"--timeout", "--csv"}, {"--timeout=--csv"}},
        {{"--timeoutx=5"}, {"unknown option '--timeoutx=5' (try --help)"}},
        {{"-j", "3", "-j4", "-j"}, {"j=3", "j=4", "j=(none)"}},
        {{"-h", "--help", "-hx"}, {"help", "help", "unknown option '-hx' (try --help)"}},
        {{"--csv=1"}, {"unknown option '--csv=1' (try --help)"}},
        // Several values, up to the next argument that starts with two dashes.
        {{"--talk-off", "a", "-b", "--csv"}, {"--talk-off=a;-b;", "--csv"}},
        {{"--talk-off=a", "b"}, {"--talk-off=a;b;"}},
        {{"--talk-off", "--csv"}, {"--talk-off=", "--csv"}},
        // "-" is standard input, an operand; after "--" nothing is an option.
        {{"-", "x.wav", "--", "--csv", "-h", "--"},
         {"file:-", "file:x.wav", "--", "file:--csv", "file:-h", "file:--"}},
    };
    for (const auto& t : table) {
        std::string args;
        for (const std::string& a : t.Args)
            args += "[" + a + "]";
        EXPECT_EQ(Parse(t.Args), t.Seen) << args;
    }
}

TEST(CommandLine, WholeNumbersAndNumbers) {
    long w = -1;
    EXPECT_TRUE(ParseWhole("256", 1, 256, w));
    EXPECT_EQ(w, 256);
    for (const char* bad : {"", "0", "257", "12x", "3 ", "99999999999999999999"})
        EXPECT_FALSE(ParseWhole(bad, 1, 256, w)) << bad;
    double d = 0;
    EXPECT_TRUE(ParseNumber("0.25", d));
    EXPECT_EQ(d, 0.25);
    EXPECT_TRUE(ParseNumber("1e3", d));
    EXPECT_EQ(d, 1000);
    for (const char* bad : {"", "1s", "one"})
        EXPECT_FALSE(ParseNumber(bad, d)) << bad;
}

TEST(CommandLine, ControlCharactersAreShownAndEscapingTwiceChangesNothing) {
    const struct {
        std::string Text, Shown;
    } table[] = {
        {"two\nlines\tand\r\x01", "two\\nlines\\tand\\r\\x01"},
        {"\x1b[31mred\x07\x7f", "\\x1b[31mred\\x07\\x7f"},
        {"C1 \xc2\x9b and \xc2\xa0 (no-break space) and \xc3\xa9",
         "C1 \\u009b and \xc2\xa0 (no-break space) and \xc3\xa9"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& t : table) {
        EXPECT_EQ(EscapeControls(t.Text), t.Shown);
        EXPECT_EQ(EscapeControls(EscapeControls(t.Text)), t.Shown);
    }
    EXPECT_EQ(Quoted("-"), "standard input");
    EXPECT_EQ(Quoted("a\nb.wav"), "'a\\nb.wav'");
}

TEST(CommandLine, CsvFieldsAndJsonStrings) {
    const struct {
        std::string Text, Csv, Json;
    } table[] = {
        {"plain", "plain", "\"plain\""},
        {"a,b", "\"a,b\"", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\""},
        {"line\nbreak", "\"line\nbreak\"", "\"line\\u000abreak\""},
        {"carriage\rreturn", "\"carriage\rreturn\"", "\"carriage\\u000dreturn\""},
        {"back\\slash\x7f", "back\\slash\x7f", "\"back\\\\slash\\u007f\""},
        // UTF-8 as it is; a byte that is no UTF-8 as the Latin-1 character.
        {"caf\xc3\xa9 \xe9", "caf\xc3\xa9 \xe9", "\"caf\xc3\xa9 \xc3\xa9\""},
    };
    for (const auto& t : table) {
        EXPECT_EQ(CsvField(t.Text), t.Csv) << t.Text;
        EXPECT_EQ(JsonString(t.Text), t.Json) << t.Text;
    }
}

TEST(CommandLine, FormatHasNoLengthLimit) {
    // The usage texts are longer than any fixed buffer would be.
    const std::string text(2000, 'x');
    EXPECT_EQ(Format("%s|%d", text.c_str(), 7), text + "|7");
}

} // namespace
