// The run over every file: workers read the files, at most --jobs at once, and the rows come out in
// the files' order, each file's as those of a run on it alone.
#pragma once

#include "Options.h"
#include "Output.h"
#include "Rows.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Where a file's output goes, shared by the worker that reads the file and the thread that prints
// in the files' order: straight to the results once the file is at the head of the order, into a
// spool until then. Messages wait for the file's turn, so that standard error keeps the order too.
struct TSlot {
    std::mutex Lock;
    bool Head = false, Opened = false, Done = false;
    TSpool Spool;
    std::vector<std::string> Messages;
    int Status = 0;
};

// What every file's run shares.
struct TContext {
    TOptions Options;
    TLabSetting Setting;
    TFormat Format;
    std::vector<std::string> Pictures;
    TResults Results;
    std::string HeaderText;
    std::atomic<bool> HeaderDone{false}, Stop{false};
    std::mutex FatalLock;
    std::string Fatal; // a failure that ends the whole run: out of memory, no temporary file

    void SetFatal(const std::string& Why) {
        const std::lock_guard<std::mutex> l(FatalLock);
        if (Fatal.empty()) Fatal = Why;
        Stop = true;
    }
    // Called with the head's slot locked, so that only one thread writes at a time.
    void WriteHeader() {
        if (HeaderDone.exchange(true)) return;
        if (!Format.Rows()) return;
        if (!Results.Write(HeaderText.data(), HeaderText.size())) Stop = true;
    }
};

// Runs every file of C.Options, with C's setting, format, pictures and header made; each file's
// messages go out (prefixed with the program's name) in its turn. Returns the exit status.
int RunFiles(TContext& C);
