#include "AudioReader.h"

#include "CommandLine.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {
constexpr long ChunkFrames = 4096;
// A header's size fields at these values and above mean "as long as it goes": what a writer puts
// there when it streams (sox writes 0x7F000000 and more to a pipe, others 0xFFFFFFFF).
constexpr unsigned long long UnknownSize = 0x7F000000ull;

// Some decoders inside libsndfile (mpg123) print their own warnings on standard error; the
// analyser's failures are one line of its own, so standard error points at /dev/null while
// libsndfile works. Sanitizer reports still go to the real standard error. Readers on several
// threads share one redirection: the first in points it away, the last out puts it back. The real
// standard error and /dev/null are opened once, so that a read costs two calls more, not five.
std::mutex QuietLock;
int QuietUsers = 0;
int SavedStderr = -1, NullFd = -1;

class TQuietStderr {
public:
    TQuietStderr() {
        const std::lock_guard<std::mutex> lock(QuietLock);
#if defined(__SANITIZE_ADDRESS__)
        static const int reportFd = dup(STDERR_FILENO);
        __sanitizer_set_report_fd(reinterpret_cast<void*>(intptr_t(reportFd)));
#endif
        if (QuietUsers++ > 0) return;
        if (SavedStderr < 0) SavedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (NullFd < 0) NullFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::fflush(stderr);
        if (SavedStderr >= 0 && NullFd >= 0) dup2(NullFd, STDERR_FILENO);
    }
    ~TQuietStderr() {
        const std::lock_guard<std::mutex> lock(QuietLock);
        if (--QuietUsers > 0 || SavedStderr < 0 || NullFd < 0) return;
        dup2(SavedStderr, STDERR_FILENO);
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
    if (FOwnFd && FFd >= 0) close(FFd);
}

bool TAudioReader::Open(const std::string& Path, int Channel, std::string& Error, double RateHz,
                        TConverterKind Converter) {
    TReadOptions o;
    o.Channel = Channel;
    o.RateHz = RateHz;
    o.Converter = Converter;
    return Open(Path, o, Error);
}

namespace {

// What a pipe's first bytes say about a format libsndfile cannot read from one (it needs to seek
// back, and FLAC's decoder loses sync, CAF gives no samples and RF64 the wrong ones), with what to do
// instead; empty when the input is not a pipe or is another format. Reads nothing away: tee(2)
// copies the bytes the pipe holds.
std::string PipeRefusal() {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode)) return {};
    int copy[2];
    if (pipe(copy) != 0) return {};
    char magic[4] = {};
    ssize_t n = 0;
    // A writer may not have written four bytes yet: look again for a little while.
    for (int tries = 0; tries < 100; ++tries) {
        n = tee(STDIN_FILENO, copy[1], sizeof magic, 0);
        if (n <= 0 || n >= ssize_t(sizeof magic)) break;
        // tee copies the same bytes each time; empty the copy before the next look.
        char drop[sizeof magic];
        if (read(copy[0], drop, size_t(n)) != n) break;
        usleep(10000);
    }
    if (n == ssize_t(sizeof magic) && read(copy[0], magic, sizeof magic) != n) n = 0;
    close(copy[0]);
    close(copy[1]);
    if (n != ssize_t(sizeof magic)) return {};
    const struct {
        const char* Magic;
        const char* Format;
        const char* Instead;
    } refused[] = {
        {"fLaC", "FLAC", "flac -dc FILE"},
        {"caff", "CAF", "sox FILE -t wav -"},
        {"RF64", "RF64", "sox FILE -t wav -"},
        {"Crea", "VOC", "sox FILE -t wav -"},
    };
    for (const auto& r : refused)
        if (std::memcmp(magic, r.Magic, sizeof magic) == 0)
            return std::string("standard input is ") + r.Format +
                   ", which libsndfile cannot read from a pipe: give the file's name instead of '-', or "
                   "decode it to WAV on the way (" +
                   r.Instead + " | dtmfbench-analyse ... -)";
    return {};
}

} // namespace

bool TAudioReader::OpenRaw(const std::string& Path, const TRawFormat& Raw, std::string& Error) {
    if (Path == "-") {
        FFd = STDIN_FILENO;
    } else if (FFd < 0) {
        FFd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0) {
            Error = "cannot read " + FName + ": " + std::strerror(errno);
            return false;
        }
        FOwnFd = true;
    }
    FChannels = Raw.Channels;
    FFileRate = Raw.RateHz;
    return true;
}

