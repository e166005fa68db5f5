/*
 * Turns lists of verdicts into text: a fixed-width terminal table for one subject, a side-by-side
 * table for several, CSV and JSON. Wrap splits long requirement and measured texts into lines of
 * column width, and the side-by-side table also cuts over-long words to fit its columns. Subject
 * names and measured texts go through EscapeControls before they reach any of the outputs. The
 * multi-subject functions take Subjects and Cards as parallel vectors and read both at the same
 * index.
 */
#include "Report.h"

#include "CommandLine.h"

#include <algorithm>
#include <cstdio>

namespace {

// Text cut into lines of at most Width characters at blanks (a longer word stands alone).
std::vector<std::string> Wrap(const std::string& Text, size_t Width) {
    // Words are the runs between single blanks, so two blanks in a row give an empty word and keep
    // one extra blank. Example with Width 10 and "ab cdef ghijk": "ab cdef" is 7 long, and adding
    // " ghijk" would make 13, so the result is ["ab cdef", "ghijk"].
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < Text.size()) {
        // find returns npos for the last word, and min turns that into the end of the text.
        const size_t end = std::min(Text.find(' ', i), Text.size());
        const std::string word = Text.substr(i, end - i);
        // A word that would push a non-empty line past Width closes that line first. An empty line
        // takes the word whatever its length.
        if (!line.empty() && line.size() + 1 + word.size() > Width) lines.push_back(line), line.clear();
        line += (line.empty() ? "" : " ") + word;
        // Steps over the blank. After the last word this passes the end of the text and ends the
        // loop.
        i = end + 1;
    }
    // Empty text still yields one empty line, so callers can index the first line.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// A verdict that did not run reads "not run" whatever its Pass flag says.
const char* VerdictText(const TVerdict& V) {
    return !V.Ran ? "not run" : V.Pass ? "pass" : "FAIL";
}

// A CSV field of text that may hold control characters.
std::string EscapedField(const std::string& Text) {
    return CsvField(EscapeControls(Text));
}

} // namespace

std::string ScorecardTable(const std::string& Subject, const std::vector<TVerdict>& Verdicts) {
    // Column widths in characters. The result column comes last and is not padded.
    constexpr size_t TestW = 16, ReqW = 40, MeasW = 48;
    std::string out = "subject: " + EscapeControls(Subject) + "\n\n";
    char line[512];
    std::snprintf(line, sizeof line, "%-*s  %-*s  %-*s  %s\n", int(TestW), "test", int(ReqW), "requirement",
                  int(MeasW), "measured", "result");
    out += line;
    out += std::string(TestW, '-') + "  " + std::string(ReqW, '-') + "  " + std::string(MeasW, '-') +
           "  ------\n";
    size_t passes = 0;
    for (const TVerdict& v : Verdicts) {
        passes += v.Pass;
        const std::vector<std::string> req = Wrap(v.Requirement, ReqW),
                                       meas = Wrap(EscapeControls(v.Measured), MeasW);
        // A verdict takes as many lines as its longer wrapped column. The test name and the result
        // appear only on its first line, and the other lines leave those cells blank.
        for (size_t i = 0; i < std::max(req.size(), meas.size()); ++i) {
            std::snprintf(line, sizeof line, "%-*s  %-*s  %-*s  %s", int(TestW), i == 0 ? v.Test.c_str() : "",
                          int(ReqW), i < req.size() ? req[i].c_str() : "", int(MeasW),
                          i < meas.size() ? meas[i].c_str() : "", i == 0 ? VerdictText(v) : "");
            std::string l = line;
            // Drops the padding to the right of the last non-blank character. An all-blank line
            // becomes empty, because npos + 1 wraps to 0.
            l.erase(l.find_last_not_of(' ') + 1);
            out += l + "\n";
        }
    }
    std::snprintf(line, sizeof line, "\n%zu of %zu tests pass\n", passes, Verdicts.size());
    return out + line;
}

