// The scorecard as a terminal table, CSV and JSON.
#pragma once

#include "Verdicts.h"

#include <string>
#include <vector>

// What a subject's name or a measured text holds that came from a decoder is shown with its control
// characters escaped (EscapeControls), so that its escape sequences cannot act on a terminal or break
// a row.

// Test, requirement, measured and the verdict, with long texts wrapped; the last line counts passes.
std::string ScorecardTable(const std::string& Subject, const std::vector<TVerdict>& Verdicts);
// Several subjects side by side: test, requirement, then a column per subject with its verdict and
// what it measured; the last line counts each subject's passes. With one subject, ScorecardTable.
std::string ScorecardTables(const std::vector<std::string>& Subjects,
                            const std::vector<std::vector<TVerdict>>& Cards);
// A header line, then one row per test: test,requirement,measured,pass; with several subjects, a
// subject column first.
std::string ScorecardCsv(const std::vector<std::string>& Subjects,
                         const std::vector<std::vector<TVerdict>>& Cards);
// {"subject": ..., "tests": [{"test": ..., "requirement": ..., "measured": ..., "pass": ...}, ...]}
std::string ScorecardJson(const std::string& Subject, const std::vector<TVerdict>& Verdicts);
// One subject's object, or with several a list of them.
std::string ScorecardJsons(const std::vector<std::string>& Subjects,
                           const std::vector<std::vector<TVerdict>>& Cards);
