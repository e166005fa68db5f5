// What the window paints, on the memory backend's surfaces: its colours, the scale at its natural size,
// the level bar drawn before the detector bars, the window centred on the screen.
#include "BenchFixture.h"

#include "MemoryWindows.h"

namespace {

TEST_F(BenchTest, WindowPaintsBlackWithAButtonFacePanel) {
    Create();
    EXPECT_EQ(MemoryPixel(Form, 100, 10), clBlack);
    EXPECT_EQ(MemoryPixel(Form->Panel1, 100, 35), MemorySysColor(15));
    // A detector bar's lowest dead block, a level bar's first dead block and the gap beside it.
    EXPECT_EQ(MemoryPixel(Form->VaskLed1, 1, 49), MemorySysColor(21));
    EXPECT_EQ(MemoryPixel(Form->LedDisplay, 1, 2), MemorySysColor(16));
    EXPECT_EQ(MemoryPixel(Form->LedDisplay, 2, 2), clBlack);
    // The scale at its natural size: the first tick and the black beside it.
    EXPECT_EQ(MemoryPixel(Form->ImgScale, 7, 0), RGBColor(0, 174, 0));
    EXPECT_EQ(MemoryPixel(Form->ImgScale, 8, 0), clBlack);
    // Centred: the stored design position (533, 114) is not used.
    EXPECT_EQ(Form->Left(), (MemoryScreenWidth - 198) / 2);
    EXPECT_EQ(Form->Top(), (MemoryScreenHeight - 222) / 2);
}

TEST_F(BenchTest, TheLevelBarMovesBeforeTheDetectorBars) {
    Create();
    ClickStart();
    for (TWinControl* c : std::vector<TWinControl*>{Form->LedDisplay, Form->VaskLed1, Form->VaskLed16})
        ClearMemoryCanvasLog(c);
    Feed(Tone(770, 1336, 20000));
    const auto& level = MemoryCanvasLog(Form->LedDisplay);
    const auto& first = MemoryCanvasLog(Form->VaskLed1);
    const auto& last = MemoryCanvasLog(Form->VaskLed16);
    ASSERT_FALSE(level.empty());
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(last.empty());
    EXPECT_LT(level.back().Sequence, first.front().Sequence)
        << "the level bar is done before a detector bar moves";
    EXPECT_LT(first.back().Sequence, last.front().Sequence);
}

} // namespace
