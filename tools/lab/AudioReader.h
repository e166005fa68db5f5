// Reads one channel of an audio file as the bench would receive it: 16-bit samples, at 48000 Hz or
// at the rate the lab's setting asks for. A file is any format libsndfile reads, standard input
// ("-") included, or headerless 16-bit little-endian PCM (TRawFormat) from a file or a pipe. Nothing
// is held beyond one chunk, and nothing is sized from what a header claims.
#pragma once

#include "RateConverter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

// Headerless samples: signed 16-bit little-endian, Channels interleaved, at RateHz.
struct TRawFormat {
    int RateHz = 0;
    int Channels = 1;
};

struct TReadOptions {
    int Channel = 1;       // 1 = the first
    double RateHz = 48000; // the rate wanted; 0 keeps the file's own
    bool Convert = true;   // convert here; false leaves it to the caller (see Shorts)
    TConverterKind Converter = AnalyserConverter;
    const TRawFormat* Raw = nullptr; // read headerless samples in this form instead
};

class TAudioReader {
public:
    TAudioReader() = default;
    ~TAudioReader();
    TAudioReader(const TAudioReader&) = delete;
    TAudioReader& operator=(const TAudioReader&) = delete;

    // Opens Path ("-" for standard input), selects the channel and sets up the rate conversion, so
    // that everything that can be refused is refused here. False with a one-line reason on failure.
    bool Open(const std::string& Path, const TReadOptions& Options, std::string& Error);
    // RateHz is the rate to deliver; 0 keeps the file's own.
    bool Open(const std::string& Path, int Channel, std::string& Error, double RateHz = 48000,
              TConverterKind Converter = AnalyserConverter);

    // Fills up to Max samples; returns how many, 0 at the end of the file, -1 on a read error. From a
    // pipe it returns what has come (at least one sample) rather than wait for Max.
    long Read(int16_t* Out, long Max, std::string& Error);
    // Without conversion here: whether Read gives the samples as stored (integer samples at the rate
    // wanted); otherwise ReadScaled gives them on the 16-bit scale, for the caller to convert or round.
    bool Shorts() const { return FShorts; }
    long ReadScaled(double* Out, long Max, std::string& Error);

    int FileRate() const { return FFileRate; }
    // The rate of the samples Read delivers.
    double RateHz() const { return FRateHz; }
    // Float samples that were not numbers or infinite, read as 0 so far.
    long NonFinite() const { return FNonFinite; }
    // After the end: why the file holds fewer samples than its header gives, or empty.
    std::string CutShort() const;
    // The file as messages name it: quoted and escaped, or "standard input".
    const std::string& Name() const { return FName; }

private:
    long ReadChunk(double* Out, long Max, std::string& Error);
    long ReadRaw(int16_t* Out, long Max, std::string& Error);
    bool OpenRaw(const std::string& Path, const TRawFormat& Raw, std::string& Error);

    std::string FName;
    SNDFILE* FFile = nullptr;
    int FFd = -1;          // raw input, or a named pipe libsndfile reads
    bool FOwnFd = false;   // whether FFd is ours to close
    bool FRaw = false;     // headerless samples through FFd
    bool FRegular = false; // a regular file, not a pipe or a terminal
    TRateStream FStream;
    bool FConverting = false, FShorts = false, FFloats = false;
    double FRateHz = 0;
    int FChannels = 0;
    int FChannel = 0;
    int FFileRate = 0;
    long FChunk = 0; // frames a read asks for
    long FNonFinite = 0;
    double FScale = 1.0;               // what takes libsndfile's values to the 16-bit scale
    std::vector<short> FShortFrames;   // interleaved frames as read (16-bit samples as stored)
    std::vector<double> FDoubleFrames; // interleaved frames as read (every other file)
    std::vector<double> FMono;         // the chosen channel on the 16-bit scale
    std::vector<unsigned char> FBytes; // raw input as read, with a partial frame carried over
    size_t FHeld = 0;                  // bytes of a partial frame at the start of FBytes
};

// Writes one line to the real standard error, also while readers on other threads have it pointed
// away from the terminal.
void ReportLine(const std::string& Line);
