// What the tests make their signals from, written once: pi, the keypad, a sine and the rounding to
// 16-bit samples. The sines keep the order in which the tests have always formed them, so every
// signal stays the same to the bit.
#pragma once

#include "BlockLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tones {

constexpr double Pi = 3.14159265358979323846;

// The sixteen keys row by row, "123A456B789C*0#D", and the two tones of the key at index K of it.
constexpr const char* Keys = DtmfKeyString.Text;
constexpr double LowHz(int K) {
    return DtmfFreqs[K / 4];
}
constexpr double HighHz(int K) {
    return DtmfFreqs[4 + K % 4];
}

// A sin(2 pi Hz I / RateHz + Phase): sample I of a tone at RateHz.
inline double Sine(double A, double Hz, double I, double RateHz, double Phase = 0) {
    return A * std::sin(2 * Pi * Hz * I / RateHz + Phase);
}

// A sin(2 pi Hz T + Phase) at T seconds: a tone timed by a clock, which rounds otherwise than Sine.
inline double SineAtTime(double A, double Hz, double T, double Phase = 0) {
    return A * std::sin(2 * Pi * Hz * T + Phase);
}

// V as a 16-bit sample, saturated; Clip rounds halves away from zero (std::lround), ClipToEven to the
// even neighbour (std::lrint in the default rounding mode).
inline int16_t Clip(double V) {
    return int16_t(std::lround(std::clamp(V, -32768.0, 32767.0)));
}
inline int16_t ClipToEven(double V) {
    return int16_t(std::lrint(std::clamp(V, -32768.0, 32767.0)));
}

} // namespace tones
