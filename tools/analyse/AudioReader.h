// Reads one channel of an audio file as the bench would receive it: 16-bit samples, at 48000 Hz or
// at the rate the lab's setting asks for.
#pragma once

#include "RateConverter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

class TAudioReader {
public:
    TAudioReader() = default;
    ~TAudioReader();
    TAudioReader(const TAudioReader&) = delete;
    TAudioReader& operator=(const TAudioReader&) = delete;

    // Opens Path, selects Channel (1 = the first) and sets up the rate conversion, so that everything
    // that can be refused is refused here. False with a one-line reason on failure.
    // RateHz is the rate to deliver; 0 keeps the file's own.
    bool Open(const std::string& Path, int Channel, std::string& Error, double RateHz = 48000,
              TConverterKind Converter = AnalyserConverter);

    // Fills up to Max samples; returns how many, 0 at the end of the file, -1 on a read error.
    long Read(int16_t* Out, long Max, std::string& Error);

    int FileRate() const { return FFileRate; }
    // The rate of the samples Read delivers.
    double RateHz() const { return FRateHz; }

private:
    long ReadScaled(double* Out, long Max, std::string& Error);

    SNDFILE* FFile = nullptr;
    TRateStream FStream;
    bool FConverting = false;
    double FRateHz = 0;
    int FChannels = 0;
    int FChannel = 0;
    int FFileRate = 0;
    double FScale = 1.0;               // what takes libsndfile's values to the 16-bit scale
    std::vector<short> FShortFrames;   // interleaved frames as read (16-bit files at 48000 Hz)
    std::vector<double> FDoubleFrames; // interleaved frames as read (every other file)
    std::vector<double> FMono;         // the chosen channel on the 16-bit scale
};

// Writes one line to the real standard error, also while readers on other threads have it pointed
// away from the terminal.
void ReportLine(const std::string& Line);
