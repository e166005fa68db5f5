/*
 * Builds the bar settings and named cases that the picture tests share, writes a settings record
 * into a control through its setters, and computes from the settings alone the pixels a bar should
 * show. The expected pictures start from the background colour and paint frames, then blocks,
 * pixel by pixel. A test therefore calls ApplySettings, lets the control paint, reads its pixels
 * and passes both vectors to FirstDifference.
 */
#include "ReferencePicture.h"

#include <cstdio>

TLedSettings MainWindowLed(int32_t Position) {
    // Fields follow declaration order: 150 by 8, horizontal, no frames, spacing 0, Max 32767, then
    // 35 + 9 + 6 = 50 blocks, so each cell is 150 / 50 = 3 pixels long.
    return {150,
            8,
            loHorizontal,
            false,
            0,
            32767,
            Position,
            35,
            9,
            6,
            {clLime, clYellow, clRed},
            {clBtnShadow, clBtnShadow, clBtnShadow}};
}

TLedSettings DefaultLed(int32_t Position) {
    // A vertical 30 by 200 bar with frames, 7 + 3 + 1 = 11 blocks and Max 10, so one block per
    // unit of Position and cells of 200 / 11 = 18 rows.
    return {30,
            200,
            loVertical,
            true,
            2,
            10,
            Position,
            7,
            3,
            1,
            {clLime, clYellow, clRed},
            {clGreen, clOlive, clMaroon}};
}

TVaskSettings MainWindowVask(int32_t Position) {
    // Width 3, height 50, Max 20000 and 25 blocks: each block is two rows and 800 units of
    // Position.
    return {3, 50, 20000, Position, 25, clLime, cl3DDkShadow, false};
}

TVaskSettings DefaultVask(int32_t Position) {
    return {30, 100, 33, Position, 33, clLime, clGreen, false};
}

std::vector<TLedCase> LedPictureCases() {
    // MainOneLit sits just past the first step, 656 × 50 / 32767 = 1 lit; DefaultNegative gives -3
    // × 11 / 10 = -3, so no block is lit.
    std::vector<TLedCase> cases = {
        {"MainDark", MainWindowLed(0)},     {"MainOneLit", MainWindowLed(656)},
        {"MainHalf", MainWindowLed(16384)}, {"MainFull", MainWindowLed(32767)},
        {"DefaultDark", DefaultLed(0)},     {"DefaultFive", DefaultLed(5)},
        {"DefaultFull", DefaultLed(10)},    {"DefaultNegative", DefaultLed(-3)},
    };
    TLedSettings horizontal = DefaultLed(7);
    horizontal.Width = 200;
    horizontal.Height = 30;
    horizontal.Orientation = loHorizontal;
    cases.push_back({"HorizontalFramed", horizontal});
    TLedSettings noSpace = DefaultLed(4);
    noSpace.Spacing = 16; // s = 18: the blocks are empty, the frames two pixels long
    cases.push_back({"EmptyBlocks", noSpace});
    TLedSettings narrow = DefaultLed(6);
    narrow.Width = 4; // cross size 4: empty blocks, frames two pixels wide
    cases.push_back({"NarrowCross", narrow});
    TLedSettings odd = DefaultLed(9);
    odd.Height = 67;
    odd.BlockACount = 2; // T = 6: uneven cell starts
    odd.Spacing = 0;
    cases.push_back({"UnevenCells", odd});
    return cases;
}

