// Passes raw 16-bit 8 kHz mono audio through a telephone codec and back, for the lab's corpus:
// G.726 at 32 kbit/s (spandsp) and AMR-NB at 12.2 or 4.75 kbit/s (opencore-amr), the ones sox
// does not do. Measuring tooling only, compiled by generate.py into its work folder.
//
// usage: codec g726|amr122|amr475 IN.raw OUT.raw
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}
#include <spandsp.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: codec g726|amr122|amr475 IN.raw OUT.raw\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[2], "rb");
    std::FILE* out = std::fopen(argv[3], "wb");
    if (in == nullptr || out == nullptr) {
        std::perror("codec");
        return 1;
    }
    std::vector<int16_t> x;
    int16_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, sizeof buf[0], sizeof buf / sizeof buf[0], in)) > 0)
        x.insert(x.end(), buf, buf + n);
    // Whole 20 ms frames: the tail is padded with silence and cut again after decoding.
    const size_t count = x.size();
    x.resize((count + 159) / 160 * 160, 0);
    std::vector<int16_t> y(x.size(), 0);
    if (std::strcmp(argv[1], "g726") == 0) {
        g726_state_t* enc = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        g726_state_t* dec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
        std::vector<uint8_t> code(160);
        for (size_t i = 0; i < x.size(); i += 160) {
            const int bytes = g726_encode(enc, code.data(), &x[i], 160);
            g726_decode(dec, &y[i], code.data(), bytes);
        }
        g726_free(enc);
        g726_free(dec);
    } else if (std::strcmp(argv[1], "amr122") == 0 || std::strcmp(argv[1], "amr475") == 0) {
        const Mode mode = argv[1][3] == '1' ? MR122 : MR475;
        void* enc = Encoder_Interface_init(0);
        void* dec = Decoder_Interface_init();
        unsigned char frame[64];
        for (size_t i = 0; i < x.size(); i += 160) {
            Encoder_Interface_Encode(enc, mode, &x[i], frame, 0);
            Decoder_Interface_Decode(dec, frame, &y[i], 0);
        }
        Encoder_Interface_exit(enc);
        Decoder_Interface_exit(dec);
    } else {
        std::fprintf(stderr, "codec: unknown codec '%s'\n", argv[1]);
        return 2;
    }
    std::fwrite(y.data(), sizeof y[0], count, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
