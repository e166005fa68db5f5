#include "Digits.h"

#include <cmath>

// Chosen from generated digits and speech; the figures are in the README.
const TDigitRule DigitRule = {6.0, -16.0, 16.0, 0.3, 16};

namespace {

const char Keys[4][4] = {
    {'1', '2', '3', 'A'}, {'4', '5', '6', 'B'}, {'7', '8', '9', 'C'}, {'*', '0', '#', 'D'}};

// Levels are integers; a level of 0 counts as 1 so that every ratio stays finite.
double Db(int32_t A, int32_t B) {
    return 20 * std::log10(double(A < 1 ? 1 : A) / double(B < 1 ? 1 : B));
}

// The strongest of four levels and its margin over the next-strongest.
void Strongest(const int32_t* L, int& Best, double& MarginDb) {
    Best = 0;
    for (int k = 1; k < 4; ++k)
        if (L[k] > L[Best]) Best = k;
    int32_t second = -1;
    for (int k = 0; k < 4; ++k)
        if (k != Best && L[k] > second) second = L[k];
    MarginDb = Db(L[Best], second);
}

} // namespace

TDigitReading ReadDigit(const int32_t* Levels, int32_t Peak, const TDigitRule& Rule) {
    TDigitReading r;
    Strongest(Levels, r.Low, r.LowMarginDb);
    Strongest(Levels + 4, r.High, r.HighMarginDb);
    r.Digit = Keys[r.Low][r.High];
    r.High += 4;
    const int32_t low = Levels[r.Low], high = Levels[r.High];
    r.TwistDb = Db(high, low);
    // A steady tone of amplitude a gives a Goertzel-style level of a/2, so 2 * level is its amplitude.
    r.Share = Peak > 0 ? 2.0 * (double(low) + double(high)) / Peak : 0;
    r.IsDigit = r.LowMarginDb >= Rule.MinMarginDb && r.HighMarginDb >= Rule.MinMarginDb &&
                r.TwistDb >= Rule.MinTwistDb && r.TwistDb <= Rule.MaxTwistDb && r.Share >= Rule.MinShare &&
                low >= Rule.MinToneLevel && high >= Rule.MinToneLevel;
    return r;
}

const char* DetectorName(TDetector D) {
    return D == TDetector::SinSos ? "sinsos" : "goertzel";
}

std::vector<TDigitRun> DigitRuns(const std::vector<TBufferLevels>& Buffers, TDetector D) {
    std::vector<TDigitRun> runs;
    bool open = false;
    for (size_t i = 0; i < Buffers.size(); ++i) {
        const TBlockLevels& L = Buffers[i].Levels;
        const TDigitReading r = ReadDigit(DetectorLevels(L, D), L.Peak);
        const double end = BufferStartS(long(i)) + double(Buffers[i].Samples) / SampleRateHz;
        if (!r.IsDigit) {
            open = false;
            continue;
        }
        if (open && runs.back().Digit == r.Digit) {
            ++runs.back().Buffers;
            runs.back().EndS = end;
            continue;
        }
        runs.push_back({D, r.Digit, long(i), 1, BufferStartS(long(i)), end});
        open = true;
    }
    return runs;
}