std::vector<TVaskCase> VaskPictureCases() {
    std::vector<TVaskCase> cases = {
        {"MainDark", MainWindowVask(0)},     {"MainOneLit", MainWindowVask(800)},
        {"MainMost", MainWindowVask(19999)}, {"MainFull", MainWindowVask(20000)},
        {"DefaultTen", DefaultVask(10)},     {"DefaultFull", DefaultVask(40)},
    };
    TVaskSettings border = MainWindowVask(10000);
    border.UseBorder = true;
    cases.push_back({"BorderThin", border});
    TVaskSettings wideBorder = DefaultVask(20);
    wideBorder.UseBorder = true;
    cases.push_back({"BorderWide", wideBorder});
    // One block over 50 rows; Position 1 of Max 2 gives 1 × 1 / 2 = 0, so the block is dark.
    TVaskSettings single = DefaultVask(1);
    single.Height = 50;
    single.BlockACount = 1;
    single.Max = 2;
    cases.push_back({"OneBlock", single});
    // Height 47 over 7 blocks gives cells of 6 rows, but the starts (7 − n) × 47 / 7 run 40, 33,
    // 26, 20, 13, 6, 0, so the gaps between blocks are one or two rows.
    TVaskSettings uneven = DefaultVask(3);
    uneven.Height = 47;
    uneven.BlockACount = 7;
    uneven.Max = 7;
    cases.push_back({"UnevenCells", uneven});
    return cases;
}

// Every field goes through its setter, so whatever a setter does with a value, such as storing a
// block count below one as one, happens here as it does in the control.
void ApplySettings(TLedDisplay& Led, const TLedSettings& S) {
    Led.SetWidth(S.Width);
    Led.SetHeight(S.Height);
    Led.SetOrientation(S.Orientation);
    Led.SetCtl3D(S.Ctl3D);
    Led.SetSpacing(S.Spacing);
    Led.SetMax(S.Max);
    Led.SetPosition(S.Position);
    Led.SetBlockACount(S.BlockACount);
    Led.SetBlockBCount(S.BlockBCount);
    Led.SetBlockCCount(S.BlockCCount);
    Led.SetActiveColor1(S.Active[0]);
    Led.SetActiveColor2(S.Active[1]);
    Led.SetActiveColor3(S.Active[2]);
    Led.SetDeadColor1(S.Dead[0]);
    Led.SetDeadColor2(S.Dead[1]);
    Led.SetDeadColor3(S.Dead[2]);
}

void ApplySettings(TVaskLed& Vask, const TVaskSettings& S) {
    Vask.SetWidth(S.Width);
    Vask.SetHeight(S.Height);
    Vask.SetMax(S.Max);
    Vask.SetPosition(S.Position);
    Vask.SetBlockACount(S.BlockACount);
    Vask.SetActiveColor(S.ActiveColor);
    Vask.SetDeadColor(S.DeadColor);
    Vask.SetUseBorder(S.UseBorder);
}

namespace {
// Half-open: start is in, end is out, so an end at or before start covers nothing.
bool Inside(int64_t v, int64_t start, int64_t end) {
    return v >= start && v < end;
}
} // namespace

