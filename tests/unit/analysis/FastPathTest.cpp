// The fast path against the reference: Goertzel-style results bit for bit, SinSos levels to the
// integer, SinSos results within a small relative difference, and its sines and cosines within a
// few units in the last place of the 64-bit significand.
#include "BlockLevels.h"
#include "DetectorSteps.h"
#include "Rotation.h"
#include "Tones.h"
#include "X87.h"

#include <gtest/gtest.h>

#include <quadmath.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace tones;
using TBlock = std::vector<int16_t>;

// Largest error over one block of the sines and cosines that the fast SinSos uses, in units of
// 2^-64 (an ulp of values from 0.5 to 1), against quad precision.
__attribute__((noinline)) double RotationErrorUlps(double W) {
    TOffsetTable offsets;
    offsets.Fill(W);
    TExactAngle anchor(W);
    double worst = 0;
    for (int32_t i = 0; i < DetectorSamples; ++i) {
        if (i % AnchorInterval == 0) anchor.Set(i);
        long double s, c;
        Rotate(anchor.Sin, anchor.Cos, offsets.At[i % AnchorInterval], s, c);
        const __float128 angle = __float128(i) * W; // exact: 13 + 53 bits
        worst = std::max({worst, double(fabsq(__float128(s) - sinq(angle)) * 0x1p64Q),
                          double(fabsq(__float128(c) - cosq(angle)) * 0x1p64Q)});
    }
    return worst;
}

// SinSos's step angle, as the detectors form it.
__attribute__((noinline)) double StepAngle(double F) {
    return steps::SinSosStepAngle(F, SampleRateHz);
}

TEST(FastPath, SinesAndCosinesStayWithinAFewUlps) {
    for (double f : DtmfFreqs) {
        const double w = x87::WithExtendedPrecision(StepAngle, f);
        const double worst = x87::WithExtendedPrecision(RotationErrorUlps, w);
        EXPECT_LE(worst, 3.0) << f << " Hz";
        std::printf("sin/cos at %g Hz: worst error %.2f units of 2^-64\n", f, worst);
    }
}

// Blocks of the kinds the bench meets, and the edge cases that have exact answers.
struct TBlockSource {
    std::mt19937 Rng;
    explicit TBlockSource(uint32_t Seed) : Rng(Seed) {}
    double U() { return std::uniform_real_distribution<double>(0, 1)(Rng); }

    TBlock Make(uint32_t Index) {
        TBlock b(BlockSamples, 0);
        switch (Index % 4) {
        case 0: { // noise at a random level
            const double a = std::pow(10.0, -4 * U()) * 32768;
            for (auto& s : b)
                s = Clip((U() * 2 - 1) * a);
            break;
        }
        case 1: { // one tone, near a DTMF frequency or anywhere in the band
            const double f = U() < 0.5 ? DtmfFreqs[Rng() % 8] * (1 + (U() - 0.5) * 0.04) : 200 + U() * 3000;
            const double a = U() * 32767, phase = U() * 2 * Pi;
            for (int32_t i = 0; i < BlockSamples; ++i)
                b[size_t(i)] = Clip(Sine(a, f, i, 48000, phase));
            break;
        }
        case 2: { // a digit: one low and one high tone, with a little noise
            const double f1 = DtmfFreqs[Rng() % 4] * (1 + (U() - 0.5) * 0.03);
            const double f2 = DtmfFreqs[4 + Rng() % 4] * (1 + (U() - 0.5) * 0.03);
            const double a1 = U() * 16000, a2 = U() * 16000, p1 = U() * 2 * Pi, p2 = U() * 2 * Pi,
                         n = U() * 500;
            for (int32_t i = 0; i < BlockSamples; ++i)
                b[size_t(i)] =
                    Clip(Sine(a1, f1, i, 48000, p1) + Sine(a2, f2, i, 48000, p2) + n * (U() - 0.5));
            break;
        }
        default: { // sparse impulses and steps, including the extreme sample values
            const int16_t extremes[] = {32767, -32768, 1, -1};
            for (int j = 0, n = 1 + int(Rng() % 6); j < n; ++j)
                b[Rng() % BufferSamples] = U() < 0.5 ? extremes[Rng() % 4] : Clip((U() * 2 - 1) * 32768);
            if (U() < 0.3) std::fill(b.begin() + long(Rng() % BufferSamples), b.end(), int16_t(U() * 32767));
            break;
        }
        }
        return b;
    }
};

