// dtmfbench-analyse: prints, for every window of a recording, what the bench shows, at the bench's
// setting or at any block length, hop and rate; as a stream, each row as soon as it is known.
#include "AudioReader.h"
#include "Files.h"
#include "Options.h"
#include "OutputFile.h"

#include <csignal>
#include <exception>
#include <new>
#include <string>
#include <unistd.h>

namespace {

int Fail(const std::string& Message) {
    ReportLine("dtmfbench-analyse: " + Message);
    return 2;
}

// Parse, check, run; the rows are printed as the run makes them.
int Analyser(int Argc, char** Argv, TContext& C) {
    std::string error;
    switch (ParseOptions(Argc, Argv, C.Options, error)) {
    case TParsed::Help: {
        const std::string help = HelpText();
        C.Results.Write(help.data(), help.size());
        return 0;
    }
    case TParsed::Error:
        return Fail(error);
    case TParsed::Run:
        break;
    }
    if (!CheckOptions(C.Options, C.Setting, C.Pictures, error)) return Fail(error);
    C.Format = MakeFormat(C.Options, C.Setting);
    C.HeaderText = C.Options.Json ? "" : Header(C.Format, C.Options.Paths.size() > 1);
    if (C.Options.Json) C.HeaderDone = true;
    return RunFiles(C);
}

// An interrupt leaves no half-written picture behind.
void OnSignal(int Sig) {
    RemoveTempFiles();
    _exit(128 + Sig);
}

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away (head, a closed pipe) is told by EPIPE, not killed by the signal.
    std::signal(SIGPIPE, SIG_IGN);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        std::signal(sig, OnSignal);
    static TContext context;
    context.Results.Open();
    int status = 2;
    try {
        status = Analyser(argc, argv, context);
    } catch (const std::bad_alloc&) {
        context.SetFatal("out of memory");
    } catch (const std::exception& e) {
        context.SetFatal(e.what());
    }
    if (!context.Fatal.empty()) return Fail(context.Fatal);
    if (context.Results.Failed()) return Fail("cannot write the results: " + context.Results.Error());
    return status;
}