bool TAudioReader::Open(const std::string& Path, const TReadOptions& Options, std::string& Error) {
    FName = Quoted(Path);
    const bool input = Path == "-";
    struct stat st;
    if (!input) {
        // Tell a missing or unreadable file apart from one that is not audio: libsndfile says the
        // same thing for all three.
        if (stat(Path.c_str(), &st) != 0) {
            Error = "cannot open " + FName + ": " + std::strerror(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            Error = "cannot read " + FName + ": it is a directory";
            return false;
        }
        FRegular = S_ISREG(st.st_mode);
        // A named pipe is opened once and read through that descriptor: opened and closed to see
        // whether it can be read, it would lose its writer.
        const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Error = "cannot read " + FName + ": " + std::strerror(errno);
            return false;
        }
        if (FRegular) {
            close(fd);
        } else {
            FFd = fd;
            FOwnFd = true;
        }
    } else {
        FRegular = fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
    }

    bool floatSamples = false;
    FRaw = Options.Raw != nullptr;
    if (FRaw) {
        if (!OpenRaw(Path, *Options.Raw, Error)) return false;
    } else {
        if (input) {
            Error = PipeRefusal();
            if (!Error.empty()) return false;
        }
        SF_INFO info{};
        {
            // A failed open leaves its reason in libsndfile's one global error, which another thread's
            // open would overwrite: opens take turns, each reading its own reason before the next.
            static std::mutex openLock;
            const std::lock_guard<std::mutex> lock(openLock);
            {
                const TQuietStderr quiet;
                // A pipe's descriptor stays the reader's to close.
                FFile = input      ? sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE)
                        : FFd >= 0 ? sf_open_fd(FFd, SFM_READ, &info, SF_FALSE)
                                   : sf_open(Path.c_str(), SFM_READ, &info);
            }
            if (FFile == nullptr) {
                Error = FName + " is not an audio file that can be read: " + sf_strerror(nullptr);
                // Some formats have no mark to tell them by before libsndfile seeks in them.
                if (input && !FRegular)
                    Error += " (from a pipe; a format that must be sought in cannot come this way: give the "
                             "file's name, or decode it to WAV on the way)";
                return false;
            }
        }
        FChannels = info.channels;
        FFileRate = info.samplerate;
        // libsndfile hands float and double samples over as they are stored (full scale 1.0); a
        // device delivers full scale as 32767. Integer samples come normalised by 1/32768 whatever
        // their width.
        const int sub = info.format & SF_FORMAT_SUBMASK;
        floatSamples = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
        FScale = floatSamples ? 32767.0 : 32768.0;
        FFloats = floatSamples;
    }
    if (Options.Channel < 1 || Options.Channel > FChannels) {
        Error = FName + " has " + std::to_string(FChannels) + (FChannels == 1 ? " channel" : " channels") +
                ": there is no channel " + std::to_string(Options.Channel);
        return false;
    }
    FChannel = Options.Channel - 1;
    // From a file, whole chunks; from a pipe, 20 ms at a time, so that a live input is read as it comes.
    FChunk = FRegular ? ChunkFrames : std::clamp(long(FFileRate / 50), 16L, ChunkFrames);
    FRateHz = Options.RateHz == 0 ? FFileRate : Options.RateHz;
    FShorts = FFileRate == FRateHz && !floatSamples;
    if (FRaw) {
        FBytes.resize(size_t(ChunkFrames) * size_t(FChannels) * 2);
        if (!FShorts) FMono.resize(ChunkFrames);
    } else if (FShorts) {
        // 16-bit files at the rate asked for go through untouched, as they always have.
        FShortFrames.resize(size_t(ChunkFrames) * FChannels);
    } else {
        FDoubleFrames.resize(size_t(ChunkFrames) * FChannels);
        FMono.resize(ChunkFrames);
    }
    if (FFileRate != FRateHz && Options.Convert) {
        // The converter wants whole chunks until the end: the source reads until it has them.
        auto source = [this](float* Out, long Max, std::string& Error) {
            long got = 0;
            while (got < Max) {
                const long n = ReadScaled(FMono.data(), std::min(Max - got, ChunkFrames), Error);
                if (n < 0) return n;
                if (n == 0) break;
                for (long i = 0; i < n; ++i)
                    Out[got + i] = float(FMono[size_t(i)]);
                got += n;
            }
            return got;
        };
        if (!FStream.Open(FFileRate, FRateHz, source, Error, Options.Converter)) {
            Error = FName + ": " + Error;
            return false;
        }
        FConverting = true;
    }
    return true;
}

