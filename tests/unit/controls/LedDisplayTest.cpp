/*
 * Tests the LED bar control by reading back its pixels and canvas op log on the memory backend.
 * The fixture puts a TLedDisplay on a TBarTestHost window. Show applies settings, runs the repaint
 * they cause and clears the log, so each check sees only the ops of the writes that follow. Whole
 * repaints start with an Erase and redraw every block, while position and colour writes paint the
 * blocks directly. The tests cover which writes do which, block geometry and drawing order, and
 * how counts, Max and position arithmetic behave at their edges.
 */
#include "BarTestHost.h"
#include "Cmp_LedDisplay.h"
#include "ReferencePicture.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class LedDisplayTest : public ::testing::Test {
protected:
    TBarTestHost Host;
    TLedDisplay* Led = new TLedDisplay(&Host.Window); // owned, and freed, by the window

    // Place paints once before the settings go in. Processing messages then runs the repaint the
    // settings caused, and clearing the log last leaves it empty for the test.
    void Show(const TLedSettings& S) {
        Host.Place(*Led);
        ApplySettings(*Led, S);
        ProcessPendingMessages();
        ClearMemoryCanvasLog(Led);
    }
    uint32_t Pixel(int x, int y) { return MemoryPixel(Led, x, y); }
};

// Seven, three and one blocks make eleven in all, the count later tests rely on.
TEST_F(LedDisplayTest, CreateSetsTheDefaults) {
    EXPECT_EQ(Led->Width(), 30);
    EXPECT_EQ(Led->Height(), 200);
    EXPECT_EQ(Led->Orientation(), loVertical);
    EXPECT_TRUE(Led->Ctl3D());
    EXPECT_EQ(Led->Spacing(), 2);
    EXPECT_EQ(Led->Max(), 10);
    EXPECT_EQ(Led->Position(), 0);
    EXPECT_EQ(Led->BlockACount(), 7);
    EXPECT_EQ(Led->BlockBCount(), 3);
    EXPECT_EQ(Led->BlockCCount(), 1);
    EXPECT_EQ(Led->ActiveColor1(), clLime);
    EXPECT_EQ(Led->ActiveColor2(), clYellow);
    EXPECT_EQ(Led->ActiveColor3(), clRed);
    EXPECT_EQ(Led->DeadColor1(), clGreen);
    EXPECT_EQ(Led->DeadColor2(), clOlive);
    EXPECT_EQ(Led->DeadColor3(), clMaroon);
}

TEST_F(LedDisplayTest, WholePicturesMatchTheReference) {
    Host.Place(*Led);
    for (const TLedCase& c : LedPictureCases()) {
        ApplySettings(*Led, c.Settings);
        Led->Repaint();
        EXPECT_EQ(
            FirstDifference(MemoryPixels(Led), ExpectedPicture(c.Settings, HostColor), c.Settings.Width), "")
            << c.Name;
    }
}

// Main window: block n is the single column 3n - 2 on rows 2 to 5.
TEST_F(LedDisplayTest, MainWindowBarLightsBlocksByPeakLevel) {
    // Full scale 32767 is spread over 50 blocks. 655 lights none and 656 lights the first. 16384
    // lights half and 32766 all but one. Values at or past 32767 light all blocks, and negative
    // values light none.
    struct {
        int32_t Position;
        int Lit;
    } const cases[] = {{0, 0},      {655, 0},    {656, 1}, {16384, 25}, {32766, 49},
                       {32767, 50}, {32768, 50}, {-1, 0},  {-32768, 0}};
    Show(MainWindowLed(0));
    const uint32_t background = ColorToRGB(HostColor), dead = MemorySysColor(16);
    for (const auto& c : cases) {
        Led->SetPosition(c.Position);
        for (int n = 1; n <= 50; ++n) {
            // Blocks 1 to 35 light in clLime, 36 to 44 in clYellow and 45 to 50 in clRed. Every
            // unlit block shows one shared dead colour.
            const uint32_t lit = n <= 35 ? clLime : n <= 44 ? clYellow : clRed;
            const uint32_t want = n <= c.Lit ? lit : dead;
            for (int y = 0; y < 8; ++y) {
                const bool blockRow = y >= 2 && y <= 5;
                ASSERT_EQ(Pixel(3 * n - 2, y), blockRow ? want : background)
                    << "position " << c.Position << " block " << n << " row " << y;
                // Both neighbouring columns stay background, so blocks are one pixel wide with
                // two-column gaps.
                ASSERT_EQ(Pixel(3 * n - 3, y), background) << "column " << 3 * n - 3;
                ASSERT_EQ(Pixel(3 * n - 1, y), background) << "column " << 3 * n - 1;
            }
        }
    }
}

