// The seventeen values the bench shows for one sample block: the peak and, for each DTMF frequency,
// the level of each detector. Pure: a block goes in, the values come out.
#pragma once

#include <cstdint>

// A sample block: 8193 samples, of which a capture fills the first 8192 (16384 bytes).
constexpr int32_t BlockSamples = 8193;
constexpr int32_t BufferSamples = 8192;
constexpr int32_t BufferBytes = BufferSamples * 2;
// The detectors read one sample less than a buffer holds: indexes 0 to 8190.
constexpr int32_t DetectorSamples = 8191;
constexpr double SampleRateHz = 48000.0;

constexpr int32_t DtmfFreqCount = 8;
// Low group then high group, in Hz. The index also picks the detector bars.
constexpr double DtmfFreqs[DtmfFreqCount] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
// The keypad: the key of each tone pair, its row the low tone (DtmfFreqs[0..3]) and its column the
// high tone (DtmfFreqs[4..7]).
constexpr char DtmfKeys[4][4] = {
    {'1', '2', '3', 'A'}, {'4', '5', '6', 'B'}, {'7', '8', '9', 'C'}, {'*', '0', '#', 'D'}};
constexpr int32_t DtmfKeyCount = 16;
// The same keys row by row as one string, "123A456B789C*0#D", for those who list or search them:
// key i of the string has the low tone DtmfFreqs[i / 4] and the high tone DtmfFreqs[4 + i % 4].
struct TDtmfKeyString {
    char Text[DtmfKeyCount + 1];
};
inline constexpr TDtmfKeyString DtmfKeyString = [] {
    TDtmfKeyString s{};
    for (int32_t i = 0; i < DtmfKeyCount; ++i)
        s.Text[i] = DtmfKeys[i / 4][i % 4];
    return s;
}();

struct TBlockLevels {
    int32_t Peak;                    // largest |sample| over indexes 0..8191, 0..32768
    int32_t SinSos[DtmfFreqCount];   // SinSos levels, in DtmfFreqs order
    int32_t Goertzel[DtmfFreqCount]; // Goertzel levels, in DtmfFreqs order
};

// The sixteen detector results of one block, before they become levels.
struct TDetectorResults {
    double SinSos[DtmfFreqCount];
    double Goertzel[DtmfFreqCount];
};

// Block points at BlockSamples samples (only the first BufferSamples are read).
// The fast path, used by the bench and the analyser (the detector bank at 8191 samples and 48000 Hz): the
// Goertzel levels are bit for bit those of CalcGoertzel; SinSos reads its sines and cosines from a
// table made once instead of evaluating them for every sample, and gives CalcSinCos's levels.
TBlockLevels BlockLevels(const int16_t* Block);

// The same values straight from CalcGoertzel and CalcSinCos, sixteen calls: the reference that the
// fast path is tested against.
TBlockLevels BlockLevelsReference(const int16_t* Block);

// The detector results behind BlockLevels and BlockLevelsReference.
TDetectorResults BlockDetectorResults(const int16_t* Block);
TDetectorResults BlockDetectorResultsReference(const int16_t* Block);

// The largest absolute sample over indexes 0..8191, as a 32-bit value (-32768 gives 32768).
int32_t BlockPeak(const int16_t* Block);
// The same over X[0] .. X[Count-1]; -1 for no samples, as the bench's peak starts.
int32_t SamplesPeak(const int16_t* X, int32_t Count);

// A detector result truncated toward zero through a 64-bit integer; its low 32 bits are the level.
int32_t LevelOf(double DetectorResult);
