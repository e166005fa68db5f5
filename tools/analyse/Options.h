// The analyser's command line: its usage text, what it asks for, and the checks that take more than
// one option (the files, the setting, the pictures' paths).
#pragma once

#include "AudioReader.h"
#include "CommandLine.h"
#include "Lab.h"

#include <string>
#include <vector>

enum class TReport { Levels, Runs, PerWindow };

struct TOptions {
    int Channel = 1;
    std::vector<std::string> Paths;
    const char* PlotPath = nullptr;
    TReport Report = TReport::Levels;
    bool Json = false;
    bool Raw = false;
    TRawFormat RawFormat;
    TLabOptions Lab;
    int Jobs = 1; // the number of processors unless -j says otherwise
};

// The file's name without its folder: what names its picture.
std::string BaseName(const std::string& Path);

// What --help shows.
std::string HelpText();

// The options in order, up to the first that is wrong (Error says why) or asks for help.
TParsed ParseOptions(int Argc, char** Argv, TOptions& O, std::string& Error);

// What a run needs besides the options, checked before any file is read: the setting, and the
// picture of each file (empty: none). False with a one-line reason.
bool CheckOptions(const TOptions& O, TLabSetting& Setting, std::vector<std::string>& Pictures,
                  std::string& Error);
