/*
 * Tests the vertical block bar on the memory backend: a fixture places one control in a host
 * window, each test configures it through Show or the shared settings, then reads back pixels, the
 * logged canvas operations and the stored properties. Pictures are checked whole against the
 * reference model and block by block at computed rows. The log shows which writes erase and
 * repaint, which paint the blocks at once without erasing, and which draw nothing.
 */
#include "BarTestHost.h"
#include "Cmp_VaskLed.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

namespace {

class VaskLedTest : public ::testing::Test {
protected:
    TBarTestHost Host;
    TVaskLed* Vask = new TVaskLed(&Host.Window); // owned, and freed, by the window

    // Clearing the log last leaves it holding only what the test's own writes draw, not the
    // placing and first paint.
    void Show(const TVaskSettings& S) {
        Host.Place(*Vask);
        ApplySettings(*Vask, S);
        ProcessPendingMessages();
        ClearMemoryCanvasLog(Vask);
    }
    uint32_t Pixel(int x, int y) { return MemoryPixel(Vask, x, y); }
};

TEST_F(VaskLedTest, CreateSetsTheDefaults) {
    EXPECT_EQ(Vask->Width(), 30);
    EXPECT_EQ(Vask->Height(), 100);
    EXPECT_EQ(Vask->Max(), 33);
    EXPECT_EQ(Vask->Position(), 0);
    EXPECT_EQ(Vask->BlockACount(), 33);
    EXPECT_EQ(Vask->ActiveColor(), clLime);
    EXPECT_EQ(Vask->DeadColor(), clGreen);
    EXPECT_FALSE(Vask->UseBorder());
}

// The control is placed once and each case's settings are written over the previous case's;
// Repaint then erases and redraws the whole picture before the comparison.
TEST_F(VaskLedTest, WholePicturesMatchTheReference) {
    Host.Place(*Vask);
    for (const TVaskCase& c : VaskPictureCases()) {
        ApplySettings(*Vask, c.Settings);
        Vask->Repaint();
        EXPECT_EQ(
            FirstDifference(MemoryPixels(Vask), ExpectedPicture(c.Settings, HostColor), c.Settings.Width), "")
            << c.Name;
    }
}

// Main window: block n is the single row 51 - 2n across all three columns.
TEST_F(VaskLedTest, MainWindowBarLightsOneBlockPer800) {
    // Max 20000 over 25 blocks is 800 per block: 19999 × 25 / 20000 = 24, 99999 is capped at 25,
    // and negative positions light nothing.
    struct {
        int32_t Position;
        int Lit;
    } const cases[] = {{0, 0},      {799, 0},    {800, 1},  {1600, 2}, {19999, 24},
                       {20000, 25}, {99999, 25}, {-800, 0}, {-1, 0}};
    Show(MainWindowVask(0));
    const uint32_t background = ColorToRGB(HostColor), dead = MemorySysColor(21);
    for (const auto& c : cases) {
        Vask->SetPosition(c.Position);
        for (int x = 0; x < 3; ++x) {
            for (int n = 1; n <= 25; ++n)
                ASSERT_EQ(Pixel(x, 51 - 2 * n), n <= c.Lit ? clLime : dead)
                    << "position " << c.Position << " block " << n << " column " << x;
            // Even rows 0 to 48 are each cell's first row, which no block covers.
            for (int y = 0; y <= 48; y += 2)
                ASSERT_EQ(Pixel(x, y), background) << "row " << y;
        }
    }
}

TEST_F(VaskLedTest, DefaultBarCellsStartAtHundredthsOfThirtyThree) {
    Show(DefaultVask(10));
    const uint32_t background = ColorToRGB(HostColor);
    for (int m = 0; m < 33; ++m) {
        // Cell m from the top starts at row m × 100 / 33 and holds block 33 − m; e.g. m = 1 starts
        // at row 3, so block 32 is on rows 4 and 5 with row 3 background.
        const int c = m * 100 / 33, n = 33 - m;
        SCOPED_TRACE("block " + std::to_string(n));
        const uint32_t want = n <= 10 ? clLime : clGreen;
        EXPECT_EQ(Pixel(0, c), background);
        EXPECT_EQ(Pixel(0, c + 1), want);
        EXPECT_EQ(Pixel(29, c + 2), want);
    }
    EXPECT_EQ(Pixel(15, 97), clLime); // block 1: rows 97 and 98
    EXPECT_EQ(Pixel(15, 98), clLime);
    EXPECT_EQ(Pixel(15, 1), clGreen); // block 33: rows 1 and 2
    EXPECT_EQ(Pixel(15, 2), clGreen);
    // Row 99 lies past the last cell, since block 1 ends at row 98.
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(Pixel(x, 99), background);
}

TEST_F(VaskLedTest, UseBorderKeepsTheOuterColumnsAndShowsOnlyAtTheNextPaint) {
    Show(MainWindowVask(20000));
    const auto before = MemoryPixels(Vask);
    // Setting the border on its own logs no drawing and changes no pixel.
    Vask->SetUseBorder(true);
    EXPECT_TRUE(MemoryCanvasLog(Vask).empty());
    EXPECT_EQ(MemoryPixels(Vask), before);

    Vask->SetPosition(19999); // any paint now uses the border
    // On the width-3 bar the immediate paint fills only column 1, from Left 1 to Right 2.
    for (const TCanvasOp& op : MemoryCanvasLog(Vask))
        if (op.Kind == TCanvasOpKind::FillRect) {
            EXPECT_EQ(op.Rect.Left, 1);
            EXPECT_EQ(op.Rect.Right, 2);
        }
    EXPECT_EQ(Pixel(0, 49), clLime) << "an immediate paint erases nothing: the old pixels stay";

    // Repaint erases first, so the outer columns go to the background.
    Vask->Repaint();
    const uint32_t background = ColorToRGB(HostColor);
    for (int y = 0; y < 50; ++y) {
        EXPECT_EQ(Pixel(0, y), background) << y;
        EXPECT_EQ(Pixel(2, y), background) << y;
    }
    EXPECT_EQ(Pixel(1, 49), clLime);
    // Block 25 at row 1 is dark, because 19999 lights only 24 blocks.
    EXPECT_EQ(Pixel(1, 1), MemorySysColor(21));
}

TEST_F(VaskLedTest, BlockCountsBelowOneAreStoredAsOne) {
    struct {
        int32_t Before, Written, Stored;
        bool Repaints;
    } const cases[] = {
        {25, 0, 1, true}, {25, -5, 1, true}, {1, 0, 1, true}, {1, 1, 1, false}, {25, 25, 25, false}};
    Show(MainWindowVask(0));
    for (const auto& c : cases) {
        // Each case starts from its Before count, and the log is cleared so that only the tested
        // write's Erase is counted.
        Vask->SetBlockACount(c.Before);
        ClearMemoryCanvasLog(Vask);
        Vask->SetBlockACount(c.Written);
        EXPECT_EQ(Vask->BlockACount(), c.Stored) << c.Before << " <- " << c.Written;
        // Whether a write repaints follows the written value against the stored one, not the
        // result: writing 0 over 1 erases once although 1 is kept.
        EXPECT_EQ(CountOps(*Vask, TCanvasOpKind::Erase), c.Repaints ? 1 : 0)
            << c.Before << " <- " << c.Written;
    }
    // One block of a bar 50 high: rows 1 to 49.
    Vask->SetBlockACount(-5);
    // Position is still 0 from Show, so the single block shows the dead colour.
    EXPECT_EQ(Pixel(1, 0), ColorToRGB(HostColor));
    for (int y = 1; y < 50; ++y)
        ASSERT_EQ(Pixel(1, y), MemorySysColor(21)) << y;
}

TEST_F(VaskLedTest, CellsOfOneRowOrLessPaintNothing) {
    // From 26 blocks on, 50 / count is at most 1, so each cell's rows c + 1 to c + s − 1 are
    // empty.
    for (int32_t count : {26, 50, 51, 1000}) {
        TVaskSettings s = MainWindowVask(20000);
        s.BlockACount = count;
        Show(s);
        Vask->Repaint();
        for (uint32_t pixel : MemoryPixels(Vask))
            ASSERT_EQ(pixel, ColorToRGB(HostColor)) << count << " blocks";
        // A fill is still issued for every block, even an empty one.
        EXPECT_EQ(CountOps(*Vask, TCanvasOpKind::FillRect), count);
    }
}

TEST_F(VaskLedTest, PositionAndColourWritesPaintTheBlocksAtOnceWithoutErasing) {
    Show(MainWindowVask(0));
    // The position is already 0, so this write draws nothing.
    Vask->SetPosition(0);
    EXPECT_TRUE(MemoryCanvasLog(Vask).empty()) << "an unchanged position draws nothing";
    // The colour writes paint even when unchanged, since clLime and cl3DDkShadow are already the
    // main window's colours; only the position write needs a change.
    const std::function<void()> writes[] = {
        [&] { Vask->SetPosition(8000); },
        [&] { Vask->SetActiveColor(clLime); },
        [&] { Vask->SetDeadColor(cl3DDkShadow); },
        [&] { Vask->SetDeadColor(clSilver); },
    };
    for (const auto& write : writes) {
        ClearMemoryCanvasLog(Vask);
        write();
        const auto& log = MemoryCanvasLog(Vask);
        // 25 blocks, each drawn as a BrushColor then a FillRect, with no Erase before them.
        ASSERT_EQ(log.size(), 50u);
        for (size_t i = 0; i < log.size(); i += 2) {
            EXPECT_EQ(log[i].Kind, TCanvasOpKind::BrushColor);
            EXPECT_EQ(log[i + 1].Kind, TCanvasOpKind::FillRect);
            // Bottom to top: block n = i/2 + 1 is the row 51 - 2n.
            EXPECT_EQ(log[i + 1].Rect.Top, 49 - int32_t(i)) << i;
        }
        // The paint is direct, so the window is not marked for a later repaint.
        EXPECT_FALSE(IsMemoryTargetInvalid(Vask->Handle()));
    }
    // Position 8000 lights 8000 × 25 / 20000 = 10 blocks; block n is row 51 − 2n, so blocks 10 and
    // 11 are rows 31 and 29.
    EXPECT_EQ(Pixel(1, 49 - 2 * 9), clLime);    // block 10 of 10 lit
    EXPECT_EQ(Pixel(1, 49 - 2 * 10), clSilver); // block 11 dark
}

TEST_F(VaskLedTest, MaxWritesRepaintOnlyWhenChanged) {
    Show(MainWindowVask(5000));
    // Max is already 20000, so nothing is drawn; a changed Max erases and repaints once.
    Vask->SetMax(20000);
    EXPECT_TRUE(MemoryCanvasLog(Vask).empty());
    Vask->SetMax(10000);
    EXPECT_EQ(CountOps(*Vask, TCanvasOpKind::Erase), 1);
    EXPECT_EQ(Pixel(1, 49 - 2 * 11), clLime); // 5000 x 25 div 10000 = 12 lit
    EXPECT_EQ(Pixel(1, 49 - 2 * 12), MemorySysColor(21));
}

// Max 0, products beyond 32 bits: what the bar shows follows the wrapped arithmetic, with no fault.
TEST_F(VaskLedTest, UnscaledAndWrappingPositionsPaintWithoutFault) {
    struct {
        int32_t Max, Position, BlockCount;
        bool AllLit;
    } const cases[] = {
        {0, 5, 25, false},                                      // no scale: all dark
        {0, INT_MIN, 25, false}, {20000, 100000000, 25, false}, // x 25 wraps to -1794967296
        {-1, INT_MIN, 1, false},                                // INT_MIN div -1 wraps to INT_MIN
        {-1, -30, 25, true},
    };
    Show(MainWindowVask(0));
    for (const auto& c : cases) {
        Vask->SetMax(c.Max);
        Vask->SetBlockACount(c.BlockCount);
        Vask->SetPosition(c.Position);
        // Rows 49 and 1 are blocks 1 and 25, so both ends of the bar must agree with AllLit; -30 ×
        // 25 / -1 = 750 lights every block.
        EXPECT_EQ(Pixel(1, 49) == clLime, c.AllLit) << c.Max << " " << c.Position;
        EXPECT_EQ(Pixel(1, 1) == clLime, c.AllLit) << c.Max << " " << c.Position;
        // Resetting to 0 makes the next case's position write a change, so it paints.
        Vask->SetPosition(0);
    }
}

} // namespace