long TAudioReader::Read(int16_t* Out, long Max, std::string& Error) {
    if (FConverting) return FStream.Read(Out, Max, Error);
    const long want = std::min(Max, FChunk);
    if (FRaw && FShorts) return ReadRaw(Out, want, Error);
    if (!FShorts) {
        const long got = ReadScaled(FMono.data(), want, Error);
        for (long i = 0; i < got; ++i)
            Out[i] = ToSample(FMono[size_t(i)]);
        return got;
    }
    const TQuietStderr quiet;
    // One channel: read straight into Out.
    const sf_count_t got = sf_readf_short(FFile, FChannels == 1 ? Out : FShortFrames.data(), want);
    if (got < want && sf_error(FFile) != SF_ERR_NO_ERROR) {
        Error = std::string("read error: ") + sf_strerror(FFile);
        return -1;
    }
    if (FChannels > 1)
        for (sf_count_t i = 0; i < got; ++i)
            Out[i] = FShortFrames[size_t(i * FChannels + FChannel)];
    return long(got);
}

long TAudioReader::ReadScaled(double* Out, long Max, std::string& Error) {
    const long want = std::min(Max, FChunk);
    if (!FRaw) return ReadChunk(Out, want, Error);
    // Raw samples are integers: on the 16-bit scale as they are.
    int16_t samples[ChunkFrames];
    const long got = ReadRaw(samples, want, Error);
    for (long i = 0; i < got; ++i)
        Out[i] = samples[i];
    return got;
}

// Up to Max frames of raw input, the chosen channel: whatever the pipe has (at least one frame), a
// partial frame kept for the next call; 0 at the end, where a partial frame left over is dropped.
long TAudioReader::ReadRaw(int16_t* Out, long Max, std::string& Error) {
    const size_t frame = size_t(FChannels) * 2;
    for (;;) {
        const size_t room = size_t(Max) * frame - FHeld;
        const ssize_t n = read(FFd, FBytes.data() + FHeld, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            Error = std::string("read error: ") + std::strerror(errno);
            return -1;
        }
        if (n == 0) return 0;
        const size_t bytes = FHeld + size_t(n), frames = bytes / frame;
        if (frames == 0) {
            FHeld = bytes;
            continue;
        }
        const unsigned char* b = FBytes.data() + size_t(FChannel) * 2;
        for (size_t i = 0; i < frames; ++i, b += frame)
            Out[i] = int16_t(uint16_t(b[0] | b[1] << 8));
        FHeld = bytes - frames * frame;
        std::memmove(FBytes.data(), FBytes.data() + frames * frame, FHeld);
        return long(frames);
    }
}

// Reads up to Max frames of the chosen channel on the 16-bit scale. Returns the frames read, -1 on
// error; fewer than Max means the file has ended, unless it is a pipe. Float samples that are not
// numbers or are infinite become 0, and are counted.
long TAudioReader::ReadChunk(double* Out, long Max, std::string& Error) {
    const TQuietStderr quiet;
    const sf_count_t got = sf_readf_double(FFile, FDoubleFrames.data(), Max);
    if (got < Max && sf_error(FFile) != SF_ERR_NO_ERROR) {
        Error = std::string("read error: ") + sf_strerror(FFile);
        return -1;
    }
    for (sf_count_t i = 0; i < got; ++i) {
        const double v = FDoubleFrames[size_t(i * FChannels + FChannel)];
        if (FFloats && !std::isfinite(v)) {
            Out[i] = 0;
            ++FNonFinite;
        } else {
            Out[i] = v * FScale;
        }
    }
    return long(got);
}

std::string TAudioReader::CutShort() const {
    if (FFile == nullptr || !FRegular) return {};
    // libsndfile notes each size field that the file cannot hold as "NAME : CLAIM (should be HELD)"
    // in its parse log, and then reads what there is.
    char log[8192] = {};
    sf_command(FFile, SFC_GET_LOG_INFO, log, sizeof log - 1);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(':'), should = line.find("(should be ");
        if (colon == std::string::npos || should == std::string::npos || should < colon) continue;
        const unsigned long long claim = std::strtoull(line.c_str() + colon + 1, nullptr, 10),
                                 held = std::strtoull(line.c_str() + should + 11, nullptr, 10);
        // The samples' own chunk is short by any amount; a container by more than a writer's
        // off-by-a-header slip, which some make in files that are whole.
        const size_t from = line.find_first_not_of(' ');
        const std::string key = line.substr(from, colon - from);
        const bool samples =
            key.rfind("data", 0) == 0 || key.rfind("SSND", 0) == 0 || key.rfind("Data", 0) == 0;
        if (claim > held + (samples ? 0 : 16) && claim < UnknownSize)
            return FName + " is cut short: its header gives " + std::to_string(claim) +
                   " bytes where the file holds " + std::to_string(held);
    }
    return {};
}
