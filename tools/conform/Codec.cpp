/*
 * Each codec helper round-trips the samples: it encodes them, decodes the code again and frees
 * every library state it made, reporting failure as false. ThroughCodec pads the input with zeros
 * to whole 160-sample frames, dispatches on the TCodec value, then trims the result back to the
 * input's length. On failure it fills Error with the codec's display name from CodecName.
 * CodecName and CodecFileName map each codec to a display label and a short file-name token.
 */
#include "Codec.h"

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}
#include <spandsp.h>

namespace {

constexpr int FrameSamples = 160; // 20 ms: GSM 06.10's and AMR-NB's frame

// One state serves both directions, and the code is one byte per sample. Success means the encoder
// consumed every input sample.
bool G711(int Mode, const std::vector<int16_t>& X, std::vector<int16_t>& Out) {
    g711_state_t* s = g711_init(nullptr, Mode);
    if (s == nullptr) return false;
    std::vector<uint8_t> code(X.size());
    const int n = g711_encode(s, code.data(), X.data(), int(X.size()));
    Out.assign(X.size(), 0);
    g711_decode(s, Out.data(), code.data(), n);
    g711_free(s);
    return n == int(X.size());
}

bool G726(const std::vector<int16_t>& X, std::vector<int16_t>& Out) {
    // One state each way: both ends adapt from what they have seen, as on a line.
    g726_state_t* enc = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
    g726_state_t* dec = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_NONE);
    bool ok = enc != nullptr && dec != nullptr;
    if (ok) {
        std::vector<uint8_t> code(X.size());
        const int bytes = g726_encode(enc, code.data(), X.data(), int(X.size()));
        Out.assign(X.size(), 0);
        ok = g726_decode(dec, Out.data(), code.data(), bytes) == int(X.size());
    }
    if (enc != nullptr) g726_free(enc);
    if (dec != nullptr) g726_free(dec);
    return ok;
}

bool Gsm(const std::vector<int16_t>& X, std::vector<int16_t>& Out) {
    gsm0610_state_t* enc = gsm0610_init(nullptr, GSM0610_PACKING_VOIP);
    gsm0610_state_t* dec = gsm0610_init(nullptr, GSM0610_PACKING_VOIP);
    bool ok = enc != nullptr && dec != nullptr;
    if (ok) {
        // This sizes 33 bytes per 160-sample frame plus one spare frame. For example, 320 samples
        // give 2*33+33 = 99 bytes.
        std::vector<uint8_t> code(X.size() / FrameSamples * 33 + 33);
        const int bytes = gsm0610_encode(enc, code.data(), X.data(), int(X.size()));
        Out.assign(X.size(), 0);
        // A zero-byte encode is treated as failure before decoding is tried.
        ok = bytes > 0 && gsm0610_decode(dec, Out.data(), code.data(), bytes) == int(X.size());
    }
    if (enc != nullptr) gsm0610_free(enc);
    if (dec != nullptr) gsm0610_free(dec);
    return ok;
}

bool Ima(const std::vector<int16_t>& X, std::vector<int16_t>& Out) {
    ima_adpcm_state_t* enc = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
    ima_adpcm_state_t* dec = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
    bool ok = enc != nullptr && dec != nullptr;
    if (ok) {
        // The code is four bits per sample plus 8 spare bytes. For example, 320 samples give 160+8
        // = 168 bytes.
        std::vector<uint8_t> code(X.size() / 2 + 8);
        const int bytes = ima_adpcm_encode(enc, code.data(), X.data(), int(X.size()));
        Out.assign(X.size(), 0);
        ok = ima_adpcm_decode(dec, Out.data(), code.data(), bytes) == int(X.size());
    }
    if (enc != nullptr) ima_adpcm_free(enc);
    if (dec != nullptr) ima_adpcm_free(dec);
    return ok;
}

bool Amr(Mode M, const std::vector<int16_t>& X, std::vector<int16_t>& Out) {
    // Each call gets its own encoder and decoder, so no adaptive state carries over between
    // signals.
    void* enc = Encoder_Interface_init(0); // no discontinuous transmission: every frame is sent
    void* dec = Decoder_Interface_init();
    bool ok = enc != nullptr && dec != nullptr;
    Out.assign(X.size(), 0);
    // Only whole frames are coded, and a shorter tail would stay zeros in Out. ThroughCodec's
    // padding leaves no tail.
    for (size_t i = 0; ok && i + FrameSamples <= X.size(); i += FrameSamples) {
        unsigned char frame[64];
        const int bytes = Encoder_Interface_Encode(enc, M, &X[i], frame, 0);
        ok = bytes > 0;
        // Each decoded frame is written at the same sample offset its input came from.
        if (ok) Decoder_Interface_Decode(dec, frame, &Out[i], 0);
    }
    if (enc != nullptr) Encoder_Interface_exit(enc);
    if (dec != nullptr) Decoder_Interface_exit(dec);
    return ok;
}

} // namespace

const char* CodecName(TCodec C) {
    switch (C) {
    case TCodec::ULaw:
        return "G.711 u-law";
    case TCodec::ALaw:
        return "G.711 A-law";
    case TCodec::G726_32:
        return "G.726 32 kbit/s";
    case TCodec::Gsm0610:
        return "GSM 06.10";
    case TCodec::ImaAdpcm:
        return "IMA ADPCM";
    case TCodec::Amr122:
        return "AMR-NB 12.2 kbit/s";
    case TCodec::Amr475:
        return "AMR-NB 4.75 kbit/s";
    }
    // This is reached only for a value outside the listed enumerators. CodecFileName does the
    // same.
    return "?";
}

const char* CodecFileName(TCodec C) {
    switch (C) {
    case TCodec::ULaw:
        return "ulaw";
    case TCodec::ALaw:
        return "alaw";
    case TCodec::G726_32:
        return "g726-32";
    case TCodec::Gsm0610:
        return "gsm";
    case TCodec::ImaAdpcm:
        return "ima-adpcm";
    case TCodec::Amr122:
        return "amr122";
    case TCodec::Amr475:
        return "amr475";
    }
    return "?";
}

bool ThroughCodec(TCodec C, const std::vector<int16_t>& X, std::vector<int16_t>& Out, std::string& Error) {
    std::vector<int16_t> in = X;
    // Round up to whole frames: 250 samples become (250+159)/160*160 = 320, with 70 zeros
    // appended. An empty X stays empty.
    in.resize((X.size() + FrameSamples - 1) / FrameSamples * FrameSamples, 0);
    bool ok = false;
    switch (C) {
    case TCodec::ULaw:
        ok = G711(G711_ULAW, in, Out);
        break;
    case TCodec::ALaw:
        ok = G711(G711_ALAW, in, Out);
        break;
    case TCodec::G726_32:
        ok = G726(in, Out);
        break;
    case TCodec::Gsm0610:
        ok = Gsm(in, Out);
        break;
    case TCodec::ImaAdpcm:
        ok = Ima(in, Out);
        break;
    case TCodec::Amr122:
        ok = Amr(MR122, in, Out);
        break;
    case TCodec::Amr475:
        ok = Amr(MR475, in, Out);
        break;
    }
    // On failure Out may hold partial or padded-length output and should not be used.
    if (!ok) {
        Error = std::string("the ") + CodecName(C) + " codec failed";
        return false;
    }
    // Cuts off the samples decoded from the padding, so Out matches X's length.
    Out.resize(X.size());
    return true;
}
