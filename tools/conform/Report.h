// The scorecard as a terminal table, CSV and JSON.
#pragma once

#include "Scorecard.h"

#include <string>
#include <vector>

// Test, requirement, measured and the verdict, with long texts wrapped; the last line counts passes.
std::string ScorecardTable(const std::string& Subject, const std::vector<TVerdict>& Verdicts);
// A header line, then one row per test: test,requirement,measured,pass; with several subjects, a
// subject column first.
std::string ScorecardCsv(const std::vector<std::string>& Subjects,
                         const std::vector<std::vector<TVerdict>>& Cards);
// {"subject": ..., "tests": [{"test": ..., "requirement": ..., "measured": ..., "pass": ...}, ...]}
std::string ScorecardJson(const std::string& Subject, const std::vector<TVerdict>& Verdicts);
