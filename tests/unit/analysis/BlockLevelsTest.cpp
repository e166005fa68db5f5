/*
 * Checks the block-level functions on blocks whose outcome is known. BlockLevels and
 * BlockLevelsReference must give the exact peak and, where a case fixes them, the exact SinSos and
 * Goertzel levels. A full-scale 697 Hz sine must light only the first bar of each detector.
 * Full-scale DC must leave every bar low but not negative. LevelOf must truncate toward zero.
 */
#include "BlockLevels.h"
#include "Tones.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

using TBlock = std::vector<int16_t>;
using TLevels8 = std::array<int32_t, 8>;

// A silent block of BlockSamples samples with only the sample at Index set to Value.
TBlock Impulse(int32_t index, int16_t value) {
    TBlock b(BlockSamples, 0);
    b[index] = value;
    return b;
}

// Copies the eight levels into a std::array, so that EXPECT_EQ compares and prints the whole set
// at once.
TLevels8 ToArray(const int32_t (&v)[8]) {
    TLevels8 a;
    std::copy(v, v + 8, a.begin());
    return a;
}

// Blocks whose levels are known exactly (where a detector's levels are not, the case leaves them out).
struct TExactCase {
    const char* Name;
    std::function<TBlock()> Make;
    int32_t Peak;
    // Empty where that detector's levels are not exact, as for Goertzel with an impulse at index
    // 0; the test then checks only the peak and the other detector.
    std::optional<TLevels8> SinSos;
    std::optional<TLevels8> Goertzel;
};

const TLevels8 Zeros{};
const TLevels8 Fours{4, 4, 4, 4, 4, 4, 4, 4};

const TExactCase ExactCases[] = {
    {"silence", [] { return TBlock(BlockSamples, 0); }, 0, Zeros, Zeros},
    // Index 8191 counts for the peak but lies beyond what the detectors read.
    {"impulse at 8191", [] { return Impulse(8191, 32767); }, 32767, Zeros, Zeros},
    // 32767/8191 is 4.0004; SinSos adds |sin| + |cos| of the last angle.
    {"impulse at 8190", [] { return Impulse(8190, 32767); }, 32767, TLevels8{5, 5, 5, 5, 4, 4, 4, 5}, Fours},
    {"impulse at 0", [] { return Impulse(0, 32767); }, 32767, Fours, std::nullopt},
    // -32768 has no positive twin in 16 bits: the peak is one more than any positive sample.
    {"-32768 at 8191", [] { return Impulse(8191, -32768); }, 32768, Zeros, Zeros},
    {"-32768 at 0", [] { return Impulse(0, -32768); }, 32768, Fours, std::nullopt},
    // Index 8192 is outside every buffer and never read.
    {"sample at 8192", [] { return Impulse(8192, 32767); }, 0, Zeros, Zeros},
};

TEST(BlockLevels, ExactCases) {
    // Every case runs through both paths, so each must hit the exact values, not merely come close
    // to them.
    for (auto path : {BlockLevels, BlockLevelsReference})
        for (const auto& c : ExactCases) {
            const TBlock block = c.Make();
            const TBlockLevels levels = path(block.data());
            EXPECT_EQ(levels.Peak, c.Peak) << c.Name;
            if (c.SinSos) {
                EXPECT_EQ(ToArray(levels.SinSos), *c.SinSos) << c.Name;
            }
            if (c.Goertzel) {
                EXPECT_EQ(ToArray(levels.Goertzel), *c.Goertzel) << c.Name;
            }
        }
}

TEST(BlockLevels, FullScaleSineAt697HzLightsItsOwnBars) {
    TBlock block(BlockSamples, 0);
    for (int32_t i = 0; i < BlockSamples; ++i)
        block[i] = tones::Clip(tones::Sine(32767, 697, i, 48000));
    const TBlockLevels levels = BlockLevels(block.data());
    EXPECT_EQ(levels.Peak, 32767);
    // The two detectors scale a full-scale tone differently: SinSos reads about half the
    // amplitude, Goertzel between 20000 and 21000.
    EXPECT_NEAR(levels.SinSos[0], 32767 / 2, 300);
    EXPECT_GT(levels.Goertzel[0], 20000);
    EXPECT_LT(levels.Goertzel[0], 21000);
    for (int k = 1; k < 8; ++k) {
        EXPECT_LT(levels.SinSos[k], 500) << DtmfFreqs[k];
        EXPECT_LT(levels.Goertzel[k], 150) << DtmfFreqs[k];
    }
}

TEST(BlockLevels, FullScaleDcStaysLow) {
    const TBlock block(BlockSamples, 32767);
    const TBlockLevels levels = BlockLevels(block.data());
    EXPECT_EQ(levels.Peak, 32767);
    for (int k = 0; k < 8; ++k) {
        EXPECT_LT(levels.SinSos[k], 100) << DtmfFreqs[k];
        EXPECT_LT(levels.Goertzel[k], 100) << DtmfFreqs[k];
        EXPECT_GE(levels.SinSos[k], 0);
        EXPECT_GE(levels.Goertzel[k], 0);
    }
}

TEST(LevelOf, TruncatesTowardZero) {
    const struct {
        double In;
        int32_t Out;
    } cases[] = {{0.0, 0}, {0.999999, 0}, {4.0004, 4}, {20123.9, 20123}, {46339.99, 46339}, {-2.7, -2}};
    for (const auto& c : cases)
        EXPECT_EQ(LevelOf(c.In), c.Out) << c.In;
}

} // namespace
