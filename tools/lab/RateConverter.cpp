/*
 * Puts libsoxr and libsamplerate behind one single-channel Process call that reports the input it
 * took and the output it made, and drains when told the input has ended. Create picks the library
 * from the kind and refuses a bad ratio before any samples flow. TRateStream pulls
 * StreamChunk-sized chunks from a source and hands back 16-bit samples on request; TRatePush takes
 * input as it arrives, passes each converted batch to a callback, and Finish drains the converter.
 * Both cap each Process call at an output buffer sized by ChunkOutput.
 */
#include "RateConverter.h"

#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace {

class TSoxrConverter : public TRateConverter {
public:
    explicit TSoxrConverter(soxr_t S) : FSoxr(S) {}
    ~TSoxrConverter() override { soxr_delete(FSoxr); }

    long Process(const float* In, long InFrames, long& InUsed, float* Out, long OutFrames, bool EndOfInput,
                 std::string& Error) override {
        size_t used = 0, done = 0;
        // soxr drains when it is given no input at all; until then it is fed like any stream.
        const bool drain = EndOfInput && InFrames == 0;
        // With EndOfInput but input still left, soxr is fed normally; draining waits for a later
        // call with none, which is how TRateStream reaches it.
        const soxr_error_t err = soxr_process(FSoxr, drain ? nullptr : In, drain ? 0 : size_t(InFrames),
                                              drain ? nullptr : &used, Out, size_t(OutFrames), &done);
        if (err != nullptr) {
            Error = std::string("sample rate conversion failed: ") + err;
            return -1;
        }
        InUsed = long(used);
        return long(done);
    }

private:
    soxr_t FSoxr;
};

class TSrcConverter : public TRateConverter {
public:
    TSrcConverter(SRC_STATE* S, double Ratio) : FState(S), FRatio(Ratio) {}
    ~TSrcConverter() override { src_delete(FState); }

    long Process(const float* In, long InFrames, long& InUsed, float* Out, long OutFrames, bool EndOfInput,
                 std::string& Error) override {
        // libsamplerate takes the ratio on every call, hence FRatio; end_of_input lets it flush
        // what it holds once the input is used up.
        SRC_DATA data{};
        data.data_in = In;
        data.input_frames = InFrames;
        data.data_out = Out;
        data.output_frames = OutFrames;
        data.end_of_input = EndOfInput ? 1 : 0;
        data.src_ratio = FRatio;
        const int err = src_process(FState, &data);
        if (err != 0) {
            Error = std::string("sample rate conversion failed: ") + src_strerror(err);
            return -1;
        }
        InUsed = data.input_frames_used;
        return data.output_frames_gen;
    }

private:
    SRC_STATE* FState;
    double FRatio;
};

} // namespace

const char* ConverterName(TConverterKind Kind) {
    switch (Kind) {
    case TConverterKind::SoxrQuick:
        return "soxr QQ";
    case TConverterKind::SoxrLow:
        return "soxr LQ";
    case TConverterKind::SoxrMedium:
        return "soxr MQ";
    case TConverterKind::SoxrHigh:
        return "soxr HQ";
    case TConverterKind::SoxrVeryHigh:
        return "soxr VHQ";
    case TConverterKind::SrcFastest:
        return "libsamplerate sinc fastest";
    case TConverterKind::SrcMedium:
        return "libsamplerate sinc medium";
    case TConverterKind::SrcBest:
        return "libsamplerate sinc best";
    }
    // Reached only for a value outside the enum's eight.
    return "?";
}

