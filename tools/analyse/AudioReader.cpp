#include "AudioReader.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {
constexpr long ChunkFrames = 4096;

// Some decoders inside libsndfile (mpg123) print their own warnings on standard error; the
// analyser's failures are one line of its own, so standard error points at /dev/null while
// libsndfile works. Sanitizer reports still go to the real standard error. Readers on several
// threads share one redirection: the first in points it away, the last out puts it back.
std::mutex QuietLock;
int QuietUsers = 0;
int SavedStderr = -1;

class TQuietStderr {
public:
    TQuietStderr() {
        const std::lock_guard<std::mutex> lock(QuietLock);
#if defined(__SANITIZE_ADDRESS__)
        static const int reportFd = dup(STDERR_FILENO);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(reportFd)));
#endif
        if (QuietUsers++ > 0) return;
        std::fflush(stderr);
        SavedStderr = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (SavedStderr >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~TQuietStderr() {
        const std::lock_guard<std::mutex> lock(QuietLock);
        if (--QuietUsers > 0 || SavedStderr < 0) return;
        dup2(SavedStderr, STDERR_FILENO);
        close(SavedStderr);
        SavedStderr = -1;
    }
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;
};
} // namespace

void ReportLine(const std::string& Line) {
    const std::lock_guard<std::mutex> lock(QuietLock);
    const std::string text = Line + "\n";
    std::fflush(stderr);
    const int fd = SavedStderr >= 0 ? SavedStderr : STDERR_FILENO;
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
}

TAudioReader::~TAudioReader() {
    if (FFile != nullptr) sf_close(FFile);
}

bool TAudioReader::Open(const std::string& Path, int Channel, std::string& Error, double RateHz,
                        TConverterKind Converter) {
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
    {
        // A failed open leaves its reason in libsndfile's one global error, which another thread's
        // open would overwrite: opens take turns, each reading its own reason before the next.
        static std::mutex openLock;
        const std::lock_guard<std::mutex> lock(openLock);
        {
            const TQuietStderr quiet;
            FFile = sf_open(Path.c_str(), SFM_READ, &info);
        }
        if (FFile == nullptr) {
            Error = "'" + Path + "' is not an audio file that can be read: " + sf_strerror(nullptr);
            return false;
        }
    }
    FChannels = info.channels;
    if (Channel < 1 || Channel > FChannels) {
        Error = "'" + Path + "' has " + std::to_string(FChannels) +
                (FChannels == 1 ? " channel" : " channels") + ": there is no channel " +
                std::to_string(Channel);
        return false;
    }
    FChannel = Channel - 1;
    FFileRate = info.samplerate;

    // libsndfile hands float and double samples over as they are stored (full scale 1.0); a device
    // delivers full scale as 32767. Integer samples come normalised by 1/32768 whatever their width.
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const bool floatSamples = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    FScale = floatSamples ? 32767.0 : 32768.0;
    FRateHz = RateHz == 0 ? info.samplerate : RateHz;
    if (info.samplerate == FRateHz && !floatSamples) {
        // 16-bit files at the rate asked for go through untouched, as they always have.
        FShortFrames.resize(size_t(ChunkFrames) * FChannels);
        return true;
    }
    FDoubleFrames.resize(size_t(ChunkFrames) * FChannels);
    FMono.resize(ChunkFrames);
    if (info.samplerate != FRateHz) {
        auto source = [this](float* Out, long Max, std::string& Error) {
            const long got = ReadScaled(FMono.data(), Max < ChunkFrames ? Max : ChunkFrames, Error);
            for (long i = 0; i < got; ++i)
                Out[i] = float(FMono[size_t(i)]);
            return got;
        };
        if (!FStream.Open(info.samplerate, FRateHz, source, Error, Converter)) {
            Error = "'" + Path + "': " + Error;
            return false;
        }
        FConverting = true;
    }
    return true;
}

long TAudioReader::Read(int16_t* Out, long Max, std::string& Error) {
    if (FConverting) return FStream.Read(Out, Max, Error);
    const long want = Max < ChunkFrames ? Max : ChunkFrames;
    if (FShortFrames.empty()) {
        const long got = ReadScaled(FMono.data(), want, Error);
        for (long i = 0; i < got; ++i)
            Out[i] = ToSample(FMono[size_t(i)]);
        return got;
    }
    const TQuietStderr quiet;
    const sf_count_t got = sf_readf_short(FFile, FShortFrames.data(), want);
    if (got < want && sf_error(FFile) != SF_ERR_NO_ERROR) {
        Error = std::string("read error: ") + sf_strerror(FFile);
        return -1;
    }
    for (sf_count_t i = 0; i < got; ++i)
        Out[i] = FShortFrames[size_t(i * FChannels + FChannel)];
    return long(got);
}

// Reads up to Max frames of the chosen channel on the 16-bit scale. Returns the frames read, -1 on
// error; fewer than Max means the file has ended.
long TAudioReader::ReadScaled(double* Out, long Max, std::string& Error) {
    const TQuietStderr quiet;
    const sf_count_t got = sf_readf_double(FFile, FDoubleFrames.data(), Max);
    if (got < Max && sf_error(FFile) != SF_ERR_NO_ERROR) {
        Error = std::string("read error: ") + sf_strerror(FFile);
        return -1;
    }
    for (sf_count_t i = 0; i < got; ++i)
        Out[i] = FDoubleFrames[size_t(i * FChannels + FChannel)] * FScale;
    return long(got);
}
