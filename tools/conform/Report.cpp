#include "Report.h"

#include <algorithm>
#include <cstdio>

namespace {

// Text cut into lines of at most Width characters at blanks (a longer word stands alone).
std::vector<std::string> Wrap(const std::string& Text, size_t Width) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < Text.size()) {
        const size_t end = std::min(Text.find(' ', i), Text.size());
        const std::string word = Text.substr(i, end - i);
        if (!line.empty() && line.size() + 1 + word.size() > Width) lines.push_back(line), line.clear();
        line += (line.empty() ? "" : " ") + word;
        i = end + 1;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

const char* VerdictText(const TVerdict& V) {
    return !V.Ran ? "not run" : V.Pass ? "pass" : "FAIL";
}

std::string CsvField(const std::string& S) {
    if (S.find_first_of(",\"\n") == std::string::npos) return S;
    std::string out = "\"";
    for (char c : S)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string JsonString(const std::string& S) {
    std::string out = "\"";
    for (unsigned char c : S) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

} // namespace

std::string ScorecardTable(const std::string& Subject, const std::vector<TVerdict>& Verdicts) {
    constexpr size_t TestW = 16, ReqW = 40, MeasW = 48;
    std::string out = "subject: " + Subject + "\n\n";
    char line[512];
    std::snprintf(line, sizeof line, "%-*s  %-*s  %-*s  %s\n", int(TestW), "test", int(ReqW), "requirement",
                  int(MeasW), "measured", "result");
    out += line;
    out += std::string(TestW, '-') + "  " + std::string(ReqW, '-') + "  " + std::string(MeasW, '-') +
           "  ------\n";
    size_t passes = 0;
    for (const TVerdict& v : Verdicts) {
        passes += v.Pass;
        const std::vector<std::string> req = Wrap(v.Requirement, ReqW), meas = Wrap(v.Measured, MeasW);
        for (size_t i = 0; i < std::max(req.size(), meas.size()); ++i) {
            std::snprintf(line, sizeof line, "%-*s  %-*s  %-*s  %s", int(TestW), i == 0 ? v.Test.c_str() : "",
                          int(ReqW), i < req.size() ? req[i].c_str() : "", int(MeasW),
                          i < meas.size() ? meas[i].c_str() : "", i == 0 ? VerdictText(v) : "");
            std::string l = line;
            l.erase(l.find_last_not_of(' ') + 1);
            out += l + "\n";
        }
    }
    std::snprintf(line, sizeof line, "\n%zu of %zu tests pass\n", passes, Verdicts.size());
    return out + line;
}

std::string ScorecardCsv(const std::vector<std::string>& Subjects,
                         const std::vector<std::vector<TVerdict>>& Cards) {
    const bool several = Cards.size() > 1;
    std::string out =
        several ? "subject,test,requirement,measured,pass\n" : "test,requirement,measured,pass\n";
    for (size_t s = 0; s < Cards.size(); ++s)
        for (const TVerdict& v : Cards[s])
            out += (several ? CsvField(Subjects[s]) + "," : "") + CsvField(v.Test) + "," +
                   CsvField(v.Requirement) + "," + CsvField(v.Measured) + "," + (v.Pass ? "true" : "false") +
                   "\n";
    return out;
}

std::string ScorecardJson(const std::string& Subject, const std::vector<TVerdict>& Verdicts) {
    std::string out = "{\"subject\": " + JsonString(Subject) + ", \"tests\": [";
    for (size_t i = 0; i < Verdicts.size(); ++i) {
        const TVerdict& v = Verdicts[i];
        out += std::string(i ? ",\n  " : "\n  ") + "{\"test\": " + JsonString(v.Test) +
               ", \"requirement\": " + JsonString(v.Requirement) +
               ", \"measured\": " + JsonString(v.Measured) + ", \"pass\": " + (v.Pass ? "true" : "false") +
               "}";
    }
    return out + "\n]}\n";
}
