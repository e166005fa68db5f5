// Debian's spandsp DTMF receiver (dtmf_rx) as a decoder for dtmfbench-conform, to compare with:
// reads an 8000 Hz mono WAV file and prints the digits it hears, one line. Its settings are the
// library's defaults (no filter for dial tone, default twist and level limits).
#include <sndfile.h>
#include <spandsp.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int Argc, char** Argv) {
    if (Argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.wav (8000 Hz, mono)\n", Argv[0]);
        return 2;
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(Argv[1], SFM_READ, &info);
    if (f == nullptr) {
        std::fprintf(stderr, "spandsp-dtmf: %s: %s\n", Argv[1], sf_strerror(nullptr));
        return 2;
    }
    if (info.samplerate != 8000 || info.channels != 1) {
        std::fprintf(stderr, "spandsp-dtmf: %s: %d Hz, %d channels; it takes 8000 Hz mono\n", Argv[1],
                     info.samplerate, info.channels);
        sf_close(f);
        return 2;
    }
    dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
    if (rx == nullptr) {
        std::fprintf(stderr, "spandsp-dtmf: cannot start the receiver\n");
        sf_close(f);
        return 2;
    }
    std::string digits;
    std::vector<int16_t> block(160);
    char got[129];
    for (;;) {
        const sf_count_t n = sf_read_short(f, block.data(), sf_count_t(block.size()));
        if (n <= 0) break;
        dtmf_rx(rx, block.data(), int(n));
        const size_t k = dtmf_rx_get(rx, got, 128);
        digits.append(got, k);
    }
    // Half a second of silence after the end, so that a digit still sounding at the end is ended.
    std::fill(block.begin(), block.end(), 0);
    for (int i = 0; i < 25; ++i) {
        dtmf_rx(rx, block.data(), int(block.size()));
        digits.append(got, dtmf_rx_get(rx, got, 128));
    }
    sf_close(f);
    dtmf_rx_free(rx);
    std::printf("%s\n", digits.c_str());
    return 0;
}
