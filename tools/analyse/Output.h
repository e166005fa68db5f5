// Where the analyser's rows go: standard output, taken over at the start so that nothing a library
// prints can land among the rows, and temporary files for the rows of files that wait their turn.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

// The results on standard output. Open moves them to a descriptor of their own and points
// descriptor 1, and with it the C library's stdout, at /dev/null: libsndfile's decoders print there
// (the SDS reader prints "Error A : E0" lines), and that must never reach the rows.
class TResults {
public:
    bool Open();
    // A pipe or a terminal: rows are written out as soon as they are made.
    bool Live() const { return FLive; }
    bool Terminal() const { return FTerminal; }

    // Writes Size bytes; false once writing has failed. Closed: the reader went away (a pipe
    // closed, as by head), which ends a run quietly; otherwise Error says why.
    bool Write(const char* Data, size_t Size);
    bool Closed() const { return FClosed; }
    bool Failed() const { return FFailed; }
    std::string Error() const;

private:
    int FFd = -1;
    bool FLive = false, FTerminal = false;
    std::mutex FLock;
    std::atomic<bool> FClosed{false}, FFailed{false};
    std::string FError;
};

// Bytes kept on disk until they can be written: a temporary file under TMPDIR (or /tmp), removed
// from its folder as soon as it is made, so that it goes away with the process.
class TSpool {
public:
    TSpool() = default;
    ~TSpool();
    TSpool(const TSpool&) = delete;
    TSpool& operator=(const TSpool&) = delete;

    // False with Error when the file cannot be made or written.
    bool Write(const char* Data, size_t Size, std::string& Error);
    // Writes everything kept to Results and empties the spool; false when either side fails.
    bool CopyTo(TResults& Results, std::string& Error);
    size_t Size() const { return FSize; }

private:
    int FFd = -1;
    size_t FSize = 0;
};

// Appends V in decimal, as printf's %ld.
void AppendInt(std::string& Out, long V);
// Appends V with Decimals digits after the point, byte for byte as printf's "%.*f" (the exact value
// rounded to nearest, ties to even); without printf's cost where |V| < 2^52 and Decimals <= 9.
void AppendFixed(std::string& Out, double V, int Decimals);