std::unique_ptr<TRateConverter> TRateConverter::Create(TConverterKind Kind, double InRate, double OutRate,
                                                       std::string& Error) {
    // For example, 8000 to 48000 Hz gives 6 and 48000 to 8000 Hz gives 1/6.
    const double ratio = OutRate / InRate;
    // src stays -1 for the soxr kinds, which set recipe instead; its sign picks the library below.
    int src = -1;
    unsigned long recipe = 0;
    switch (Kind) {
    case TConverterKind::SoxrQuick:
        recipe = SOXR_QQ;
        break;
    case TConverterKind::SoxrLow:
        recipe = SOXR_LQ;
        break;
    case TConverterKind::SoxrMedium:
        recipe = SOXR_MQ;
        break;
    case TConverterKind::SoxrHigh:
        recipe = SOXR_HQ;
        break;
    case TConverterKind::SoxrVeryHigh:
        recipe = SOXR_VHQ;
        break;
    case TConverterKind::SrcFastest:
        src = SRC_SINC_FASTEST;
        break;
    case TConverterKind::SrcMedium:
        src = SRC_SINC_MEDIUM_QUALITY;
        break;
    case TConverterKind::SrcBest:
        src = SRC_SINC_BEST_QUALITY;
        break;
    }
    if (src >= 0) {
        // libsamplerate takes ratios up to 256 either way; it only says so at the first conversion.
        if (!src_is_valid_ratio(ratio)) {
            Error = "cannot convert " + std::to_string(long(InRate)) + " Hz to " +
                    std::to_string(long(OutRate)) + " Hz: " + ConverterName(Kind) +
                    " takes ratios from 1/256 to 256";
            return nullptr;
        }
        int err = 0;
        SRC_STATE* state = src_new(src, 1, &err);
        if (state == nullptr) {
            Error = std::string("cannot convert the sample rate: ") + src_strerror(err);
            return nullptr;
        }
        return std::make_unique<TSrcConverter>(state, ratio);
    }
    // Null I/O and runtime specs take soxr's defaults, with one channel.
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    soxr_error_t err = nullptr;
    soxr_t s = soxr_create(InRate, OutRate, 1, &err, nullptr, &quality, nullptr);
    // soxr may return an object together with an error; it is deleted so nothing leaks, and the
    // message falls back to a fixed reason when soxr gave none.
    if (s == nullptr || err != nullptr) {
        if (s != nullptr) soxr_delete(s);
        Error = "cannot convert " + std::to_string(long(InRate)) + " Hz to " + std::to_string(long(OutRate)) +
                " Hz: " + (err != nullptr ? err : "the converter refuses");
        return nullptr;
    }
    return std::make_unique<TSoxrConverter>(s);
}

// For example, 40000 gives 32767, -1.5 gives -2 and 2.5 gives 2 in the default rounding mode, and
// NaN gives 0.
int16_t ToSample(double V) {
    if (std::isnan(V)) return 0;
    if (V >= 32767) return 32767;
    if (V <= -32768) return -32768;
    return int16_t(std::lrint(V));
}

namespace {
// Input samples per Process call, both in Read's refill and in each slice Push hands over.
constexpr long StreamChunk = 4096;

// Room for one chunk's output, but bounded: at a rate of a few Hz a chunk becomes millions.
size_t ChunkOutput(double InRate, double OutRate) {
    // For example, 8000 to 48000 Hz gives 4096 × 6 + 64 = 24640, and 48000 to 8000 Hz gives 4096 /
    // 6 + 64, truncated to 746.
    const double out = StreamChunk * (OutRate / InRate) + 64;
    return size_t(out < 65536 ? out : 65536);
}

} // namespace

bool TRateStream::Open(double InRate, double OutRate, TSource Source, std::string& Error,
                       TConverterKind Kind) {
    // The converter comes first, so a refused rate returns before the source and buffers are set.
    FConverter = TRateConverter::Create(Kind, InRate, OutRate, Error);
    if (FConverter == nullptr) return false;
    FSource = std::move(Source);
    FIn.resize(StreamChunk);
    FOut.resize(ChunkOutput(InRate, OutRate));
    return true;
}

