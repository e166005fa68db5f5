// The telephone codecs a call's audio passes through: each encodes 8000 Hz 16-bit samples and
// decodes them again, through Debian's libraries made for them (spandsp for G.711, G.726, GSM 06.10
// and IMA ADPCM; opencore-amr for AMR-NB).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TCodec { ULaw, ALaw, G726_32, Gsm0610, ImaAdpcm, Amr122, Amr475 };
constexpr TCodec AllCodecs[] = {TCodec::ULaw,     TCodec::ALaw,   TCodec::G726_32, TCodec::Gsm0610,
                                TCodec::ImaAdpcm, TCodec::Amr122, TCodec::Amr475};
const char* CodecName(TCodec C);     // "G.711 u-law", "AMR-NB 4.75 kbit/s", ...
const char* CodecFileName(TCodec C); // for a case's name: "ulaw", "amr475", ...

// X encoded and decoded by C, as long as X (the frame codecs get X padded with silence to whole
// 20 ms frames, and the padding is cut off again). False with a reason when the library fails.
bool ThroughCodec(TCodec C, const std::vector<int16_t>& X, std::vector<int16_t>& Out, std::string& Error);
