// The bars in real windows under the window system: what GDI put on screen must equal the reference
// picture that the memory backend is held to, with the window system's own colours.
#include "Cmp_LedDisplay.h"
#include "Cmp_VaskLed.h"
#include "PngFile.h"
#include "ReferencePicture.h"
#include "ScreenSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <windows.h>

namespace {

// The window's background colour. Each reference picture is built with this same colour, so pixels
// that the bar leaves erased compare equal too.
constexpr TColor HostColor = RGBColor(10, 20, 30);

class BarsOnScreen : public ::testing::Test {
protected:
    TWinControl Window{nullptr};
    void SetUp() override {
        Window.SetBounds(0, 0, 420, 320);
        Window.SetColor(HostColor);
        Window.Show();
        // Settle runs before any test places a bar, so the window has been shown and painted
        // first.
        Settle();
    }
};

TEST_F(BarsOnScreen, SystemColoursAreTheWindowSystemsOwn) {
    // The same index goes to SystemColor and to GetSysColor, so each pair must agree. In Win32,
    // 16, 20 and 21 are COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT and COLOR_3DDKSHADOW.
    for (int index : {16, 20, 21})
        EXPECT_EQ(ColorToRGB(SystemColor(uint8_t(index))), GetSysColor(index)) << index;
    // A fixed colour is compared in the RGB macro's byte order, which checks ColorToRGB's layout
    // apart from the system colours.
    EXPECT_EQ(ColorToRGB(clOlive), RGB(128, 128, 0));
}

// Each case after a paint request (erase with the window's colour, frames, blocks), then after an
// immediate Position write outside WM_PAINT, straight through the window's DC.
template <typename TBar, typename TCase>
void ExpectPicturesEqualTheReference(TBar* Bar, const std::vector<TCase>& Cases) {
    for (const TCase& c : Cases) {
        ApplySettings(*Bar, c.Settings);
        // Repaint followed by Settle gives the picture that the paint path drew, including the
        // erase with HostColor.
        Bar->Repaint();
        Settle();
        const int32_t w = c.Settings.Width, h = c.Settings.Height;
        // FirstDifference returns an empty string when the w by h pixels match. Otherwise its text
        // appears in the failure message.
        EXPECT_EQ(FirstDifference(ScreenPixels(static_cast<HWND>(Bar->Handle()), w, h),
                                  ExpectedPicture(c.Settings, HostColor), w),
                  "")
            << c.Name << " after a paint request";

        auto moved = c.Settings;
        // Moves the bar to the other end so the picture must change: position 0 goes to Max, and
        // any other position, such as 37, goes to 0.
        moved.Position = c.Settings.Position == 0 ? c.Settings.Max : 0;
        Bar->SetPosition(moved.Position);
        // An empty update region means SetPosition drew at once instead of invalidating. The
        // pixels below are therefore read without calling Settle.
        EXPECT_FALSE(GetUpdateRect(static_cast<HWND>(Bar->Handle()), nullptr, FALSE)) << c.Name;
        EXPECT_EQ(FirstDifference(ScreenPixels(static_cast<HWND>(Bar->Handle()), w, h),
                                  ExpectedPicture(moved, HostColor), w),
                  "")
            << c.Name << " after a position write";
    }
}

TEST_F(BarsOnScreen, LevelBarPicturesEqualTheReference) {
    TLedDisplay* led = new TLedDisplay(&Window);
    led->SetParent(&Window);
    ExpectPicturesEqualTheReference(led, LedPictureCases());
}

TEST_F(BarsOnScreen, ThinBarPicturesEqualTheReference) {
    TVaskLed* vask = new TVaskLed(&Window);
    vask->SetParent(&Window);
    ExpectPicturesEqualTheReference(vask, VaskPictureCases());
}

// Several bars side by side on one window, painted by the window system when it is shown; the
// picture of the whole window is kept when DTMF_CONTROLS_PICTURES names a folder.
TEST(BarsOnAWindow, EachBarShowsItsOwnPictureOnTheSharedWindow) {
    TWinControl window(nullptr);
    window.SetBounds(0, 0, 360, 230);
    window.SetColor(clBlack);
    struct TPlacedLed {
        int32_t Left, Top;
        TLedSettings Settings;
    };
    struct TPlacedVask {
        int32_t Left, Top;
        TVaskSettings Settings;
    };
    TLedSettings horizontal = DefaultLed(7);
    horizontal.Width = 200;
    horizontal.Height = 30;
    horizontal.Orientation = loHorizontal;
    const TPlacedLed leds[] = {{10, 10, MainWindowLed(0)},     {10, 22, MainWindowLed(656)},
                               {10, 34, MainWindowLed(16384)}, {10, 46, MainWindowLed(32767)},
                               {10, 64, horizontal},           {220, 10, DefaultLed(0)},
                               {255, 10, DefaultLed(5)},       {290, 10, DefaultLed(10)}};
    const TPlacedVask vasks[] = {{10, 110, MainWindowVask(0)},     {18, 110, MainWindowVask(800)},
                                 {26, 110, MainWindowVask(10000)}, {34, 110, MainWindowVask(19999)},
                                 {42, 110, MainWindowVask(20000)}, {60, 110, DefaultVask(10)},
                                 {100, 110, DefaultVask(33)}};
    // Each bar is paired with its reference picture, built on clBlack to match the window's
    // colour.
    std::vector<std::pair<TWinControl*, std::vector<uint32_t>>> expected;
    for (const auto& p : leds) {
        auto* led = new TLedDisplay(&window);
        led->SetParent(&window);
        // The place comes from the table, while the size is taken from the settings, so the
        // picture's width and height equal the control's.
        led->SetBounds(p.Left, p.Top, p.Settings.Width, p.Settings.Height);
        ApplySettings(*led, p.Settings);
        expected.emplace_back(led, ExpectedPicture(p.Settings, clBlack));
    }
    for (const auto& p : vasks) {
        auto* vask = new TVaskLed(&window);
        vask->SetParent(&window);
        vask->SetBounds(p.Left, p.Top, p.Settings.Width, p.Settings.Height);
        ApplySettings(*vask, p.Settings);
        expected.emplace_back(vask, ExpectedPicture(p.Settings, clBlack));
    }
    // Shown only after every bar is placed, so the window system paints them all in its first
    // paint.
    window.Show();
    Settle();

    for (auto& [control, picture] : expected)
        EXPECT_EQ(FirstDifference(
                      ScreenPixels(static_cast<HWND>(control->Handle()), control->Width(), control->Height()),
                      picture, control->Width()),
                  "")
            << "bar at " << control->Left() << "," << control->Top();

    const std::vector<uint32_t> whole =
        ScreenPixels(static_cast<HWND>(window.Handle()), window.Width(), window.Height());
    // Pixel (5, 5) is row 5, column 5 of the row-major buffer. Every bar starts at 10 or more on
    // both axes, so this pixel can only be the background.
    EXPECT_EQ(whole[size_t(5 * window.Width() + 5)], clBlack) << "the window's own background";
    if (const char* folder = std::getenv("DTMF_CONTROLS_PICTURES")) {
        // Three times the size, so that single pixels can be seen.
        const int32_t k = 3, w = window.Width(), h = window.Height();
        // For the 360 by 230 window this holds 1080 by 690 pixels.
        std::vector<uint32_t> big(size_t(w * k) * size_t(h * k));
        for (int32_t y = 0; y < h * k; ++y)
            for (int32_t x = 0; x < w * k; ++x)
                big[size_t(y) * size_t(w * k) + size_t(x)] = whole[size_t(y / k) * size_t(w) + size_t(x / k)];
        // Both the true-size and the enlarged picture are written to the named folder.
        EXPECT_TRUE(WritePng(std::string(folder) + "/bars-on-screen.png", w, h, whole));
        EXPECT_TRUE(WritePng(std::string(folder) + "/bars-on-screen-x3.png", w * k, h * k, big));
    }
}

} // namespace