long TRateStream::Read(int16_t* Out, long Max, std::string& Error) {
    // Each Process call writes at most the buffer's size, however large Max is.
    const long room = long(FOut.size());
    const long want = Max < room ? Max : room;
    for (;;) {
        // Refills only once the last chunk is used up. A short read, 0 included, marks the input
        // done, so a source that ends on a whole chunk takes one more call that returns 0.
        if (FInStart == FInEnd && !FInputDone) {
            const long got = FSource(FIn.data(), StreamChunk, Error);
            if (got < 0) return -1;
            FInStart = 0;
            FInEnd = got;
            if (got < StreamChunk) FInputDone = true;
        }
        long used = 0;
        const long given = FInEnd - FInStart;
        // FInputDone is passed even while input remains; soxr drains only once given is 0.
        const long made =
            FConverter->Process(FIn.data() + FInStart, given, used, FOut.data(), want, FInputDone, Error);
        if (made < 0) return -1;
        // Input the converter did not take stays in FIn for the next turn of the loop.
        FInStart += used;
        if (made > 0) {
            for (long i = 0; i < made; ++i)
                Out[i] = ToSample(FOut[size_t(i)]);
            return made;
        }
        // Nothing came out: either the converter wants more input, or it has been drained.
        if (FInputDone && given == 0) return 0;
    }
}

bool TRatePush::Open(double InRate, double OutRate, std::string& Error, TConverterKind Kind) {
    FConverter = TRateConverter::Create(Kind, InRate, OutRate, Error);
    if (FConverter == nullptr) return false;
    FOut.resize(ChunkOutput(InRate, OutRate));
    // FSamples matches FOut, so Emit converts a whole batch without resizing.
    FSamples.resize(FOut.size());
    return true;
}

bool TRatePush::Emit(long Made, const TOut& Out) {
    // ToSample, in a form the compiler can put in vectors: within the 16-bit range, adding and
    // taking away 1.5 x 2^52 rounds to the nearest whole number, ties to even, as lrint does.
    constexpr double Round = 6755399441055744.0;
    for (long i = 0; i < Made; ++i) {
        const double v = FOut[size_t(i)];
        // Clipping comes first, so the rounding sees only the 16-bit range. For example, 2.5 gives
        // 2 and 3.5 gives 4, and NaN fails v == v and becomes 0.
        const double r = v >= 32767 ? 32767.0 : v <= -32768 ? -32768.0 : v == v ? (v + Round) - Round : 0.0;
        FSamples[size_t(i)] = int16_t(r);
    }
    // Out is called only with a non-empty batch.
    if (Made > 0) Out(FSamples.data(), size_t(Made));
    return true;
}

bool TRatePush::Push(const float* X, size_t Count, const TOut& Out, std::string& Error) {
    const long room = long(FOut.size());
    for (;;) {
        // At most StreamChunk samples per call, so the output fits the room ChunkOutput gave.
        const long given = long(std::min<size_t>(Count, StreamChunk));
        long used = 0;
        const long made = FConverter->Process(X, given, used, FOut.data(), room, false, Error);
        if (made < 0) return false;
        X += used;
        Count -= size_t(used);
        Emit(made, Out);
        // Done once all is taken and the converter had no more to give than there was room for.
        if (Count == 0 && made < room) return true;
        // Input is left but the converter neither took nor gave, so the call stops instead of
        // looping forever.
        if (used == 0 && made == 0) {
            Error = "sample rate conversion failed: the converter takes no more samples";
            return false;
        }
    }
}

bool TRatePush::Finish(const TOut& Out, std::string& Error) {
    // A valid pointer with no frames; the soxr wrapper passes null in its place when draining.
    const float none = 0;
    for (;;) {
        long used = 0;
        const long made = FConverter->Process(&none, 0, used, FOut.data(), long(FOut.size()), true, Error);
        if (made < 0) return false;
        // Loops until a drain call yields nothing, handing each batch to Out.
        if (made == 0) return true;
        Emit(made, Out);
    }
}
