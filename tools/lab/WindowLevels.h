// What the windower makes of one window, and a recording's windows in a row: the values that the
// decisions read and the tools print.
#pragma once

#include "BlockLevels.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The guard detectors' figures of one window: for each DTMF frequency, the amplitude of the block's
// component at it and at its two guard frequencies, from the magnitude of the sine and cosine sums
// together, which does not swing with the tone's phase as SinSos's level does.
struct TGuardLevels {
    double Nominal[DtmfFreqCount] = {};
    double Below[DtmfFreqCount] = {}; // at nominal x (1 - offset)
    double Above[DtmfFreqCount] = {}; // at nominal x (1 + offset)
    double Band[DtmfFreqCount] = {};  // the largest at nominal and nominal x (1 +- band offset)
    // With near bands, from the block under a Hann window: each frequency's amplitude (the largest at
    // nominal and nominal x (1 +- band offset)), and the mean squares of the block's parts in the low
    // group's band, in the high group's, and of the whole block less the dial tones' lines.
    double Windowed[DtmfFreqCount] = {};
    double LowBandMeanSquare = 0, HighBandMeanSquare = 0, NotchedMeanSquare = 0;
    // With a noise floor: the least of the mean squares outside the pair and the dial tones over the
    // floor's windows (a window that cannot hold a digit counts as nothing), which the notched share
    // leaves out too.
    double FloorMeanSquare = 0;
    // With in-band figures: each frequency's magnitude over the block's first half and over its
    // second half.
    double FirstHalf[DtmfFreqCount] = {}, SecondHalf[DtmfFreqCount] = {};
    // With in-band figures: each frequency's component's offset from it in Hz, from how far its
    // phase has turned since the previous window's block beyond the frequency's own turn over a hop
    // (NaN where the previous window has no figure at it): a tone 1 % high reads 1 % of its frequency.
    double StepOffsetHz[DtmfFreqCount] = {};
    // With the harmonic lines: for each low and high frequency of the readings' strongest
    // (HarmonicLine[low][high - 4]; 0 elsewhere), the strongest amplitude, under the Hann window, at
    // the lines within the groups' bands where a voice whose harmonics n and n + 2 sit on the pair
    // has its others: midway between the two and half their distance beyond either.
    double HarmonicLine[4][4] = {};
};

// One window: its peak and levels, the mean square of the block the detectors read, how many of its
// places the input filled (fewer at the end), and the guard and tone figures when the windower makes
// them. A tone figure is the magnitude at a DTMF frequency, at the strongest of it and its band's
// edges where there are guard figures with a band: the amplitude of a tone there, whatever its phase.
struct TWindowLevels {
    TBlockLevels Levels;
    long Samples;
    double MeanSquare = 0;
    bool HasGuards = false;
    TGuardLevels Guards;
    bool HasTones = false;
    double Tones[DtmfFreqCount] = {};
};

// The windows of one recording at one effective rate.
struct TWindowSeries {
    double RateHz = 48000;
    int32_t Block = 8191, Hop = 8192;
    std::vector<TWindowLevels> Windows;

    double StartS(long W) const { return double(W) * Hop / RateHz; }
    double EndS(long W) const { return StartS(W) + double(Windows[size_t(W)].Samples) / RateHz; }
    double Seconds() const { return Windows.empty() ? 0 : EndS(long(Windows.size()) - 1); }
};
