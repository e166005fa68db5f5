// Short English texts for multimedia result codes, for the warning boxes of the capture code.
#pragma once

#include <cstdint>

// The text for a multimedia result code. Only the low 16 bits of Code take part, so a full 32-bit
// result can be passed as it is. The result is never null and points to constant static storage: never
// modify or free it. Codes outside the table all get one default text.
const char* GetMMErrorText(std::uint32_t Code);
