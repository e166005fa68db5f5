/*
 * Writes a picture as a PNG file without compressing it. Pixels become filtered RGB rows, and the
 * rows go into a zlib stream of stored deflate blocks. That stream, the header and the end marker
 * are each wrapped in a chunk carrying its length and a CRC-32. The whole file is built in memory
 * and written at once.
 */
#include "PngFile.h"

#include <algorithm>
#include <cstdio>

namespace {

// The mask 0u - (crc & 1u) is all ones when the bit shifted out is 1 and zero otherwise, so the
// polynomial is folded in only then.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first: 0x01020304 is written as 01 02 03 04.
void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// The CRC covers the four type letters and the data, not the length written before them.
void Chunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
    PutBE32(file, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    file.insert(file.end(), body.begin(), body.end());
    PutBE32(file, Crc32(body.data(), body.size()));
}

} // namespace

bool WritePng(const std::string& Path, int32_t Width, int32_t Height, const std::vector<uint32_t>& Pixels) {
    std::vector<uint8_t> raw; // each row: filter type 0, then R, G, B per pixel
    for (int32_t y = 0; y < Height; ++y) {
        raw.push_back(0);
        for (int32_t x = 0; x < Width; ++x) {
            const uint32_t p = Pixels[size_t(y) * size_t(Width) + size_t(x)];
            raw.insert(raw.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
        }
    }
    // A zlib stream of stored (uncompressed) deflate blocks.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // This is a do-while so that an empty picture still gets one final, empty block. A stored
    // block holds at most 65535 bytes, so 100000 raw bytes give a block of 65535 and a final one
    // of 34465.
    do {
        const size_t n = std::min<size_t>(raw.size() - pos, 65535);
        // A first byte of 1 marks the last block. The length and its one's complement follow, each
        // low byte first.
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        z.insert(z.end(), raw.begin() + ptrdiff_t(pos), raw.begin() + ptrdiff_t(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, (b << 16) | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBE32(header, uint32_t(Width));
    PutBE32(header, uint32_t(Height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", z);
    Chunk(file, "IEND", {});

    // Returns false if opening, writing or closing the file fails.
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}