std::string ScorecardTables(const std::vector<std::string>& Subjects,
                            const std::vector<std::vector<TVerdict>>& Cards) {
    // One card keeps the single-subject layout. That layout reads Subjects[0], so Subjects must be
    // at least as long as Cards.
    if (Cards.size() == 1) return ScorecardTable(Subjects[0], Cards[0]);
    constexpr size_t TestW = 16, ReqW = 34, ColW = 30;
    // The rows: every test of any subject, in the order they first appear.
    std::vector<std::string> tests, requirements;
    // A test that appears in several cards keeps the requirement text of the first card that has
    // it.
    for (const std::vector<TVerdict>& card : Cards)
        for (const TVerdict& v : card)
            if (std::find(tests.begin(), tests.end(), v.Test) == tests.end())
                tests.push_back(v.Test), requirements.push_back(v.Requirement);
    // Lines longer than the column (a long word, such as a command's path) cut to fit.
    auto fit = [](std::vector<std::string> Lines, size_t W) {
        // Example with W 3: "abcdefgh" becomes "abc", "def", "gh". An empty line stays as one
        // empty line, so a cell never has zero lines.
        std::vector<std::string> out;
        for (const std::string& l : Lines)
            for (size_t i = 0; i < l.size() || (i == 0 && l.empty()); i += W)
                out.push_back(l.substr(i, W));
        return out;
    };
    auto row = [&](const std::vector<std::vector<std::string>>& Cells) {
        // Each cell is a list of lines, and the row is as tall as its tallest cell.
        size_t lines = 0;
        for (const auto& c : Cells)
            lines = std::max(lines, c.size());
        std::string out;
        for (size_t i = 0; i < lines; ++i) {
            std::string l;
            for (size_t k = 0; k < Cells.size(); ++k) {
                // Column 0 is the test, column 1 the requirement, and every further column a
                // subject.
                const size_t w = k == 0 ? TestW : k == 1 ? ReqW : ColW;
                std::string cell = i < Cells[k].size() ? Cells[k][i] : "";
                // Every cell but the last is padded to its width so that the next column starts in
                // line. resize never shortens a cell, because fit keeps lines within the width.
                if (k + 1 < Cells.size()) cell.resize(std::max(cell.size(), w), ' ');
                l += (k ? "  " : "") + cell;
            }
            l.erase(l.find_last_not_of(' ') + 1);
            out += l + "\n";
        }
        return out;
    };
    std::vector<std::vector<std::string>> head = {{"test"}, {"requirement"}},
                                          rule = {{std::string(TestW, '-')}, {std::string(ReqW, '-')}};
    for (const std::string& s : Subjects)
        head.push_back(fit(Wrap(EscapeControls(s), ColW), ColW)), rule.push_back({std::string(ColW, '-')});
    std::string out = row(head) + row(rule);
    // counted holds, per subject, how many rows it had a verdict for, so each total reads passes
    // of counted rather than passes of all rows.
    std::vector<size_t> passes(Cards.size(), 0), counted(Cards.size(), 0);
    for (size_t t = 0; t < tests.size(); ++t) {
        std::vector<std::vector<std::string>> cells = {fit(Wrap(tests[t], TestW), TestW),
                                                       fit(Wrap(requirements[t], ReqW), ReqW)};
        for (size_t s = 0; s < Cards.size(); ++s) {
            const auto v = std::find_if(Cards[s].begin(), Cards[s].end(),
                                        [&](const TVerdict& V) { return V.Test == tests[t]; });
            // A subject without this test shows a dash, and the row is left out of its counts.
            if (v == Cards[s].end()) {
                cells.push_back({"-"});
                continue;
            }
            passes[s] += v->Pass;
            ++counted[s];
            cells.push_back(
                fit(Wrap(std::string(VerdictText(*v)) + ": " + EscapeControls(v->Measured), ColW), ColW));
        }
        out += row(cells);
    }
    // The totals sit under the subject columns, and the requirement cell stays empty.
    std::vector<std::vector<std::string>> total = {{"passes"}, {""}};
    for (size_t s = 0; s < Cards.size(); ++s)
        total.push_back({std::to_string(passes[s]) + " of " + std::to_string(counted[s])});
    return out + "\n" + row(total);
}

std::string ScorecardCsv(const std::vector<std::string>& Subjects,
                         const std::vector<std::vector<TVerdict>>& Cards) {
    // The subject column appears only with more than one card, so a single-subject file keeps four
    // columns.
    const bool several = Cards.size() > 1;
    std::string out =
        several ? "subject,test,requirement,measured,pass\n" : "test,requirement,measured,pass\n";
    for (size_t s = 0; s < Cards.size(); ++s)
        for (const TVerdict& v : Cards[s])
            out += (several ? EscapedField(Subjects[s]) + "," : "") + EscapedField(v.Test) + "," +
                   EscapedField(v.Requirement) + "," + EscapedField(v.Measured) + "," +
                   (v.Pass ? "true" : "false") + "\n";
    return out;
}

std::string ScorecardJson(const std::string& Subject, const std::vector<TVerdict>& Verdicts) {
    std::string out = "{\"subject\": " + JsonString(EscapeControls(Subject)) + ", \"tests\": [";
    for (size_t i = 0; i < Verdicts.size(); ++i) {
        const TVerdict& v = Verdicts[i];
        // Each object after the first is preceded by a comma. Each object sits on its own line,
        // indented by two blanks.
        out += std::string(i ? ",\n  " : "\n  ") + "{\"test\": " + JsonString(v.Test) +
               ", \"requirement\": " + JsonString(v.Requirement) +
               ", \"measured\": " + JsonString(EscapeControls(v.Measured)) +
               ", \"pass\": " + (v.Pass ? "true" : "false") + "}";
    }
    return out + "\n]}\n";
}

std::string ScorecardJsons(const std::vector<std::string>& Subjects,
                           const std::vector<std::vector<TVerdict>>& Cards) {
    std::string json;
    for (size_t s = 0; s < Cards.size(); ++s)
        json += (s ? ",\n" : "") + ScorecardJson(Subjects[s], Cards[s]);
    // With one card the result is the bare object, with several a JSON array of the objects, and
    // with none an empty string.
    return Cards.size() > 1 ? "[\n" + json + "]\n" : json;
}
