// dtmfbench-analyse on damaged audio files: small valid files of every format libsndfile writes here,
// mutated from a seed. Each run must end with CSV and exit 0 (with at most one warning), or one line
// on stderr and exit 2 after no rows or the rows read before the damage.
#include "AnalyseFixture.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifndef MUTATION_FIXTURES
#define MUTATION_FIXTURES ""
#endif

namespace {

using TBytes = std::vector<unsigned char>;

struct TFormat {
    const char* Name;
    int Format;
};

// Everything libsndfile may write here; the ones sf_format_check refuses are skipped.
const TFormat Formats[] = {
    {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},    {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"wavfloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT},  {"wavdouble", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
    {"wavulaw", SF_FORMAT_WAV | SF_FORMAT_ULAW},    {"wavadpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},       {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"aiffloat", SF_FORMAT_AIFF | SF_FORMAT_FLOAT}, {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16},
    {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},      {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},    {"wavex", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
    {"voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16},      {"ircam", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16},
    {"nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16},    {"paf", SF_FORMAT_PAF | SF_FORMAT_PCM_16},
    {"svx", SF_FORMAT_SVX | SF_FORMAT_PCM_16},      {"mat5", SF_FORMAT_MAT5 | SF_FORMAT_PCM_16},
    {"sd2", SF_FORMAT_SD2 | SF_FORMAT_PCM_16},      {"htk", SF_FORMAT_HTK | SF_FORMAT_PCM_16},
    {"sds", SF_FORMAT_SDS | SF_FORMAT_PCM_16},      {"avr", SF_FORMAT_AVR | SF_FORMAT_PCM_16},
    {"xi", SF_FORMAT_XI | SF_FORMAT_DPCM_16},       {"mpc", SF_FORMAT_MPC2K | SF_FORMAT_PCM_16},
    {"wavgsm", SF_FORMAT_WAV | SF_FORMAT_GSM610},   {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

constexpr int Rates[] = {8000, 11025, 44100, 48000};
constexpr int Channels[] = {1, 2, 3};

// A short valid file: two DTMF-like tones, then a little silence, in Format at Rate.
bool WriteSource(const std::string& Path, int Format, int Rate, int Chans, long Frames, std::mt19937& Rng) {
    SF_INFO info{};
    info.samplerate = Rate;
    info.channels = Chans;
    info.format = Format;
    if (!sf_format_check(&info)) return false;
    SNDFILE* f = sf_open(Path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return false;
    const double lo = 697 + 80 * (Rng() % 4), hi = 1209 + 130 * (Rng() % 4);
    std::vector<double> frames(size_t(Frames) * Chans);
    for (long i = 0; i < Frames * 3 / 4; ++i)
        for (int c = 0; c < Chans; ++c)
            frames[size_t(i * Chans + c)] =
                tones::Sine(0.3, lo, double(i), Rate) + tones::Sine(0.3, hi, double(i), Rate, c);
    const bool ok = sf_writef_double(f, frames.data(), Frames) == Frames;
    sf_close(f);
    return ok;
}

TBytes Load(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Save(const std::string& Path, const TBytes& B) {
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(B.data()), std::streamsize(B.size()));
}

void Put32(TBytes& B, size_t At, uint32_t V, bool Big) {
    for (int k = 0; k < 4 && At + size_t(k) < B.size(); ++k)
        B[At + size_t(k)] = (unsigned char)(Big ? V >> (24 - 8 * k) : V >> (8 * k));
}
void Put16(TBytes& B, size_t At, uint16_t V, bool Big) {
    for (int k = 0; k < 2 && At + size_t(k) < B.size(); ++k)
        B[At + size_t(k)] = (unsigned char)(Big ? V >> (8 - 8 * k) : V >> (8 * k));
}

size_t Find(const TBytes& B, const char* Id) {
    for (size_t i = 0; i + 4 <= B.size() && i < 4096; ++i)
        if (std::equal(Id, Id + 4, B.begin() + long(i))) return i;
    return std::string::npos;
}

uint32_t Absurd(std::mt19937& Rng) {
    static const uint32_t Values[] = {0,       1,          2,          3,          0xFFFF,
                                      0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
    return Rng() % 4 == 0 ? uint32_t(Rng()) : Values[Rng() % (sizeof Values / sizeof *Values)];
}

// One deterministic mutation of a valid file; Kind says what was done, for the failure message.
TBytes Mutate(TBytes B, std::mt19937& Rng, std::string& Kind) {
    const size_t n = B.size();
    switch (Rng() % 7) {
    case 0: { // truncation, often inside the header
        const size_t at = Rng() % 2 ? Rng() % (n < 128 ? n + 1 : 128) : Rng() % (n + 1);
        B.resize(at);
        Kind = "truncated at " + std::to_string(at);
        break;
    }
    case 1: { // header bytes overwritten
        const int count = 1 + int(Rng() % 8);
        Kind = "header bytes";
        for (int k = 0; k < count && n > 0; ++k) {
            const size_t at = Rng() % (n < 64 ? n : 64);
            B[at] = (unsigned char)Rng();
            Kind += " " + std::to_string(at);
        }
        break;
    }
    case 2: { // bytes flipped anywhere
        const int count = 1 + int(Rng() % 16);
        Kind = "flips";
        for (int k = 0; k < count && n > 0; ++k) {
            const size_t at = Rng() % n;
            B[at] ^= (unsigned char)(1u << (Rng() % 8));
            Kind += " " + std::to_string(at);
        }
        break;
    }
    case 3: { // an absurd 32-bit value at a random place in the first 64 bytes, either byte order
        const size_t at = Rng() % (n < 64 ? (n ? n : 1) : 64);
        const uint32_t v = Absurd(Rng);
        const bool big = Rng() % 2;
        Put32(B, at, v, big);
        Kind = "u32 " + std::to_string(v) + (big ? " BE at " : " LE at ") + std::to_string(at);
        break;
    }
    case 4: { // the known fields of the WAV, AIFF, AU and CAF headers
        const uint32_t v = Absurd(Rng);
        const size_t fmt = Find(B, "fmt "), comm = Find(B, "COMM"), data = Find(B, "data");
        const int field = int(Rng() % 6);
        Kind = "field " + std::to_string(field) + " = " + std::to_string(v);
        if (fmt != std::string::npos) {
            const size_t at[] = {fmt + 10, fmt + 12, fmt + 16, fmt + 20, fmt + 22, fmt + 4};
            if (field == 0 || field >= 3)
                Put16(B, at[field], uint16_t(v), false); // channels, block align, bits
            else
                Put32(B, at[field], v, false); // rate, bytes per second
            if (field == 5) Put32(B, at[field], v, false);
        } else if (comm != std::string::npos) {
            // channels, frames, bits, the rate's exponent and mantissa
            const size_t at[] = {comm + 8, comm + 10, comm + 14, comm + 16, comm + 18, comm + 4};
            if (field == 0 || field == 2 || field == 3)
                Put16(B, at[field], uint16_t(v), true);
            else
                Put32(B, at[field], v, true);
        } else if (n >= 24 && B[0] == '.' && B[1] == 's') {
            Put32(B, 4 + 4 * size_t(field % 5), v, true); // offset, size, encoding, rate, channels
        } else {
            const size_t desc = Find(B, "desc");
            if (desc != std::string::npos) Put32(B, desc + 12 + 4 * size_t(field), v, true);
        }
        if (field == 5 && data != std::string::npos) Put32(B, data + 4, 0xFFFFFFFF, false);
        break;
    }
    case 5: { // the data chunk's size
        const size_t data = Find(B, "data");
        const uint32_t v = Rng() % 2 ? 0xFFFFFFFF : Absurd(Rng);
        if (data != std::string::npos) Put32(B, data + 4, v, Rng() % 2);
        Kind = "data size " + std::to_string(v);
        break;
    }
    default: { // the header kept, the samples dropped
        const size_t data = Find(B, "data");
        const size_t at = data != std::string::npos ? data + 8 : (n < 64 ? n : 64);
        if (at < n) B.resize(at);
        Kind = "samples dropped at " + std::to_string(at);
        break;
    }
    }
    return B;
}

#if defined(__SANITIZE_ADDRESS__)
// The same libvorbis leak as below, in this process when it opens a damaged Ogg file itself.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}
#endif

// A damaged header may declare a rate of a few Hz: a 60 KB file at 1 Hz is hours of audio at
// 48000 Hz, which the analyser reads correctly but slowly. Such cases cannot tell a hang apart.
bool DeclaresHours(const std::string& Path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &info);
    if (f == nullptr) return false;
    sf_close(f);
    return info.samplerate > 0 && info.samplerate < 1000;
}

class AnalyseMutation : public Analyse {
protected:
    // Runs the analyser on File with a time limit and checks how it ended; Case names it on failure.
    bool Check(const std::string& File, const std::string& Options, const std::string& Case) {
        if (Suppressions.empty()) {
            // libvorbis (through libsndfile) leaks its vorbis_info when it gives up on a damaged Ogg
            // file; the leak is theirs, at exit, and would hide everything else under LeakSanitizer.
            Suppressions = Path("lsan.supp");
            std::ofstream(Suppressions) << "leak:vorbis_info_init\n";
        }
        const TRun r = Run(Options + " '" + File + "'", "LSAN_OPTIONS=print_suppressions=0:suppressions='" +
                                                            Suppressions + "' timeout -k 2 10 ");
        const bool digits = Options.find("--digits") != std::string::npos;
        const std::string header = digits ? "detector,digit," : "buffer,peak,";
        const bool sanitizer =
            r.Err.find("Sanitizer") != std::string::npos || r.Err.find("runtime error") != std::string::npos;
        const size_t nl = r.Err.find('\n');
        const bool oneLine =
            nl != std::string::npos && nl + 1 == r.Err.size() && r.Err.rfind("dtmfbench-analyse: ", 0) == 0;
        // Standard output holds the header and rows, nothing else (no decoder's own messages).
        bool rows = r.Out.compare(0, header.size(), header) == 0;
        std::istringstream lines(r.Out);
        std::string line;
        std::getline(lines, line);
        while (rows && std::getline(lines, line))
            rows = digits ? line.rfind("sinsos,", 0) == 0 || line.rfind("goertzel,", 0) == 0
                          : !line.empty() && line[0] >= '0' && line[0] <= '9';
        bool ok = false;
        if (r.Status == 0)
            // Silent, or one warning (samples that are not numbers).
            ok = rows && !sanitizer &&
                 (r.Err.empty() || (oneLine && r.Err.rfind("dtmfbench-analyse: warning: ", 0) == 0));
        else if (r.Status == 2)
            // Nothing printed, or the rows of what was read before the file failed part way.
            ok = oneLine && (r.Out.empty() || rows);
        EXPECT_TRUE(ok) << Case << ": exit status " << r.Status << (r.Status == 124 ? " (timed out)" : "")
                        << "\nstdout: " << r.Out.substr(0, 300) << "\nstderr: " << r.Err.substr(0, 4000);
        return ok;
    }
    std::string Suppressions;
};

long CaseCount() {
    const char* env = std::getenv("DTMF_MUTATION_CASES");
    if (env != nullptr && std::atol(env) > 0) return std::atol(env);
#if defined(__SANITIZE_ADDRESS__)
    return 300;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return 300;
#endif
#endif
    return 500;
}

} // namespace

// Every file that once made the analyser fail, run every time.
TEST_F(AnalyseMutation, KeptFixtures) {
    const std::string dir = MUTATION_FIXTURES;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    int files = 0;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name[0] == '.' || name == "README") continue;
        Check(dir + "/" + name, "", name);
        Check(dir + "/" + name, "--digits", name + " --digits");
        ++files;
    }
    closedir(d);
    EXPECT_GE(files, 1) << "no fixtures in " << dir;
}

TEST_F(AnalyseMutation, SeededDamage) {
    const char* seedEnv = std::getenv("DTMF_MUTATION_SEED");
    const uint32_t seed = seedEnv != nullptr ? uint32_t(std::strtoul(seedEnv, nullptr, 0)) : 20261216u;
    const long cases = CaseCount();
    std::mt19937 rng(seed);
    std::vector<std::pair<std::string, TBytes>> sources;
    // The sources: each format once at a rate and channel count drawn from the seed.
    for (const TFormat& f : Formats) {
        const int rate = Rates[rng() % 4], chans = Channels[rng() % 3];
        const std::string p = Path(std::string("src-") + f.Name);
        if (!WriteSource(p, f.Format, rate, chans, 2000 + long(rng() % 14000), rng)) continue;
        sources.emplace_back(std::string(f.Name) + " " + std::to_string(rate) + " Hz " +
                                 std::to_string(chans) + " ch",
                             Load(p));
        Check(p, "", "valid " + sources.back().first); // the unmutated file is read too
    }
    ASSERT_GE(sources.size(), 6u) << "too few formats written";
    int failures = 0;
    long slow = 0;
    for (long c = 0; c < cases; ++c) {
        const auto& src = sources[rng() % sources.size()];
        std::string kind;
        TBytes b = Mutate(src.second, rng, kind);
        if (rng() % 4 == 0) {
            std::string second;
            b = Mutate(b, rng, second);
            kind += "; then " + second;
        }
        const std::string p = Path("case");
        Save(p, b);
        const std::string options = rng() % 4 == 0 ? "--digits" : rng() % 8 == 0 ? "--channel 2" : "";
        if (DeclaresHours(p)) {
            ++slow;
            continue;
        }
        const std::string name = "seed " + std::to_string(seed) + " case " + std::to_string(c);
        if (!Check(p, options, name + ": " + src.first + ", " + kind + " " + options)) {
            // Kept to become a fixture: the test's folder goes away at the end.
            const std::string keep = "/tmp/dtmf-mutation-" + std::to_string(seed) + "-" + std::to_string(c);
            Save(keep, b);
            ADD_FAILURE() << name << " kept as " << keep;
            if (++failures == 10) break;
        }
    }
    std::printf("%zu formats, %ld cases (%ld skipped for a rate below 1000 Hz), seed %u\n", sources.size(),
                cases, slow, seed);
}
