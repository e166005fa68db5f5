// A form built from a layout, read back through the window system: frame, place, children, fonts,
// the speed button under real mouse input, close requests, and windows that go while in use.
#include "CreateParams.h"
#include "FormOnScreen.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A control whose window is of a system class that nobody registered, so the window system refuses it.
class TRefusedControl : public TWinControl {
public:
    using TWinControl::TWinControl;

protected:
    void CreateParams(TCreateParams& Params) override {
        TWinControl::CreateParams(Params);
        Params.ClassName = "DtmfBenchNoSuchClass";
        Params.Subclassed = true; // a system class: the library does not register it
    }
};

std::string WindowText(HWND Wnd) {
    char text[256] = {};
    GetWindowTextA(Wnd, text, sizeof(text));
    return text;
}

TEST_F(FormOnScreen, IsADialogFrameOfItsClientSizeCentredOnTheScreenAndOwnedByTheTitleWindow) {
    HWND form = Wnd(Form);
    EXPECT_EQ(WindowText(form), " The 'test' bench");
    RECT client{}, outer{};
    GetClientRect(form, &client);
    GetWindowRect(form, &outer);
    EXPECT_EQ(client.right, 320);
    EXPECT_EQ(client.bottom, 200);
    const LONG style = GetWindowLongA(form, GWL_STYLE), exStyle = GetWindowLongA(form, GWL_EXSTYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(exStyle & WS_EX_DLGMODALFRAME, WS_EX_DLGMODALFRAME);
    // The stored position (10, 20) is kept but unused: the form is centred.
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2);

    HWND title = static_cast<HWND>(App.Handle());
    EXPECT_EQ(GetWindow(form, GW_OWNER), title);
    EXPECT_EQ(WindowText(title), "Bench title");
    EXPECT_FALSE(IsWindowVisible(title));
}

TEST_F(FormOnScreen, EachChildWindowSitsWhereTheLayoutPutsIt) {
    const struct {
        const char* Name;
        TWinControl* Control;
        TWinControl* Parent;
        RECT Want; // left, top, right, bottom in the parent's client area
    } cases[] = {
        {"label", Form->Label1, Form, {8, 8, 68, 24}},
        {"picture at its natural size", Form->Image1, Form, {100, 8, 103, 10}},
        {"bottom panel across the client width", Form->Panel1, Form, {0, 159, 320, 200}},
        {"speed button", Form->SpeedButton1, Form->Panel1, {8, 8, 83, 33}},
        {"combo box field", Form->ComboBox1, Form->Panel1, {100, 10, 245, 31}},
    };
    for (const auto& c : cases) {
        HWND wnd = Wnd(c.Control);
        EXPECT_EQ(GetParent(wnd), Wnd(c.Parent)) << c.Name;
        RECT r{};
        GetWindowRect(wnd, &r);
        MapWindowPoints(HWND_DESKTOP, GetParent(wnd), reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(std::vector<LONG>({r.left, r.top, r.right, r.bottom}),
                  std::vector<LONG>({c.Want.left, c.Want.top, c.Want.right, c.Want.bottom}))
            << c.Name;
    }
}

TEST_F(FormOnScreen, ThePictureShowsItsOwnColours) {
    const std::vector<uint32_t> want{RGBColor(255, 0, 0),     RGBColor(0, 255, 0), RGBColor(0, 0, 255),
                                     RGBColor(255, 255, 255), RGBColor(0, 0, 0),   RGBColor(10, 20, 30)};
    EXPECT_EQ(ScreenPixels(Wnd(Form->Image1), 3, 2), want);
}

// The pixels of exactly the ink colour, cut to the box around them: the shape of the text.
struct TInk {
    int32_t Width = 0, Height = 0;
    std::vector<bool> Bits;
    bool operator==(const TInk& Other) const {
        return Width == Other.Width && Height == Other.Height && Bits == Other.Bits;
    }
};

TInk InkOf(const std::vector<uint32_t>& Pixels, int32_t Width, uint32_t Ink) {
    const int32_t height = Width > 0 ? int32_t(Pixels.size()) / Width : 0;
    int32_t left = Width, top = height, right = -1, bottom = -1;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < Width; ++x)
            if (Pixels[size_t(y * Width + x)] == Ink) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    TInk ink;
    if (right < 0) return ink;
    ink.Width = right - left + 1;
    ink.Height = bottom - top + 1;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = left; x <= right; ++x)
            ink.Bits.push_back(Pixels[size_t(y * Width + x)] == Ink);
    return ink;
}

