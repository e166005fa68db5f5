// Writes an RGB picture (red in the lowest byte of each pixel) as an uncompressed PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool WritePng(const std::string& Path, int32_t Width, int32_t Height, const std::vector<uint32_t>& Pixels);
