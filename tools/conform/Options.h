// The scorecard's command line: its usage text (the tests' requirements made from the same limits
// the verdicts hold subjects to), what it asks for, and the checks that take more than one option.
#pragma once

#include "CommandLine.h"
#include "Lab.h"
#include "Sweeps.h"

#include <string>
#include <vector>

struct TConformOptions {
    std::string Detector; // "sinsos", "goertzel", "both", or empty: none
    std::vector<std::string> Decoders;
    double TimeoutS = 10; // per signal, for the decoders
    TLabOptions Lab;
    std::vector<TSweep> Sweeps = std::vector<TSweep>(std::begin(AllSweeps), std::end(AllSweeps));
    std::vector<std::string> TalkOffFiles;
    std::string JsonPath, PlotPath;
    bool Csv = false, Short = false;
};

// What --help shows.
std::string HelpText();

// The options in order, up to the first that is wrong (Error says why) or asks for help.
TParsed ParseOptions(int Argc, char** Argv, TConformOptions& O, std::string& Error);

// The options that go together: a subject, the lab's options with --detector, --timeout with
// --decoder. False with a one-line reason.
bool CheckOptions(const TConformOptions& O, std::string& Error);
