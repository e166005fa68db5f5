// The command line both tools share: options read one at a time ("--name value" and "--name=value"
// alike, "-h" and "--help" both asking for help, "--" before arguments that are no options), whole
// numbers and numbers in range, and the texts the tools print: messages with their control characters
// shown, CSV fields and JSON strings.
#pragma once

#include <string>
#include <vector>

// The arguments of one command line, taken in order: Next moves to each in turn, and the tests
// below say what the current one is. An option's separate value is taken with it, so that Next then
// moves past it.
class TCommandLine {
public:
    TCommandLine(int Argc, char** Argv) : FArgc(Argc), FArgv(Argv) {}

    // Moves to the next argument; false when there is none left.
    bool Next();
    const std::string& Arg() const { return FArg; }

    // After "--" (which Next takes as an argument of its own, EndOfOptions true), nothing is an
    // option any more: every test below is false and every argument is an operand.
    bool EndOfOptions();
    bool ReadingOptions() const { return FOptions; }
    // "-h" or "--help".
    bool Help() const;
    // The flag Name, which takes no value.
    bool Flag(const char* Name) const;
    // Option Name with its value, "--name value" or "--name=value"; Value is null when the option
    // is the last argument.
    bool Option(const char* Name, const char*& Value);
    // Option -L with its value, "-L value" or "-Lvalue"; Value is null when it is missing.
    bool ShortOption(char Letter, const char*& Value);
    // Option Name with one or more values: "--name A B ..." or "--name=A B ...", up to the next
    // argument that starts with "--" (none taken: Values stays as it was).
    bool Options(const char* Name, std::vector<std::string>& Values);
    // Whether the current argument looks like an option: it starts with '-' and is not "-" alone
    // (standard input).
    bool LooksLikeOption() const;

private:
    int FArgc;
    char** FArgv;
    int FI = 0;
    bool FOptions = true;
    std::string FArg;
};

// What a tool's parse of its command line came to: a run, its help, or a wrong option.
enum class TParsed { Run, Help, Error };
// A wrong option: Error says why.
inline TParsed ParseError(std::string& Error, const std::string& Why) {
    Error = Why;
    return TParsed::Error;
}

// "unknown option 'ARG' (try --help)", ARG escaped.
std::string UnknownOption(const std::string& Arg);

// The whole of Text as a whole number from Least to Most.
bool ParseWhole(const char* Text, long Least, long Most, long& Out);
// The whole of Text as a number (strtod's forms); the caller checks its range.
bool ParseNumber(const char* Text, double& Out);

// printf into a string.
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));

// Text with every control character shown: newline, tab and carriage return as \n, \t and \r, the
// other C0 ones and DEL as \xNN, the two-byte UTF-8 C1 ones as \u00NN, so that what a file name or a
// decoder holds cannot act on a terminal or break a line. Backslashes are kept as they are, so
// escaping twice changes nothing.
std::string EscapeControls(const std::string& Text);
// 'PATH', escaped, or "standard input" for "-".
std::string Quoted(const std::string& Path);

// A field of a CSV row: quoted when it holds a comma, a quote or a line break (\r or \n).
std::string CsvField(const std::string& S);
// A JSON string, quoted, with control characters escaped; bytes that are not UTF-8 are taken as
// Latin-1, so that the text stays valid JSON whatever it holds.
std::string JsonString(const std::string& S);