// The text as GDI draws it in that font, apart from the class library.
TInk ReferenceInk(const std::string& Text, const char* Face, int Height, BYTE Charset, uint32_t Ink) {
    const int32_t w = 120, h = 40;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HFONT font = CreateFontA(Height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, Charset, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Face);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Ink);
    TextOutA(dc, 4, 4, Text.data(), int(Text.size()));
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixels.push_back(GetPixel(dc, x, y)); // a COLORREF has red in the lowest byte, as ours
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return InkOf(pixels, w, Ink);
}

TEST_F(FormOnScreen, EachControlShowsItsFont) {
    // The system combo box is given the form's font.
    LOGFONTA font{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(Wnd(Form->ComboBox1), WM_GETFONT, 0, 0)), sizeof(font),
               &font);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);

    // The controls the class library draws show the text in their font's face, height and colour.
    const struct {
        const char* Name;
        TWinControl* Control;
        std::string Text;
        int Height;
        BYTE Charset;
        uint32_t Ink;
    } cases[] = {
        {"label, its own font", Form->Label1, "Goertzel", -13, RUSSIAN_CHARSET, clMaroon},
        {"speed button, the form's font", Form->SpeedButton1, "Start", -11, DEFAULT_CHARSET,
         ColorToRGB(clBtnText)},
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> shown =
            ScreenPixels(Wnd(c.Control), c.Control->Width(), c.Control->Height());
        const TInk ink = InkOf(shown, c.Control->Width(), c.Ink);
        EXPECT_GT(ink.Width, 0) << c.Name;
        EXPECT_TRUE(ink == ReferenceInk(c.Text, "MS Sans Serif", c.Height, c.Charset, c.Ink)) << c.Name;
    }
    // The label's background is its own colour, not the form's.
    EXPECT_EQ(ScreenPixels(Wnd(Form->Label1), 60, 16).back(), clYellow);
}

TEST_F(FormOnScreen, TheSpeedButtonTogglesOnRealClicksOnly) {
    std::vector<bool> clicks; // Down as each click handler saw it
    Form->ButtonClick = [&] { clicks.push_back(Form->SpeedButton1->Down()); };
    HWND button = Wnd(Form->SpeedButton1);
    const struct {
        const char* Name;
        POINT Press, Release; // in the button's client coordinates
        std::vector<bool> Clicks;
        bool Down;
    } cases[] = {
        {"a click puts it down before the handler runs", {37, 12}, {37, 12}, {true}, true},
        {"a second click raises it", {37, 12}, {30, 5}, {false}, false},
        {"a press dragged off it is no click", {37, 12}, {37, -40}, {}, false},
        {"a press elsewhere released on it is no click", {37, -40}, {37, 12}, {}, false},
    };
    for (const auto& c : cases) {
        clicks.clear();
        ASSERT_TRUE(MouseTo(button, c.Press.x, c.Press.y)) << c.Name;
        LeftButton(true);
        ASSERT_TRUE(MouseTo(button, c.Release.x, c.Release.y)) << c.Name;
        LeftButton(false);
        EXPECT_EQ(clicks, c.Clicks) << c.Name;
        EXPECT_EQ(Form->SpeedButton1->Down(), c.Down) << c.Name;
        EXPECT_EQ(Form->SpeedButton1->Pressed(), c.Down) << c.Name << ": the look shows the state";
        EXPECT_EQ(GetCapture(), nullptr) << c.Name;
    }
}

