// A decoder command as a subject: run once per signal with the WAV file's path as its last argument,
// without a shell; its digits are the DTMF characters on its standard output.
#pragma once

#include "Subject.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The command's words, split as a shell splits them but with nothing expanded: blanks separate
// words, single quotes keep everything, double quotes keep everything but \" \\ \$ and \`, and a
// backslash outside quotes keeps the next character. False with a reason for an unterminated quote
// or no word at all.
bool SplitCommand(const std::string& Command, std::vector<std::string>& Words, std::string& Error);

// The DTMF characters of Text, in order: 0-9, A-D, * and #.
std::string DtmfCharacters(const std::string& Text);

// How one run of a program ended.
struct TProgramRun {
    bool Started = false;     // false: it could not be started (Error says why)
    bool TimedOut = false;    // killed, with its process group, at the time limit
    int ExitStatus = -1;      // when it exited
    int Signal = 0;           // when a signal ended it
    std::string Out, ErrTail; // its standard output (up to a limit), the last line of its standard error
    std::string Error;
};

// Runs Argv with standard input from /dev/null in a process group of its own, for at most
// TimeoutS seconds; whatever is left of the group afterwards is killed, and so is every other
// descendant (EndDescendants).
TProgramRun RunProgram(const std::vector<std::string>& Argv, double TimeoutS);

// The process group of the program running now, or 0: for a signal handler that must end it.
extern volatile pid_t RunningGroup;

// Makes this process the reaper of the orphans among its descendants, so that a decoder's child that
// left its process group (setsid) still ends up here, where EndDescendants finds it. False where the
// kernel has no subreapers.
bool BecomeSubreaper();
// Kills every child of this process and reaps it, until none is left: with this process a subreaper,
// that is every descendant, since the children of a killed one become its own. Only
// async-signal-safe calls, so that a signal handler may use it too.
void EndDescendants();

class TDecoderSubject : public TSubject {
public:
    TDecoderSubject(std::string Command, std::vector<std::string> Words, double TimeoutS)
        : FCommand(std::move(Command)), FWords(std::move(Words)), FTimeoutS(TimeoutS) {}
    std::string Name() const override;
    bool NeedsWav() const override { return true; }
    TOutcome Read(const TCase& C, const std::string& Path) override;

private:
    std::string FCommand;
    std::vector<std::string> FWords;
    double FTimeoutS;
};
