// Sample rate conversion of one channel of float samples, behind one interface for the converters
// that were measured for the analyser (libsoxr's quality settings, libsamplerate's sinc converters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The one the analyser uses: chosen by measurement, see docs/analyser.md ("Telephone audio").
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

// A whole stream through one converter: samples on the 16-bit scale come from a source, 16-bit
// samples (rounded, clipped) go out.
class TRateStream {
public:
    // Fills up to Max samples on the 16-bit scale; returns how many (fewer than Max only at the end of
    // the input) or -1 with Error set.
    using TSource = std::function<long(float* Out, long Max, std::string& Error)>;

    // Everything that can be refused is refused here.
    bool Open(double InRate, double OutRate, TSource Source, std::string& Error,
              TConverterKind Kind = AnalyserConverter);
    // Up to Max samples; 0 at the end, -1 on error.
    long Read(int16_t* Out, long Max, std::string& Error);

private:
    std::unique_ptr<TRateConverter> FConverter;
    TSource FSource;
    bool FInputDone = false;
    std::vector<float> FIn, FOut;
    long FInStart = 0, FInEnd = 0;
};

// A stream pushed through one converter as it comes: samples on the 16-bit scale in, 16-bit samples
// (rounded, clipped) handed to Out as soon as the converter gives them. Holds one chunk's output.
class TRatePush {
public:
    using TOut = std::function<void(const int16_t* X, size_t Count)>;

    // Everything that can be refused is refused here.
    bool Open(double InRate, double OutRate, std::string& Error, TConverterKind Kind = AnalyserConverter);
    bool Push(const float* X, size_t Count, const TOut& Out, std::string& Error);
    // Drains what the converter still holds.
    bool Finish(const TOut& Out, std::string& Error);

private:
    bool Emit(long Made, const TOut& Out);

    std::unique_ptr<TRateConverter> FConverter;
    std::vector<float> FOut;
    std::vector<int16_t> FSamples;
};

// A value on the 16-bit scale as a recording device delivers it: rounded, clipped, NaN as 0.
int16_t ToSample(double V);