TEST_F(FormOnScreen, ACloseRequestClosesOnlyWhenTheFormAllows) {
    int asked = 0;
    bool allow = false;
    Form->CloseQuery = [&](bool& CanClose) {
        ++asked;
        CanClose = allow;
    };
    HWND form = Wnd(Form);
    const struct {
        const char* Name;
        UINT Msg;
        WPARAM WParam;
        bool Allow;
    } cases[] = {
        {"WM_CLOSE refused", WM_CLOSE, 0, false},
        {"WM_CLOSE allowed", WM_CLOSE, 0, true},
        {"the close button refused", WM_SYSCOMMAND, SC_CLOSE, false},
        {"the close button allowed", WM_SYSCOMMAND, SC_CLOSE, true},
    };
    for (const auto& c : cases) {
        if (Form->Closed()) Form->ShowForm();
        Settle();
        asked = 0;
        allow = c.Allow;
        SendMessageA(form, c.Msg, c.WParam, 0);
        Settle();
        EXPECT_EQ(asked, 1) << c.Name;
        EXPECT_EQ(Form->Closed(), c.Allow) << c.Name;
        EXPECT_EQ(IsWindowVisible(form) != FALSE, !c.Allow) << c.Name;
        // Closing hides the form; the window and the object live on.
        EXPECT_TRUE(IsWindow(form)) << c.Name;
        EXPECT_EQ(Wnd(Form), form) << c.Name;
    }
}

// If the loop never ended, this ends it, and the form is found not closed.
void CALLBACK EndTheLoop(HWND, UINT, UINT_PTR, DWORD) {
    PostQuitMessage(7);
}

TEST_F(FormOnScreen, RunEndsOnceTheMainFormHasClosed) {
    const UINT_PTR watchdog = SetTimer(nullptr, 0, 5000, EndTheLoop);
    PostMessageA(Wnd(Form), WM_CLOSE, 0, 0);
    EXPECT_EQ(App.Run(), 0);
    KillTimer(nullptr, watchdog);
    EXPECT_TRUE(Form->Closed());
    EXPECT_TRUE(App.Terminated());
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the loop took its quit";
}

TEST_F(FormOnScreen, AWindowTheSystemDestroyedIsNotMadeAgain) {
    ASSERT_EQ(ThreadWindowsOfClass("DtmfBenchForm").size(), 1u);
    DestroyWindow(Wnd(Form));
    EXPECT_FALSE(Form->HandleAllocated());
    // Writes that would show on screen, then a round of messages: nothing may bring a window back.
    Form->SetCaption("Again");
    Form->SetClientWidth(330);
    Form->SetColor(clWhite);
    Form->Label1->SetCaption("Goertzel 2");
    Form->ComboBox1->Items()->Add("delta");
    Form->SpeedButton1->SetDown(true);
    Settle();
    EXPECT_EQ(Form->Handle(), nullptr);
    EXPECT_EQ(Form->Label1->Handle(), nullptr);
    EXPECT_EQ(Form->ComboBox1->Handle(), nullptr);
    EXPECT_TRUE(ThreadWindowsOfClass("DtmfBenchForm").empty());
}

TEST_F(FormOnScreen, AWindowTheSystemRefusesIsAnErrorNamingTheControlAndTheCode) {
    TRefusedControl control(nullptr);
    control.SetName("Refused");
    try {
        control.Handle();
        ADD_FAILURE() << "no error";
    } catch (const EWindowError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("'Refused'"), std::string::npos) << text;
        // The system's own code for a missing class: Windows documents 1407, Wine 8 reports 1411.
        const size_t at = text.rfind("error ");
        ASSERT_NE(at, std::string::npos) << text;
        const unsigned long code = std::strtoul(text.c_str() + at + 6, nullptr, 10);
        EXPECT_TRUE(code == ERROR_CANNOT_FIND_WND_CLASS || code == ERROR_CLASS_DOES_NOT_EXIST) << text;
    }
    EXPECT_FALSE(control.HandleAllocated());
}

TEST_F(FormOnScreen, AClickHandlerMayFreeItsOwnButton) {
    HWND button = Wnd(Form->SpeedButton1);
    Form->ButtonClick = [&] {
        delete Form->SpeedButton1;
        Form->SpeedButton1 = nullptr;
    };
    ASSERT_TRUE(MouseTo(button, 10, 10));
    LeftButton(true);
    LeftButton(false);
    EXPECT_EQ(Form->SpeedButton1, nullptr);
    EXPECT_FALSE(IsWindow(button));
    // The form goes on: a press and release where the button was, and a posted message.
    LeftButton(true);
    LeftButton(false);
    PostMessageA(Wnd(Form), 0x8001, 0, 0);
    Settle();
    EXPECT_EQ(Form->AppMessages, std::vector<uint32_t>{0x8001});
}

} // namespace