// Each pixel asks every frame and block whether it covers it; the last one drawn wins.
std::vector<uint32_t> ExpectedPicture(const TLedSettings& S, TColor Background) {
    // Widened to 64 bits so that Position × T and the cell starts cannot overflow.
    const int64_t T = int64_t(S.BlockACount) + S.BlockBCount + S.BlockCCount;
    const bool vertical = S.Orientation == loVertical;
    // L is the length along the bar, X the size across it.
    const int64_t L = vertical ? S.Height : S.Width, X = vertical ? S.Width : S.Height;
    const int64_t s = L / T;
    // A Max of 0 is read as 1 so the division cannot fault; any positive Position then lights
    // every block.
    const int64_t max = S.Max == 0 ? 1 : S.Max;
    // Truncating division, e.g. DefaultLed(5): 5 × 11 / 10 = 5 lit; a negative Position gives a
    // negative count, so nothing is lit.
    const int64_t lit = std::min<int64_t>(int64_t(S.Position) * T / max, T);
    // Starts are n × L / T rather than multiples of s, so when L is not a multiple of T the
    // leftover pixels fall between cells; vertical bars put block 1 at the bottom, e.g. T = 11, L
    // = 200: block 1 starts at 10 × 200 / 11 = 181.
    auto cellStart = [&](int64_t n) { return (vertical ? T - n : n - 1) * L / T; };
    // Blocks 1 to BlockACount use colour slot 0, the next BlockBCount use slot 1, the rest slot 2.
    auto zone = [&](int64_t n) {
        return n <= S.BlockACount ? 0 : n <= S.BlockACount + S.BlockBCount ? 1 : 2;
    };

    std::vector<uint32_t> picture(size_t(S.Width) * size_t(S.Height), ColorToRGB(Background));
    for (int64_t y = 0; y < S.Height; ++y) {
        for (int64_t x = 0; x < S.Width; ++x) {
            const int64_t along = vertical ? y : x, across = vertical ? x : y;
            uint32_t& pixel = picture[size_t(y * S.Width + x)];
            if (S.Ctl3D) {
                // Frames are drawn from block T down to block 1, so where frames meet, the
                // lower-numbered one is left.
                for (int64_t n = T; n >= 1; --n) {
                    const int64_t c = cellStart(n), end = c + s - S.Spacing;
                    // A frame spans the cell minus Spacing along the bar, and 1 to X − 2 across
                    // it.
                    if (!Inside(along, c, end) || !Inside(across, 1, X - 1)) continue;
                    // Which edges of the frame the pixel is on, in screen terms.
                    const int64_t left = vertical ? 1 : c, right = vertical ? X - 2 : end - 1;
                    const int64_t top = vertical ? c : 1, bottom = vertical ? end - 1 : X - 2;
                    // The far edges are tested first, so a corner shared with a near edge takes
                    // the highlight.
                    if (x == right || y == bottom)
                        pixel = ColorToRGB(clBtnHighlight);
                    else if (x == left || y == top)
                        pixel = ColorToRGB(clBtnShadow);
                }
            }
            // Blocks come after the frames and cover their inside, one pixel in from each frame
            // edge, so a frame length of 2 or less, or X of 4 or less, leaves no block.
            for (int64_t n = 1; n <= T; ++n) {
                const int64_t c = cellStart(n);
                if (Inside(along, c + 1, c + s - S.Spacing - 1) && Inside(across, 2, X - 2))
                    pixel = ColorToRGB(n <= lit ? S.Active[zone(n)] : S.Dead[zone(n)]);
            }
        }
    }
    return picture;
}

std::vector<uint32_t> ExpectedPicture(const TVaskSettings& S, TColor Background) {
    // b takes one column off each side when the border is on.
    const int64_t N = S.BlockACount, b = S.UseBorder ? 1 : 0;
    const int64_t s = S.Height / N;
    // Here Max 0 lights nothing, unlike the LED model.
    const int64_t lit = S.Max == 0 ? 0 : std::min<int64_t>(int64_t(S.Position) * N / S.Max, N);
    std::vector<uint32_t> picture(size_t(S.Width) * size_t(S.Height), ColorToRGB(Background));
    for (int64_t y = 0; y < S.Height; ++y) {
        for (int64_t x = b; x < S.Width - b; ++x) {
            for (int64_t n = 1; n <= N; ++n) {
                // Block 1 is at the bottom, and each block fills rows c + 1 to c + s − 1, keeping
                // row c as background: with 50 rows and 25 blocks, block n is row 51 − 2n.
                const int64_t c = (N - n) * S.Height / N;
                if (Inside(y, c + 1, c + s))
                    picture[size_t(y * S.Width + x)] = ColorToRGB(n <= lit ? S.ActiveColor : S.DeadColor);
            }
        }
    }
    return picture;
}

std::string FirstDifference(const std::vector<uint32_t>& Got, const std::vector<uint32_t>& Want,
                            int32_t Width) {
    // A size mismatch is reported before any pixel, since the indices would not line up.
    if (Got.size() != Want.size())
        return "size " + std::to_string(Got.size()) + " instead of " + std::to_string(Want.size());
    for (size_t i = 0; i < Got.size(); ++i) {
        if (Got[i] == Want[i]) continue;
        char text[96];
        // The index turns back into x = i mod Width and y = i / Width, e.g. Width 30 and i = 95
        // give 5,3.
        std::snprintf(text, sizeof text, "%d,%d: got %08X want %08X", int(i % size_t(Width)),
                      int(i / size_t(Width)), unsigned(Got[i]), unsigned(Want[i]));
        return text;
    }
    return "";
}
