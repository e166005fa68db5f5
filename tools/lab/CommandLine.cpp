/*
 * Walks a command line one argument at a time and turns what it holds into numbers and printable
 * text. TCommandLine keeps an index into argv and a copy of the current argument. Next must come
 * before any test, and the tests that take a separate value move the index themselves, so the
 * following Next skips that value. Once EndOfOptions has seen "--", FOptions stays false and every
 * option test fails. The free functions parse numbers, print into a string and escape text for
 * terminals, CSV and JSON.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool TCommandLine::Next() {
    // FI starts at 0, so argv[0] is never read as an argument; on false, FArg keeps the last
    // argument.
    if (FI + 1 >= FArgc) return false;
    FArg = FArgv[++FI];
    return true;
}

bool TCommandLine::EndOfOptions() {
    if (!FOptions || FArg != "--") return false;
    FOptions = false;
    return true;
}

bool TCommandLine::Help() const {
    return FOptions && (FArg == "-h" || FArg == "--help");
}

bool TCommandLine::Flag(const char* Name) const {
    return FOptions && FArg == Name;
}

bool TCommandLine::Option(const char* Name, const char*& Value) {
    Value = nullptr;
    if (!FOptions) return false;
    const size_t n = std::strlen(Name);
    if (FArg == Name) {
        // "--rate" as the last argument still returns true, with Value null, so the caller can
        // report the missing value.
        if (FI + 1 < FArgc) Value = FArgv[++FI];
        return true;
    }
    // The '=' test keeps "--rates" from matching "--rate"; "--rate=" gives an empty value, not
    // null, pointing into argv.
    if (FArg.compare(0, n, Name) == 0 && FArg.size() > n && FArg[n] == '=') {
        Value = FArgv[FI] + n + 1;
        return true;
    }
    return false;
}

bool TCommandLine::ShortOption(char Letter, const char*& Value) {
    Value = nullptr;
    if (!FOptions || FArg.size() < 2 || FArg[0] != '-' || FArg[1] != Letter) return false;
    // With Letter 'r': "-r48000" gives "48000", "-r 48000" takes the next argument, and "-r" alone
    // gives null.
    Value = FArg.size() > 2 ? FArgv[FI] + 2 : FI + 1 < FArgc ? FArgv[++FI] : nullptr;
    return true;
}

bool TCommandLine::Options(const char* Name, std::vector<std::string>& Values) {
    const size_t n = std::strlen(Name);
    if (!FOptions) return false;
    if (FArg.compare(0, n, Name) == 0 && FArg.size() > n && FArg[n] == '=')
        Values.push_back(FArg.substr(n + 1));
    else if (FArg != Name)
        return false;
    // Only "--" ends the list, so "--in a.wav - --out x" takes "a.wav" and "-" as values.
    while (FI + 1 < FArgc && std::strncmp(FArgv[FI + 1], "--", 2) != 0)
        Values.push_back(FArgv[++FI]);
    return true;
}

bool TCommandLine::LooksLikeOption() const {
    return FOptions && FArg.size() > 1 && FArg[0] == '-';
}

std::string UnknownOption(const std::string& Arg) {
    return "unknown option '" + EscapeControls(Arg) + "' (try --help)";
}

bool ParseWhole(const char* Text, long Least, long Most, long& Out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(Text, &end, 10);
    // The empty-text check matters because strtol reads "" as 0 with end at the start; errno
    // catches overflow (ERANGE) before the range test.
    if (*Text == '\0' || *end != '\0' || errno != 0 || v < Least || v > Most) return false;
    Out = v;
    return true;
}

bool ParseNumber(const char* Text, double& Out) {
    char* end = nullptr;
    const double v = std::strtod(Text, &end);
    // Without an errno test, overflow gives HUGE_VAL, and "inf" and "nan" pass, hence the caller's
    // range check.
    if (*Text == '\0' || *end != '\0') return false;
    Out = v;
    return true;
}

std::string Format(const char* Fmt, ...) {
    va_list args, again;
    va_start(args, Fmt);
    // The sizing pass uses up args, so a copy is kept for the second pass.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, Fmt, args);
    va_end(args);
    std::string text(size_t(n > 0 ? n : 0), '\0');
    // The size n + 1 writes the terminating null into the slot std::string keeps after its n
    // characters.
    if (n > 0) std::vsnprintf(&text[0], text.size() + 1, Fmt, again);
    va_end(again);
    return text;
}

std::string EscapeControls(const std::string& Text) {
    std::string out;
    for (size_t i = 0; i < Text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(Text[i]);
        char esc[8];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7f) {
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else if (c == 0xc2 && i + 1 < Text.size() && static_cast<unsigned char>(Text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(Text[i + 1]) <= 0x9f) {
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned char>(Text[++i]));
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string Quoted(const std::string& Path) {
    return Path == "-" ? "standard input" : "'" + EscapeControls(Path) + "'";
}

std::string CsvField(const std::string& S) {
    if (S.find_first_of(",\"\r\n") == std::string::npos) return S;
    std::string q = "\"";
    for (char c : S)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string JsonString(const std::string& S) {
    std::string out = "\"";
    for (size_t i = 0; i < S.size(); ++i) {
        const unsigned char c = (unsigned char)S[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else if (c < 0x80) {
            out += char(c);
        } else {
            // A well-formed UTF-8 sequence goes as it is; any other byte as the Latin-1 character.
            const size_t len = c >= 0xC2 && c < 0xE0   ? 2
                               : c >= 0xE0 && c < 0xF0 ? 3
                               : c >= 0xF0 && c < 0xF5 ? 4
                                                       : 0;
            // Lead bytes 0xC0, 0xC1, 0xF5 and above, and stray continuation bytes get len 0; a
            // sequence cut off by the end fails the length test.
            bool ok = len > 0 && i + len <= S.size();
            for (size_t k = 1; ok && k < len; ++k)
                ok = ((unsigned char)S[i + k] & 0xC0) == 0x80;
            if (ok) {
                out.append(S, i, len);
                i += len - 1;
            } else {
                // A lone byte 0xE9 becomes C3 A9, the UTF-8 form of the same Latin-1 character.
                out += char(0xC0 | c >> 6);
                out += char(0x80 | (c & 0x3F));
            }
        }
    }
    return out + "\"";
}
