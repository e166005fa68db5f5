// Prints the digits spandsp's DTMF receiver (dtmf_rx, its default parameters) reads in each raw
// 16-bit 8 kHz mono file, one line a file, for measure.py's comparison column. Never the lab's
// or the bench's own answers.
//
// usage: spandsp_dtmf FILE.raw...
#include <cstdio>
#include <string>

#include <spandsp.h>

namespace {

void Collect(void* User, const char* Digits, int Len) {
    static_cast<std::string*>(User)->append(Digits, size_t(Len));
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::FILE* in = std::fopen(argv[i], "rb");
        if (in == nullptr) {
            std::perror(argv[i]);
            return 1;
        }
        std::string digits;
        dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, Collect, &digits);
        int16_t buf[160];
        size_t n;
        while ((n = std::fread(buf, sizeof buf[0], 160, in)) > 0)
            dtmf_rx(rx, buf, int(n));
        dtmf_rx_free(rx);
        std::fclose(in);
        std::printf("%s\n", digits.c_str());
    }
    return 0;
}
