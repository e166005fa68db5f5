// The memory backend's surfaces: what tests of controls rely on when they read pixels back.
#include "Controls.h"
#include "MemoryQueue.h"
#include "MemoryWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets a black 100 by 100 window holding a 6 by 5 control at (5, 5), so every picture is
// five rows of six letters.
struct TSurface : ::testing::Test {
    TWinControl Window{nullptr};
    TCustomControl* Control = new TCustomControl(&Window);
    void SetUp() override {
        Window.SetBounds(0, 0, 100, 100);
        Window.SetColor(clBlack);
        Control->SetParent(&Window);
        Control->SetBounds(5, 5, 6, 5);
        Window.Show();
        // Runs the first paint, which erases the control to the parent's black, so each test
        // starts from an all-'.' picture.
        ProcessPendingMessages();
    }
    // The surface as rows of letters, one per pixel colour given in Key.
    std::string Picture(const std::vector<std::pair<char, TColor>>& Key) {
        std::string rows;
        for (int y = 0; y < Control->Height(); ++y) {
            for (int x = 0; x < Control->Width(); ++x) {
                // '?' marks a pixel that matches no key colour; if two key colours share an RGB
                // value, the later entry wins.
                char letter = '?';
                for (const auto& [ch, colour] : Key)
                    if (MemoryPixel(Control, x, y) == ColorToRGB(colour)) letter = ch;
                rows += letter;
            }
            rows += '\n';
        }
        return rows;
    }
};

// Frame3D draws the top and left edges in the first colour and the bottom and right edges in the
// second, and the top-right and bottom-left corners take the second colour too. For Rect(0, 0, 6,
// 5) the top row is SSSSSH and the bottom row HHHHHH. Empty and reversed rects draw nothing.
TEST_F(TSurface, FramesPutTheBottomColourOnTheOuterCorners) {
    struct {
        TRect Rect;
        const char* Want;
    } const cases[] = {
        {Rect(0, 0, 6, 5), "SSSSSH\nS....H\nS....H\nS....H\nHHHHHH\n"},
        {Rect(1, 1, 3, 3), "......\n.SH...\n.HH...\n......\n......\n"},
        {Rect(1, 1, 2, 4), "......\n.H....\n.H....\n.H....\n......\n"}, // one pixel wide
        {Rect(1, 1, 5, 2), "......\n.HHHH.\n......\n......\n......\n"}, // one pixel high
        {Rect(3, 3, 3, 5), "......\n......\n......\n......\n......\n"}, // empty
        {Rect(4, 1, 2, 4), "......\n......\n......\n......\n......\n"}, // reversed
    };
    for (const auto& c : cases) {
        // Erases back to black so a case is not drawn over the previous case's frame.
        Control->Repaint();
        // A copy, because Frame3D moves the rect it is given inward.
        TRect r = c.Rect;
        Control->Canvas()->Frame3D(r, clRed, clLime, 1);
        EXPECT_EQ(Picture({{'.', clBlack}, {'S', clRed}, {'H', clLime}}), c.Want);
    }
}

// Right and bottom are exclusive: Rect(1, 1, 3, 2) fills only columns 1 and 2 of row 1. Rect(-3,
// 3, 2, 99) is cut down to columns 0 and 1 of rows 3 and 4, the last rows of the 5-high surface.
TEST_F(TSurface, FillRectIsHalfOpenAndClipped) {
    struct {
        TRect Rect;
        const char* Want;
    } const cases[] = {
        {Rect(1, 1, 3, 2), "......\n.##...\n......\n......\n......\n"},
        {Rect(-3, 3, 2, 99), "......\n......\n......\n##....\n##....\n"},
        {Rect(4, 0, 4, 5), "......\n......\n......\n......\n......\n"},
        {Rect(5, 4, 1, 1), "......\n......\n......\n......\n......\n"}, // reversed covers nothing
        {Rect(7, 1, 9, 5), "......\n......\n......\n......\n......\n"}, // wholly right of it
        {Rect(1, 6, 3, 9), "......\n......\n......\n......\n......\n"}, // wholly below it
    };
    for (const auto& c : cases) {
        Control->Repaint();
        Control->Canvas()->Brush()->SetColor(clYellow);
        Control->Canvas()->FillRect(c.Rect);
        EXPECT_EQ(Picture({{'.', clBlack}, {'#', clYellow}}), c.Want);
    }
}

