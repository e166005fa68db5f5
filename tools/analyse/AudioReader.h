// Reads one channel of an audio file as the bench would receive it: 16-bit samples at 48000 Hz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;
typedef struct SRC_STATE_tag SRC_STATE;

class TAudioReader {
public:
    TAudioReader() = default;
    ~TAudioReader();
    TAudioReader(const TAudioReader&) = delete;
    TAudioReader& operator=(const TAudioReader&) = delete;

    // Opens Path and selects Channel (1 = the first). False with a one-line reason on failure.
    bool Open(const std::string& Path, int Channel, std::string& Error);

    // Fills up to Max samples; returns how many, 0 at the end of the file, -1 on a read error.
    long Read(int16_t* Out, long Max, std::string& Error);

private:
    long ReadFrames(long Frames, std::string& Error);
    long ReadResampled(int16_t* Out, long Max, std::string& Error);

    SNDFILE* FFile = nullptr;
    SRC_STATE* FResampler = nullptr;
    int FChannels = 0;
    int FChannel = 0;
    double FRatio = 1.0;
    bool FInputDone = false;
    std::vector<short> FShortFrames; // interleaved frames as read
    std::vector<float> FFloatFrames; // interleaved frames as read (resampling path)
    std::vector<float> FMonoIn;      // the chosen channel, waiting for the resampler
    long FMonoInStart = 0, FMonoInEnd = 0;
    std::vector<float> FMonoOut; // resampled
};
