// Sample rate conversion of one channel of float samples, behind one interface for the converters
// that were measured for the analyser (libsoxr's quality settings, libsamplerate's sinc converters).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

enum class TConverterKind {
    SoxrQuick,    // soxr QQ: cubic interpolation
    SoxrLow,      // soxr LQ
    SoxrMedium,   // soxr MQ
    SoxrHigh,     // soxr HQ (20-bit)
    SoxrVeryHigh, // soxr VHQ (28-bit)
    SrcFastest,   // libsamplerate SRC_SINC_FASTEST
    SrcMedium,    // libsamplerate SRC_SINC_MEDIUM_QUALITY
    SrcBest,      // libsamplerate SRC_SINC_BEST_QUALITY
};

// The one the analyser uses: chosen by measurement, see the README.
constexpr TConverterKind AnalyserConverter = TConverterKind::SoxrVeryHigh;

const char* ConverterName(TConverterKind Kind);

class TRateConverter {
public:
    virtual ~TRateConverter() = default;

    // Converts from InRate to OutRate, or null with a one-line reason when the converter refuses.
    static std::unique_ptr<TRateConverter> Create(TConverterKind Kind, double InRate, double OutRate,
                                                  std::string& Error);

    // Takes up to InFrames samples (InUsed tells how many it took) and writes up to OutFrames.
    // Returns the samples written, or -1 with Error set. With EndOfInput, the converter drains
    // what it holds; a return of 0 then means everything is out.
    virtual long Process(const float* In, long InFrames, long& InUsed, float* Out, long OutFrames,
                         bool EndOfInput, std::string& Error) = 0;
};
