#include "AudioReader.h"

#include <samplerate.h>
#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int TargetRateHz = 48000;
constexpr long ChunkFrames = 4096;
} // namespace

TAudioReader::~TAudioReader() {
    if (FResampler != nullptr) src_delete(FResampler);
    if (FFile != nullptr) sf_close(FFile);
}

bool TAudioReader::Open(const std::string& Path, int Channel, std::string& Error) {
    // Tell a missing or unreadable file apart from one that is not audio: libsndfile says the
    // same thing for all three.
    struct stat st;
    if (stat(Path.c_str(), &st) != 0) {
        Error = "cannot open '" + Path + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        Error = "cannot read '" + Path + "': it is a directory";
        return false;
    }
    const int fd = open(Path.c_str(), O_RDONLY);
    if (fd < 0) {
        Error = "cannot read '" + Path + "': " + std::strerror(errno);
        return false;
    }
    close(fd);

    SF_INFO info{};
    FFile = sf_open(Path.c_str(), SFM_READ, &info);
    if (FFile == nullptr) {
        Error = "'" + Path + "' is not an audio file that can be read: " + sf_strerror(nullptr);
        return false;
    }
    FChannels = info.channels;
    if (Channel < 1 || Channel > FChannels) {
        Error = "'" + Path + "' has " + std::to_string(FChannels) +
                (FChannels == 1 ? " channel" : " channels") + ": there is no channel " +
                std::to_string(Channel);
        return false;
    }
    FChannel = Channel - 1;
    if (info.samplerate != TargetRateHz) {
        int err = 0;
        FResampler = src_new(SRC_SINC_BEST_QUALITY, 1, &err);
        if (FResampler == nullptr) {
            Error = std::string("cannot convert the sample rate: ") + src_strerror(err);
            return false;
        }
        FRatio = double(TargetRateHz) / info.samplerate;
        FFloatFrames.resize(size_t(ChunkFrames) * FChannels);
        FMonoIn.resize(ChunkFrames);
        FMonoOut.resize(size_t(ChunkFrames * FRatio) + 64);
    } else {
        FShortFrames.resize(size_t(ChunkFrames) * FChannels);
    }
    return true;
}

long TAudioReader::Read(int16_t* Out, long Max, std::string& Error) {
    if (FResampler != nullptr) return ReadResampled(Out, Max, Error);
    const long want = Max < ChunkFrames ? Max : ChunkFrames;
    const sf_count_t got = sf_readf_short(FFile, FShortFrames.data(), want);
    if (got < want && sf_error(FFile) != SF_ERR_NO_ERROR) {
        Error = std::string("read error: ") + sf_strerror(FFile);
        return -1;
    }
    for (sf_count_t i = 0; i < got; ++i)
        Out[i] = FShortFrames[size_t(i * FChannels + FChannel)];
    return long(got);
}

// Pulls one chunk of the chosen channel into FMonoIn. Returns the frames read, -1 on error.
long TAudioReader::ReadFrames(long Frames, std::string& Error) {
    const sf_count_t got = sf_readf_float(FFile, FFloatFrames.data(), Frames);
    if (got < Frames && sf_error(FFile) != SF_ERR_NO_ERROR) {
        Error = std::string("read error: ") + sf_strerror(FFile);
        return -1;
    }
    for (sf_count_t i = 0; i < got; ++i)
        FMonoIn[size_t(i)] = FFloatFrames[size_t(i * FChannels + FChannel)];
    FMonoInStart = 0;
    FMonoInEnd = long(got);
    if (got < Frames) FInputDone = true;
    return long(got);
}

long TAudioReader::ReadResampled(int16_t* Out, long Max, std::string& Error) {
    const long room = long(FMonoOut.size());
    const long want = Max < room ? Max : room;
    for (;;) {
        if (FMonoInStart == FMonoInEnd && !FInputDone && ReadFrames(ChunkFrames, Error) < 0) return -1;
        SRC_DATA data{};
        data.data_in = FMonoIn.data() + FMonoInStart;
        data.input_frames = FMonoInEnd - FMonoInStart;
        data.data_out = FMonoOut.data();
        data.output_frames = want;
        data.end_of_input = FInputDone ? 1 : 0;
        data.src_ratio = FRatio;
        const int err = src_process(FResampler, &data);
        if (err != 0) {
            Error = std::string("sample rate conversion failed: ") + src_strerror(err);
            return -1;
        }
        FMonoInStart += data.input_frames_used;
        if (data.output_frames_gen > 0) {
            // As a recording device would deliver it: rounded and clipped to 16 bits.
            src_float_to_short_array(FMonoOut.data(), Out, int(data.output_frames_gen));
            return long(data.output_frames_gen);
        }
        // Nothing came out: either the converter wants more input, or everything has been flushed.
        if (FInputDone && FMonoInStart == FMonoInEnd) return 0;
    }
}
