// The wave-in layer: the records, constants and eight functions through which sound comes in. One header
// for every build; which device answers the calls is chosen at link time (winmm or the test fake).
#pragma once

#include "WaveInApi.h"

#include <cstddef>

static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is packed, 18 bytes");
static_assert(sizeof(WAVEINCAPSA) == 48, "WAVEINCAPSA is 48 bytes");
static_assert(sizeof(void*) != 4 || sizeof(WAVEHDR) == 32, "WAVEHDR is 32 bytes where pointers are 4");
static_assert(MM_WIM_OPEN == 0x3BE && MM_WIM_CLOSE == 0x3BF && MM_WIM_DATA == 0x3C0, "wave-in messages");
static_assert(CALLBACK_WINDOW == 0x10000 && WAVE_FORMAT_QUERY == 1, "waveInOpen flags");
static_assert(WAVE_MAPPER == static_cast<UINT>(-1), "the mapper is device -1");

// Field offsets of the published layouts that do not depend on the pointer size.
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4 && offsetof(WAVEFORMATEX, nBlockAlign) == 12 &&
                  offsetof(WAVEFORMATEX, cbSize) == 16,
              "WAVEFORMATEX fields");
static_assert(offsetof(WAVEINCAPSA, vDriverVersion) == 4 && offsetof(WAVEINCAPSA, szPname) == 8 &&
                  offsetof(WAVEINCAPSA, dwFormats) == 40 && offsetof(WAVEINCAPSA, wReserved1) == 46,
              "WAVEINCAPSA fields");
static_assert(sizeof(void*) != 4 || (offsetof(WAVEHDR, dwBytesRecorded) == 8 &&
                                     offsetof(WAVEHDR, dwFlags) == 16 && offsetof(WAVEHDR, lpNext) == 24),
              "WAVEHDR fields where pointers are 4 bytes");

// The one format the bench records in: 48000 Hz, 16-bit, mono PCM.
inline WAVEFORMATEX CaptureFormat() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 48000;
    f.wBitsPerSample = 16;
    f.nBlockAlign = WORD(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

// What a trace calls a wave-in message ("open", "data", "close"); null for any other message.
inline const char* WaveInMessageName(UINT Msg) {
    return Msg == MM_WIM_OPEN    ? "open"
           : Msg == MM_WIM_DATA  ? "data"
           : Msg == MM_WIM_CLOSE ? "close"
                                 : nullptr;
}
