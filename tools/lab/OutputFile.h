// Output files that appear whole or not at all: the text is written to a temporary file beside the
// target and renamed over it once it is complete, so that a failed or interrupted run never
// truncates, replaces or deletes what was there. Shared by the analyser and the conformance tool.
#pragma once

#include <cstdio>
#include <string>

// Whether Path can take an output: its folder exists and is writable, and Path is either missing or
// a regular file (a link is followed). A device, a FIFO or a folder is refused, since renaming over
// it would replace it. False with a one-line reason.
bool CheckOutputPath(const std::string& Path, std::string& Error);

// One output being written. Open makes the temporary file (beside the link's target when Path is a
// link, so that the link stays a link); Commit renames it over the target. Until then, and whenever
// Commit is not reached, the target is untouched and the temporary file is removed again (also by
// RemoveTempFiles from a signal handler).
class TOutputFile {
public:
    TOutputFile() = default;
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // What is refused is what CheckOutputPath refuses; Error names the target. Prefix starts the
    // message ("cannot write the picture").
    bool Open(const std::string& Path, std::string& Error, const char* Prefix = "cannot write");
    std::FILE* File() const { return FFile; }
    // Closes the temporary file and renames it over the target; false with a reason when writing,
    // closing or renaming failed (the temporary file is removed then).
    bool Commit(std::string& Error);
    // Removes the temporary file without touching the target.
    void Discard();

private:
    std::string FTarget, FTemp, FPrefix;
    std::FILE* FFile = nullptr;
};

// Writes Text to Path through a TOutputFile.
bool WriteOutputFile(const std::string& Path, const std::string& Text, std::string& Error);

// The temporary files that exist now, for a signal handler: at most MaxTempFiles at a time, each
// path held in fixed storage. Register and Unregister block the usual termination signals while they
// change the list, so that a handler never sees half an entry.
constexpr int MaxTempFiles = 16;
bool RegisterTempFile(const std::string& Path); // false when the list is full
void UnregisterTempFile(const std::string& Path);
// Unlinks every registered file (or folder, with rmdir); only async-signal-safe calls.
void RemoveTempFiles();

// A new folder under TMPDIR (or /tmp), registered as a temporary file; empty with Error on failure.
std::string MakeTempFolder(const std::string& Prefix, std::string& Error);