// Depth 2 paints two nested rings, each following the one-ring corner rule, and shrinks the rect
// by 2 on every side: (0, 0, 6, 5) becomes (2, 2, 4, 3).
TEST_F(TSurface, FramesAreDeepAsManyRingsAsAskedAndMoveTheRectInward) {
    Control->Repaint();
    TRect r = Rect(0, 0, 6, 5);
    Control->Canvas()->Frame3D(r, clRed, clLime, 2);
    EXPECT_EQ(r, Rect(2, 2, 4, 3));
    EXPECT_EQ(Picture({{'.', clBlack}, {'S', clRed}, {'H', clLime}}),
              "SSSSSH\nSSSSHH\nSS..HH\nSHHHHH\nHHHHHH\n");
}

// A single ProcessPendingMessages call delivers the posted message and repaints the control in the
// parent's new colour. The last logged op erases the whole 6 by 5 client rect.
TEST_F(TSurface, APaintRequestErasesWithTheParentsColourAfterPostedMessages) {
    std::vector<std::string> order;
    TMessageWindow messages([&](TMessage&) { order.push_back("posted"); });
    Window.SetColor(clSilver);
    PostMessageTo(messages.Handle(), 0x8000, 0, 0);
    EXPECT_EQ(MemoryPixel(Control, 0, 0), ColorToRGB(clBlack)) << "not before messages are processed";
    ProcessPendingMessages();
    ASSERT_EQ(order.size(), 1u);
    EXPECT_EQ(MemoryPixel(Control, 0, 0), ColorToRGB(clSilver));
    const auto& log = MemoryCanvasLog(Control);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().Kind, TCanvasOpKind::Erase);
    EXPECT_EQ(log.back().Rect, Rect(0, 0, 6, 5));
}

// Growing the control to 8 by 3 leaves the new column unpainted until messages run. After that all
// 8 × 3 = 24 pixels are painted black.
TEST_F(TSurface, AResizedWindowIsRepaintedWhole) {
    Control->SetBounds(5, 5, 8, 3);
    EXPECT_EQ(MemoryPixel(Control, 7, 2), UnpaintedPixel);
    ProcessPendingMessages();
    EXPECT_EQ(MemoryPixel(Control, 7, 2), ColorToRGB(clBlack));
    EXPECT_EQ(MemoryPixels(Control).size(), 24u);
}

// The high byte 0x01 of 0x01ABCDEF is dropped and the low three bytes pass through; system colour
// index 200 gives black.
TEST(MemoryColours, SystemColoursComeFromTheFixedTableAndRgbPassesThrough) {
    struct {
        TColor Colour;
        TColor Rgb;
    } const cases[] = {
        {clBtnShadow, RGBColor(128, 128, 128)},
        {clBtnHighlight, RGBColor(255, 255, 255)},
        {cl3DDkShadow, RGBColor(64, 64, 64)},
        {clBtnFace, RGBColor(212, 208, 200)},
        {clOlive, RGBColor(128, 128, 0)},
        {0x01ABCDEFu, 0x00ABCDEFu},
        {SystemColor(200), clBlack},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToRGB(c.Colour), c.Rgb) << std::hex << c.Colour;
    // Red sits in the low byte and green in the next one up.
    EXPECT_EQ(clLime, 0x0000FF00u);
    EXPECT_EQ(clRed, 0x000000FFu);
}

} // namespace
