/*
 * Builds the test signals in double precision, tone pairs, silence, added noise, sines, echoes and
 * mixed-in recordings, then rounds them to saturated 16-bit samples. TNoise feeds splitmix64 bits
 * into Box-Muller and keeps the second value of each pair for the next call.
 */
#include "Signals.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double Pi = 3.14159265358979323846;
} // namespace

size_t SamplesOf(int32_t Ms) {
    // Zero or negative lengths give no samples; 50 ms at 8000 Hz is 400 samples.
    return Ms <= 0 ? 0 : size_t(Ms) * size_t(SignalRateHz) / 1000;
}

double ToneAmplitude(double LevelDBm0) {
    // At 0 dBm0 the peak is 32767 times 10^(-3.14/20), about 22830.
    return FullScaleSine * std::pow(10.0, (LevelDBm0 - DBm0BelowFullScaleDb) / 20);
}

bool KeyTones(char Key, double& Low, double& High) {
    // '\0' is kept out because strchr would match the string's terminator.
    const char* at = Key != '\0' ? std::strchr(Keys, Key) : nullptr;
    if (at == nullptr) return false;
    const long i = at - Keys;
    // The key's index in keypad order picks the row (i / 4) among the four low frequencies and the
    // column (i % 4) among the high ones at 4..7; index 5 gives DtmfFreqs[1] and DtmfFreqs[5].
    Low = DtmfFreqs[i / 4];
    High = DtmfFreqs[4 + i % 4];
    return true;
}

void TSignalBuilder::Silence(int32_t Ms) {
    FX.resize(FX.size() + SamplesOf(Ms), 0.0);
}

void TSignalBuilder::Tone(double LowHz, double LowDBm0, double HighHz, double HighDBm0, int32_t Ms) {
    const double a = ToneAmplitude(LowDBm0), b = ToneAmplitude(HighDBm0);
    const double wa = 2 * Pi * LowHz / SignalRateHz, wb = 2 * Pi * HighHz / SignalRateHz;
    const size_t first = FX.size(), n = SamplesOf(Ms);
    FX.resize(first + n);
    for (size_t i = first; i < first + n; ++i)
        FX[i] = a * std::sin(wa * double(i)) + b * std::sin(wb * double(i));
}

void TSignalBuilder::AddNoise(double Rms, uint64_t Seed) {
    TNoise noise(Seed);
    for (double& x : FX)
        x += Rms * noise.Next();
}

void TSignalBuilder::AddSine(double Hz, double DBm0) {
    const double a = ToneAmplitude(DBm0), w = 2 * Pi * Hz / SignalRateHz;
    for (size_t i = 0; i < FX.size(); ++i)
        FX[i] += a * std::sin(w * double(i));
}

void TSignalBuilder::AddEcho(int32_t DelayMs, double GainDb) {
    const size_t d = SamplesOf(DelayMs);
    // GainDb is a loss: 6 dB scales the echo by about 0.5.
    const double g = std::pow(10.0, -GainDb / 20);
    // From the end backwards, so that each sample adds the original, not an echo already added.
    for (size_t i = FX.size(); i-- > d;)
        FX[i] += g * FX[i - d];
}

void TSignalBuilder::Mix(const std::vector<int16_t>& X, size_t Offset, double Gain) {
    for (size_t i = 0; i < FX.size() && Offset + i < X.size(); ++i)
        FX[i] += Gain * X[Offset + i];
}

std::vector<int16_t> TSignalBuilder::Samples() const {
    std::vector<int16_t> out(FX.size());
    for (size_t i = 0; i < FX.size(); ++i) {
        const double r = std::round(FX[i]);
        // Clamped while still a double, since converting an out-of-range double to int16_t is
        // undefined.
        out[i] = int16_t(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
    }
    return out;
}

uint64_t TNoise::NextBits() {
    // splitmix64: a full-period sequence of well-mixed 64-bit values.
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double TNoise::Next() {
    // Every second call returns the cached sine half and draws no bits.
    if (FHasSpare) {
        FHasSpare = false;
        return FSpare;
    }
    // Uniform in (0, 1]: never 0, so the logarithm is finite.
    const double u1 = (double(NextBits() >> 11) + 1) / 9007199254740992.0;
    // Fifty-three bits over 2^53 give [0, 1) for the angle.
    const double u2 = double(NextBits() >> 11) / 9007199254740992.0;
    const double r = std::sqrt(-2 * std::log(u1));
    FSpare = r * std::sin(2 * Pi * u2);
    FHasSpare = true;
    return r * std::cos(2 * Pi * u2);
}