std::vector<TBlock> EdgeBlocks() {
    std::vector<TBlock> blocks;
    blocks.emplace_back(BlockSamples, 0);
    blocks.emplace_back(BlockSamples, 32767);
    blocks.emplace_back(BlockSamples, -32768);
    for (int32_t index : {0, 1, 127, 128, 129, 8063, 8064, 8190, 8191})
        for (int16_t v : {int16_t(32767), int16_t(-32768)}) {
            blocks.emplace_back(BlockSamples, 0);
            blocks.back()[size_t(index)] = v;
        }
    TBlock sine(BlockSamples);
    for (int32_t i = 0; i < BlockSamples; ++i)
        sine[size_t(i)] = Clip(Sine(32767, 697, i, 48000));
    blocks.push_back(sine);
    return blocks;
}

// DTMF_SAMENESS_BLOCKS sets how many random blocks to compare (16 detector calls each).
uint32_t RandomBlockCount() {
    const char* env = std::getenv("DTMF_SAMENESS_BLOCKS");
    return env != nullptr ? uint32_t(std::strtoul(env, nullptr, 10)) : 250;
}

TEST(FastPath, SameLevelsAsTheReference) {
    auto blocks = EdgeBlocks();
    TBlockSource source(20261216);
    const uint32_t randomBlocks = RandomBlockCount();
    double worstRelative = 0, worstAbsolute = 0;
    long calls = 0;
    for (uint32_t n = 0; n < blocks.size() + randomBlocks; ++n) {
        const TBlock block = n < blocks.size() ? blocks[n] : source.Make(n);
        const TDetectorResults fast = BlockDetectorResults(block.data());
        const TDetectorResults ref = BlockDetectorResultsReference(block.data());
        const TBlockLevels fastLevels = BlockLevels(block.data());
        const TBlockLevels refLevels = BlockLevelsReference(block.data());
        ASSERT_EQ(fastLevels.Peak, refLevels.Peak) << "block " << n;
        for (int k = 0; k < DtmfFreqCount; ++k) {
            // Same operations in the same order: the very same doubles.
            ASSERT_EQ(std::memcmp(&fast.Goertzel[k], &ref.Goertzel[k], sizeof(double)), 0)
                << "block " << n << ", " << DtmfFreqs[k] << " Hz: " << fast.Goertzel[k] << " vs "
                << ref.Goertzel[k];
            ASSERT_EQ(fastLevels.Goertzel[k], refLevels.Goertzel[k]) << "block " << n;
            ASSERT_EQ(fastLevels.SinSos[k], refLevels.SinSos[k])
                << "block " << n << ", " << DtmfFreqs[k] << " Hz: " << fast.SinSos[k] << " vs "
                << ref.SinSos[k];
            // Relative to the result, or to one level step for results below 1, where a difference of
            // a few 1e-14 between sums of thousands of large terms is all that is left.
            const double diff = std::fabs(fast.SinSos[k] - ref.SinSos[k]);
            worstRelative = std::max(worstRelative, diff / std::max(ref.SinSos[k], 1.0));
            worstAbsolute = std::max(worstAbsolute, diff);
        }
        calls += 2 * DtmfFreqCount;
    }
    EXPECT_LT(worstRelative, 1e-13);
    std::printf("%ld detector calls compared; SinSos results differ by at most %.3g relative, %.3g "
                "absolute\n",
                calls, worstRelative, worstAbsolute);
}

} // namespace
