// The test signals: DTMF tone pairs, pauses and white noise at 8000 Hz, levels in dBm0.
#pragma once

#include "BlockLevels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr double SignalRateHz = 8000; // the telephone rate, at which every signal is made
constexpr double FullScaleSine = 32767;
// 0 dBm0 is 3.14 dB below a full-scale sine, as G.711 puts it.
constexpr double DBm0BelowFullScaleDb = 3.14;

// The peak amplitude of a sine at Level dBm0.
double ToneAmplitude(double LevelDBm0);

// The sixteen keys in keypad order: rows are the low group, columns the high group.
constexpr const char* Keys = DtmfKeyString.Text;
constexpr size_t KeyCount = DtmfKeyCount;
// The low and high frequency of Key; false for a character that is no key.
bool KeyTones(char Key, double& LowHz, double& HighHz);

// The samples of Ms milliseconds at the signal rate.
size_t SamplesOf(int32_t Ms);

// A signal built from left to right in double precision; Samples() rounds it and saturates at 16
// bits, as a channel would (two tones near 0 dBm0 each overload it).
class TSignalBuilder {
public:
    void Silence(int32_t Ms);
    // A tone pair for Ms milliseconds at the given frequencies and levels. Phases run from the
    // signal's start, so a tone interrupted by a gap goes on in phase after it.
    void Tone(double LowHz, double LowDBm0, double HighHz, double HighDBm0, int32_t Ms);
    // White Gaussian noise of RMS Rms over the whole signal so far, reproducible from Seed.
    void AddNoise(double Rms, uint64_t Seed);
    // A sine of Hz at DBm0 added over the whole signal so far (a dial tone, a third tone), its phase
    // from the signal's start.
    void AddSine(double Hz, double DBm0);
    // The signal so far added to itself DelayMs later, GainDb down (an echo); the part that would
    // fall past the end is dropped.
    void AddEcho(int32_t DelayMs, double GainDb);
    // X[Offset ...] times Gain added to the signal so far, as far as both reach.
    void Mix(const std::vector<int16_t>& X, size_t Offset, double Gain);
    size_t Size() const { return FX.size(); }
    std::vector<int16_t> Samples() const;

private:
    std::vector<double> FX;
};

// Seeded white Gaussian noise of unit variance (Box-Muller over a 64-bit mixing generator), the same
// on every machine.
class TNoise {
public:
    explicit TNoise(uint64_t Seed) : FState(Seed) {}
    double Next();

private:
    uint64_t NextBits();
    uint64_t FState;
    double FSpare = 0;
    bool FHasSpare = false;
};
