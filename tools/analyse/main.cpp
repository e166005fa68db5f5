// dtmfbench-analyse: prints, for every capture buffer of a recording, what the bench shows.
#include "AudioReader.h"
#include "BlockLevels.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const Usage =
    "usage: dtmfbench-analyse [--channel N] FILE\n"
    "\n"
    "Reads FILE (any format libsndfile reads) as 16-bit samples, converts it to 48000 Hz if\n"
    "needed, cuts it into capture buffers of 8192 samples and prints one CSV row per buffer:\n"
    "the peak and the levels of both detectors for the eight DTMF frequencies.\n"
    "\n"
    "  --channel N   analyse channel N (1 = the first, the default)\n"
    "  --help        show this text\n";

int Fail(const std::string& Message) {
    std::fprintf(stderr, "dtmfbench-analyse: %s\n", Message.c_str());
    return 2;
}

bool ParseChannel(const char* Text, int& Channel) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(Text, &end, 10);
    if (*Text == '\0' || *end != '\0' || errno != 0 || v < 1 || v > 1024) return false;
    Channel = int(v);
    return true;
}

void PrintHeader() {
    std::fputs("buffer,peak", stdout);
    for (double f : DtmfFreqs)
        std::printf(",sinsos_%d", int(f));
    for (double f : DtmfFreqs)
        std::printf(",goertzel_%d", int(f));
    std::fputc('\n', stdout);
}

void PrintRow(long Index, const TBlockLevels& L) {
    std::printf("%ld,%d", Index, L.Peak);
    for (int32_t v : L.SinSos)
        std::printf(",%d", v);
    for (int32_t v : L.Goertzel)
        std::printf(",%d", v);
    std::fputc('\n', stdout);
}

} // namespace

int main(int argc, char** argv) {
    int channel = 1;
    const char* path = nullptr;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsDone && arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && (arg == "--channel" || arg.rfind("--channel=", 0) == 0)) {
            const char* value = nullptr;
            if (arg == "--channel") {
                if (i + 1 >= argc) return Fail("--channel needs a channel number");
                value = argv[++i];
            } else {
                value = argv[i] + std::strlen("--channel=");
            }
            if (!ParseChannel(value, channel))
                return Fail(std::string("--channel needs a channel number from 1 up, not '") + value + "'");
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            return Fail("unknown option '" + arg + "' (try --help)");
        } else if (path != nullptr) {
            return Fail("one file at a time: '" + std::string(path) + "' and '" + arg + "' given");
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) return Fail("no file given (try --help)");

    TAudioReader reader;
    std::string error;
    if (!reader.Open(path, channel, error)) return Fail(error);

    // The analysis copy starts all zeros; each buffer is copied over its start, so a short last
    // buffer leaves the rest as the buffer before it left it, exactly as on the bench.
    static int16_t samples[BlockSamples];
    static int16_t buffer[BufferSamples];
    static char out[1 << 16];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    PrintHeader();
    long index = 0;
    for (bool end = false; !end;) {
        long filled = 0;
        while (filled < BufferSamples) {
            const long got = reader.Read(buffer + filled, BufferSamples - filled, error);
            if (got < 0) {
                std::fflush(stdout);
                return Fail(std::string(path) + ": " + error);
            }
            if (got == 0) {
                end = true;
                break;
            }
            filled += got;
        }
        if (filled == 0) break;
        std::memcpy(samples, buffer, size_t(filled) * sizeof(int16_t));
        PrintRow(index++, BlockLevels(samples));
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "dtmfbench-analyse: cannot write the results: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