TEST_F(LedDisplayTest, DefaultBarHasFramedCellsAtTheListedRows) {
    Show(DefaultLed(5));
    // Block 1 is the bottom cell. Cell tops are 18 rows apart, except for 19 between 109 and 90,
    // and each cell spans 16 rows.
    const int cellRows[] = {181, 163, 145, 127, 109, 90, 72, 54, 36, 18, 0}; // blocks 1 to 11
    // DefaultLed(5) lights blocks 1 to 5; the rest show their group's dead colour.
    const uint32_t colours[] = {clLime,  clLime,  clLime,  clLime,  clLime,  clGreen,
                                clGreen, clOlive, clOlive, clOlive, clMaroon};
    const uint32_t shadow = MemorySysColor(16), highlight = MemorySysColor(20);
    for (int i = 0; i < 11; ++i) {
        const int c = cellRows[i];
        SCOPED_TRACE("block " + std::to_string(i + 1));
        // The frame's top and left are shadow, and its bottom and right are highlight, as are the
        // top-right and bottom-left corners. Columns 0 and 29 and the row under each cell keep the
        // host colour.
        EXPECT_EQ(Pixel(1, c), shadow);          // top-left
        EXPECT_EQ(Pixel(27, c), shadow);         // top row
        EXPECT_EQ(Pixel(28, c), highlight);      // top-right corner
        EXPECT_EQ(Pixel(1, c + 14), shadow);     // left column
        EXPECT_EQ(Pixel(1, c + 15), highlight);  // bottom-left corner
        EXPECT_EQ(Pixel(28, c + 7), highlight);  // right column
        EXPECT_EQ(Pixel(14, c + 15), highlight); // bottom row
        EXPECT_EQ(Pixel(2, c + 1), colours[i]);
        EXPECT_EQ(Pixel(27, c + 14), colours[i]);
        EXPECT_EQ(Pixel(0, c + 7), ColorToRGB(HostColor));
        EXPECT_EQ(Pixel(29, c + 7), ColorToRGB(HostColor));
        EXPECT_EQ(Pixel(14, c + 16), ColorToRGB(HostColor)); // the spacing
    }
    // These rows lie below the lowest cell, which ends at 181 + 15 = 196.
    for (int y = 197; y < 200; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(Pixel(x, y), ColorToRGB(HostColor)) << x << "," << y;
}

TEST_F(LedDisplayTest, HorizontalFramedBarRunsLeftToRightAndFramesRightToLeft) {
    TLedSettings s = DefaultLed(0);
    s.Width = 200;
    s.Height = 30;
    s.Orientation = loHorizontal;
    Show(s);
    Led->Repaint();
    std::vector<int32_t> frameStarts, fills;
    for (const TCanvasOp& op : MemoryCanvasLog(Led)) {
        if (op.Kind == TCanvasOpKind::Frame) frameStarts.push_back(op.Rect.Left);
        if (op.Kind == TCanvasOpKind::FillRect) fills.push_back(op.Rect.Left);
    }
    // Frames are drawn from the right end leftward, but fills run from the left, each fill
    // starting one pixel inside its frame. The leftmost block shows DeadColor1 green and the
    // rightmost shows DeadColor3 maroon.
    EXPECT_EQ(frameStarts, (std::vector<int32_t>{181, 163, 145, 127, 109, 90, 72, 54, 36, 18, 0}));
    EXPECT_EQ(fills, (std::vector<int32_t>{1, 19, 37, 55, 73, 91, 110, 128, 146, 164, 182}));
    for (int y = 0; y < 30; ++y) {
        const bool blockRow = y >= 2 && y <= 27;
        EXPECT_EQ(Pixel(1, y) == clGreen, blockRow) << y;
        EXPECT_EQ(Pixel(14, y) == clGreen, blockRow) << y;
        EXPECT_EQ(Pixel(182, y) == clMaroon, blockRow) << y;
        EXPECT_EQ(Pixel(195, y) == clMaroon, blockRow) << y;
    }
    // Columns 15 and 196 lie one past the last filled column of the first and last block.
    EXPECT_NE(Pixel(15, 10), clGreen);
    EXPECT_NE(Pixel(196, 10), clMaroon);
}

TEST_F(LedDisplayTest, VerticalFramesAreDrawnTopToBottomThenTheBlocksBottomToTop) {
    Show(DefaultLed(0));
    Led->Repaint();
    std::vector<int32_t> frameTops, fillTops;
    bool fillBeforeAFrame = false;
    for (const TCanvasOp& op : MemoryCanvasLog(Led)) {
        if (op.Kind == TCanvasOpKind::Frame) {
            frameTops.push_back(op.Rect.Top);
            fillBeforeAFrame |= !fillTops.empty();
        }
        if (op.Kind == TCanvasOpKind::FillRect) fillTops.push_back(op.Rect.Top);
    }
    // Frames run from the top cell down and fills from block 1 at the bottom up, each fill one row
    // inside its frame.
    EXPECT_EQ(frameTops, (std::vector<int32_t>{0, 18, 36, 54, 72, 90, 109, 127, 145, 163, 181}));
    EXPECT_EQ(fillTops, (std::vector<int32_t>{182, 164, 146, 128, 110, 91, 73, 55, 37, 19, 1}));
    EXPECT_FALSE(fillBeforeAFrame) << "frames come first, then the blocks";
}

// The written value is compared with the stored one before it is raised to 1. So 1 <- 0 repaints
// even though the stored count stays 1. An Erase op marks each repaint.
TEST_F(LedDisplayTest, BlockCountsBelowOneAreStoredAsOneAfterComparingTheWrittenValue) {
    struct {
        int32_t Before, Written, Stored;
        bool Repaints;
    } const cases[] = {{3, 0, 1, true},  {3, -5, 1, true}, {1, 0, 1, true},
                       {1, 1, 1, false}, {3, 3, 3, false}, {3, 4, 4, true}};
    Show(DefaultLed(0));
    for (const auto& c : cases) {
        Led->SetBlockBCount(c.Before);
        ClearMemoryCanvasLog(Led);
        Led->SetBlockBCount(c.Written);
        EXPECT_EQ(Led->BlockBCount(), c.Stored) << c.Before << " <- " << c.Written;
        EXPECT_EQ(CountOps(*Led, TCanvasOpKind::Erase), c.Repaints ? 1 : 0)
            << c.Before << " <- " << c.Written;
    }
}

TEST_F(LedDisplayTest, ScaleAndGeometryWritesRepaintOnlyWhenTheValueChanges) {
    Show(DefaultLed(3));
    struct {
        const char* Name;
        void (*Write)(TLedDisplay&);
        bool Repaints;
    } const cases[] = {
        {"same orientation", [](TLedDisplay& l) { l.SetOrientation(loVertical); }, false},
        {"same Ctl3D", [](TLedDisplay& l) { l.SetCtl3D(true); }, false},
        {"same spacing", [](TLedDisplay& l) { l.SetSpacing(2); }, false},
        {"same max", [](TLedDisplay& l) { l.SetMax(10); }, false},
        {"new spacing", [](TLedDisplay& l) { l.SetSpacing(3); }, true},
        {"new max", [](TLedDisplay& l) { l.SetMax(20); }, true},
        {"new Ctl3D", [](TLedDisplay& l) { l.SetCtl3D(false); }, true},
        {"new orientation", [](TLedDisplay& l) { l.SetOrientation(loHorizontal); }, true},
    };
    // The cases run in order on one control and each write persists, so the unchanged writes must
    // come before the changing ones. A repaint is an Erase followed by all 11 block fills.
    for (const auto& c : cases) {
        ClearMemoryCanvasLog(Led);
        c.Write(*Led);
        const auto& log = MemoryCanvasLog(Led);
        if (c.Repaints) {
            ASSERT_FALSE(log.empty()) << c.Name;
            EXPECT_EQ(log.front().Kind, TCanvasOpKind::Erase) << c.Name;
            EXPECT_EQ(CountOps(*Led, TCanvasOpKind::FillRect), 11) << c.Name;
        } else {
            EXPECT_TRUE(log.empty()) << c.Name;
        }
    }
}

// Each of these writes refills all 50 blocks, setting the brush colour and then filling, for 100
// ops with no Erase and no invalidation.
TEST_F(LedDisplayTest, PositionAndColourWritesPaintTheBlocksAtOnceWithoutErasing) {
    Show(MainWindowLed(0));
    Led->SetPosition(0);
    EXPECT_TRUE(MemoryCanvasLog(Led).empty()) << "an unchanged position draws nothing";

    const std::function<void()> writes[] = {
        [&] { Led->SetPosition(20000); },
        [&] { Led->SetActiveColor1(clLime); }, // unchanged colours still paint
        [&] { Led->SetDeadColor3(clBtnShadow); },
        [&] { Led->SetActiveColor2(clSilver); },
    };
    for (const auto& write : writes) {
        ClearMemoryCanvasLog(Led);
        write();
        const auto& log = MemoryCanvasLog(Led);
        ASSERT_EQ(log.size(), 100u);
        for (size_t i = 0; i < log.size(); i += 2) {
            EXPECT_EQ(log[i].Kind, TCanvasOpKind::BrushColor);
            EXPECT_EQ(log[i + 1].Kind, TCanvasOpKind::FillRect);
        }
        EXPECT_FALSE(IsMemoryTargetInvalid(Led->Handle())) << "no invalidation";
    }
    // At 20000 (E = 30) block 36 is dark; full scale shows zone 2 in its new lit colour.
    EXPECT_EQ(MemoryPixel(Led, 3 * 36 - 2, 3), MemorySysColor(16));
    Led->SetPosition(32767);
    EXPECT_EQ(MemoryPixel(Led, 3 * 36 - 2, 3), clSilver);
}

// SetMax(0) repaints, and the block paint inside that repaint stores 1. The bar then matches a Max
// 1 reference: position 1 or 7 lights all eleven blocks, and 0 or -1 lights none.
TEST_F(LedDisplayTest, ZeroMaxBecomesOneAtTheNextBlockPaint) {
    struct {
        int32_t Position;
        int Lit;
    } const cases[] = {{0, 0}, {1, 11}, {-1, 0}, {7, 11}};
    Show(DefaultLed(0));
    for (const auto& c : cases) {
        Led->SetMax(5);
        Led->SetPosition(c.Position);
        Led->SetMax(0); // its repaint's block paint replaces it at once
        EXPECT_EQ(Led->Max(), 1);
        TLedSettings want = DefaultLed(c.Position);
        want.Max = 1;
        EXPECT_EQ(FirstDifference(MemoryPixels(Led), ExpectedPicture(want, HostColor), 30), "") << c.Position;
        // Pixel (10, 190) lies in block 1, which is lit whenever any block is.
        EXPECT_EQ(MemoryPixel(Led, 10, 190) == clLime, c.Lit > 0);
    }
}

TEST_F(LedDisplayTest, EmptyBlockRectanglesPaintNothing) {
    struct {
        int32_t Width, Spacing;
    } const cases[] = {{30, 16}, {30, 17}, {30, 40}, {4, 2}, {3, 2}, {0, 2}};
    // Each width and spacing pair leaves the block rectangles empty or reversed. The eleven
    // FillRect calls are still logged, but no pixel changes. At width 0 there are no pixels, so
    // only the count is checked.
    for (const auto& c : cases) {
        TLedSettings s = DefaultLed(10);
        s.Width = c.Width;
        s.Spacing = c.Spacing;
        s.Ctl3D = false;
        Show(s);
        Led->Repaint();
        for (uint32_t pixel : MemoryPixels(Led))
            ASSERT_EQ(pixel, ColorToRGB(HostColor)) << "width " << c.Width << " spacing " << c.Spacing;
        EXPECT_EQ(CountOps(*Led, TCanvasOpKind::FillRect), 11);
    }
}

// Position x T is formed in signed 32 bits: past the range it wraps, as the arithmetic gives.
TEST_F(LedDisplayTest, ProductsBeyondThirtyTwoBitsWrapWithoutFault) {
    struct {
        int32_t Position, Max;
        bool AllLit;
    } const cases[] = {
        {0x40000000, 10, false}, // x 11 wraps to a negative number
        {INT_MAX, 1, true},      // x 11 wraps to INT_MAX - 10
        {INT_MIN, -1, false},    // x 11 is INT_MIN, and INT_MIN div -1 wraps to INT_MIN
        {-1, -1, true},          // -11 div -1 = 11
    };
    Show(DefaultLed(0));
    for (const auto& c : cases) {
        Led->SetMax(c.Max);
        Led->SetPosition(c.Position);
        // Block 1 at row 190 in clLime and block 11 at row 5 in clRed means all blocks are lit;
        // their dead colours mean none are.
        EXPECT_EQ(MemoryPixel(Led, 10, 190) == clLime && MemoryPixel(Led, 10, 5) == clRed, c.AllLit)
            << c.Position << " / " << c.Max;
        EXPECT_EQ(MemoryPixel(Led, 10, 190) == clGreen && MemoryPixel(Led, 10, 5) == clMaroon, !c.AllLit);
    }
}

TEST_F(LedDisplayTest, CountsAddingUpBeyondThirtyTwoBitsPaintNothing) {
    Show(DefaultLed(5));
    Led->SetBlockACount(INT_MAX);
    Led->SetBlockBCount(INT_MAX);
    Led->SetBlockCCount(2); // T would be 2^32, 0 in 32 bits
    // Block 1 was lit before this repaint; afterwards its pixel shows only the host colour.
    Led->Repaint();
    EXPECT_EQ(CountOps(*Led, TCanvasOpKind::FillRect), 0);
    EXPECT_EQ(MemoryPixel(Led, 10, 190), ColorToRGB(HostColor));
}

TEST_F(LedDisplayTest, ABarWithoutAShownWindowDrawsNothing) {
    // With no parent, the bar has no shown window, so a position change logs nothing.
    TLedDisplay loose(nullptr);
    loose.SetPosition(5);
    EXPECT_TRUE(MemoryCanvasLog(&loose).empty());
}

} // namespace
