// The memory backend: every window is a registered queue target with a pixel surface of its own.
#include "MemoryWindows.h"
#include "Backend.h"
#include "Forms.h"
#include "MemoryQueue.h"
#include "WindowMessages.h"

#include <algorithm>
#include <cstddef>

// The per-window state behind a control: the queue target that hands every message to the
// control's WndProc, a row-major surface of SurfaceWidth by SurfaceHeight pixels, and the canvas
// log. The control holds it in FBackend; CreateHandle makes it and DestroyHandle unregisters and
// deletes it.
struct TWindowBackend final : TMemoryTarget {
    TWinControl* Owner;
    int32_t SurfaceWidth = 0;
    int32_t SurfaceHeight = 0;
    std::vector<uint32_t> Pixels;
    std::vector<TCanvasOp> Log;

    explicit TWindowBackend(TWinControl* control) : Owner(control) {}
    void Record(TCanvasOpKind kind, const TRect& rect, TColor color, TColor color2, std::string text = {},
                const TFont& font = {}) {
        // One counter shared by every window's log and pre-incremented, so the first operation of
        // the run gets 1 and no two operations share a number.
        static uint64_t sequence = 0;
        Log.push_back({kind, rect, color, color2, std::move(text), font, ++sequence});
    }
    void HandleMessage(TMessage& Message) override { Owner->WndProc(Message); }
    TWinControl* Control() override { return Owner; }

    // Negative sizes become 0, so a width of -5 and a height of 10 give an empty surface. Every
    // call resets all pixels to UnpaintedPixel, so earlier paint is lost.
    void Resize(int32_t width, int32_t height) {
        SurfaceWidth = std::max<int32_t>(width, 0);
        SurfaceHeight = std::max<int32_t>(height, 0);
        Pixels.assign(size_t(SurfaceWidth) * size_t(SurfaceHeight), UnpaintedPixel);
    }

    // Clips the rectangle to the surface first. On a 100 x 50 surface, (-10, 40, 20, 60) becomes
    // (0, 40, 20, 50): 10 rows of 20 pixels, each row starting at y * SurfaceWidth.
    void Fill(const TRect& rect, uint32_t rgb) {
        const int32_t left = std::max<int32_t>(rect.Left, 0), top = std::max<int32_t>(rect.Top, 0);
        const int32_t right = std::min(rect.Right, SurfaceWidth),
                      bottom = std::min(rect.Bottom, SurfaceHeight);
        // A rectangle wholly outside the surface covers nothing (and must not form a position past it).
        if (left >= right || top >= bottom) return;
        for (int32_t y = top; y < bottom; ++y)
            std::fill_n(Pixels.begin() + std::ptrdiff_t(y) * SurfaceWidth + left, right - left, rgb);
    }
};

namespace {
// The control's window state, its window made first.
TWindowBackend* Window(TWinControl* control) {
    control->Handle();
    return control->BackendState();
}
// The state of the canvas's window while it is on screen; null when nothing may be drawn.
TWindowBackend* DrawingWindow(TCanvas* canvas) {
    // The conditional calls Window only for a showing control, so asking to draw on a hidden
    // control does not make its window.
    return canvas->Control()->Showing() ? Window(canvas->Control()) : nullptr;
}
} // namespace

namespace {
// Windows 2000's classic scheme, indexed by system colour number.
const TColor SysColors[] = {
    RGBColor(212, 208, 200), RGBColor(58, 110, 165),  RGBColor(10, 36, 106),   RGBColor(128, 128, 128),
    RGBColor(212, 208, 200), RGBColor(255, 255, 255), RGBColor(0, 0, 0),       RGBColor(0, 0, 0),
    RGBColor(0, 0, 0),       RGBColor(255, 255, 255), RGBColor(212, 208, 200), RGBColor(212, 208, 200),
    RGBColor(128, 128, 128), RGBColor(10, 36, 106),   RGBColor(255, 255, 255), RGBColor(212, 208, 200),
    RGBColor(128, 128, 128), RGBColor(128, 128, 128), RGBColor(0, 0, 0),       RGBColor(212, 208, 200),
    RGBColor(255, 255, 255), RGBColor(64, 64, 64),    RGBColor(212, 208, 200), RGBColor(0, 0, 0),
    RGBColor(255, 255, 225),
};

// At most one capturing and one focused control in the program. DestroyHandle clears either one
// when that control's window goes.
TWinControl* CaptureControl = nullptr;
TWinControl* FocusControl = nullptr;

// A text's size in the memory backend's stand-in font: 6 pixels a character, one line of the font's
// height (at least 13 for the class library's default).
TSize MemoryTextExtent(const TFont& Font, const std::string& Text) {
    // A negative height is a character height and gains 2 for the line, so -11 gives 13; a
    // positive height is used as it is. "Hello" at -11 measures 30 x 13.
    const int32_t height = Font.Height < 0 ? -Font.Height + 2 : Font.Height;
    return TSize{int32_t(Text.size()) * 6, height};
}
} // namespace

TColor MemorySysColor(int Index) {
    const int count = int(sizeof(SysColors) / sizeof(SysColors[0]));
    // The count comes from the table itself (25 entries), so any index outside 0..24 yields
    // clBlack.
    return Index >= 0 && Index < count ? SysColors[Index] : clBlack; // as GetSysColor for unknown ones
}

TColor SysColorRGB(int Index) {
    return MemorySysColor(Index);
}

const std::vector<uint32_t>& MemoryPixels(TWinControl* Control) {
    return Window(Control)->Pixels;
}

uint32_t MemoryPixel(TWinControl* Control, int32_t X, int32_t Y) {
    TWindowBackend* w = Window(Control);
    // A point off the surface reads as UnpaintedPixel, the same value as a pixel never painted.
    if (X < 0 || Y < 0 || X >= w->SurfaceWidth || Y >= w->SurfaceHeight) return UnpaintedPixel;
    return w->Pixels[size_t(Y) * size_t(w->SurfaceWidth) + size_t(X)];
}

const std::vector<TCanvasOp>& MemoryCanvasLog(TWinControl* Control) {
    return Window(Control)->Log;
}

void ClearMemoryCanvasLog(TWinControl* Control) {
    Window(Control)->Log.clear();
}

// Adds Left and Top up the parent chain to turn client coordinates into screen ones. The queue
// subtracts the same sum for the window that finally gets the message. A control at (10, 20) in a
// form at (100, 50), clicked at (5, 5), gives the screen point (115, 75).
void MouseInput(TWinControl* Control, uint32_t Msg, int X, int Y, uintptr_t Keys) {
    int sx = X, sy = Y;
    for (TWinControl* w = Control; w != nullptr; w = w->Parent()) {
        sx += w->Left();
        sy += w->Top();
    }
    QueueMemoryMouseInput(Control->Handle(), Msg, Keys, sx, sy);
}

void ClickInput(TWinControl* Control, int X, int Y) {
    // The press carries the left-button key state; the release carries none.
    MouseInput(Control, Msg::LButtonDown, X, Y, Msg::KeyLeft);
    MouseInput(Control, Msg::LButtonUp, X, Y, 0);
}

void KeyInput(TWinControl* Control, uint32_t Msg, uintptr_t WParam) {
    QueueMemoryKeyInput(Control->Handle(), Msg, WParam);
}

void FocusedKeyInput(uint32_t Msg, uintptr_t WParam) {
    QueueMemoryKeyInput(nullptr, Msg, WParam);
}

void TypeInput(TWinControl* Control, const std::string& Text) {
    // The cast keeps bytes above 127 from sign-extending into huge WParam values. Each byte is one
    // WM_CHAR, so a multi-byte UTF-8 character arrives as several.
    for (char c : Text)
        KeyInput(Control, Msg::Char, static_cast<unsigned char>(c));
}

TWinControl* MouseCaptureControl() {
    return CaptureControl;
}

void SetMouseCapture(TWinControl* Control) {
    // Setting the current capturer again sends nothing. Only the old capturer is told, after
    // CaptureControl already names the new one.
    if (Control == CaptureControl) return;
    TWinControl* old = CaptureControl;
    CaptureControl = Control;
    // The window that loses the mouse is told at once, as the window system sends it.
    if (old != nullptr && old->HandleAllocated()) SendMemoryMessage(old->Handle(), Msg::CaptureChanged, 0, 0);
}

void ReleaseMouseCapture() {
    SetMouseCapture(nullptr);
}

TWinControl* FocusedControl() {
    return FocusControl;
}

void TWinControl::FocusWindow() {
    // FocusControl changes before WM_KILLFOCUS is sent, so the losing window's handler already
    // sees the new focus. If that handler moves the focus elsewhere, the check below skips the
    // WM_SETFOCUS.
    if (FocusControl == this || Handle() == nullptr) return;
    TWinControl* old = FocusControl;
    FocusControl = this;
    // As the window system sends them: the window that loses the focus first, then the one that gets it.
    if (old != nullptr && old->HandleAllocated()) SendMemoryMessage(old->Handle(), Msg::KillFocus, 0, 0);
    if (FocusControl == this) SendMemoryMessage(FHandle, Msg::SetFocus, 0, 0);
}

bool TWinControl::Focused() {
    return FocusControl == this;
}

void SetMemoryFocus(TWinControl* Control) {
    // A non-null control goes through its own SetFocus. Null clears the focus first and then tells
    // the old holder.
    if (Control != nullptr) return Control->SetFocus();
    TWinControl* old = FocusControl;
    FocusControl = nullptr;
    if (old != nullptr && old->HandleAllocated()) SendMemoryMessage(old->Handle(), Msg::KillFocus, 0, 0);
}

void ActivateMemoryWindow(TWindowHandle Wnd) {
    // The order is: the old form hears WA_INACTIVE, then the focus leaves every control, then Wnd
    // hears WA_ACTIVE. Nothing here gives Wnd the focus.
    if (TForm* form = ParentForm(FocusControl); form != nullptr && form->HandleAllocated())
        SendMemoryMessage(form->Handle(), Msg::Activate, Msg::WaInactive, 0);
    SetMemoryFocus(nullptr);
    if (Wnd != nullptr) SendMemoryMessage(Wnd, Msg::Activate, Msg::WaActive, 0);
}

void FocusMemoryWindow(TWindowHandle Wnd) {
    TMemoryTarget* target = FindMemoryTarget(Wnd);
    if (target == nullptr) return;
    // A control's window takes the normal focus path. A window with no control, such as a message
    // window or the application window, is sent WM_SETFOCUS directly after the focus is cleared.
    // An unknown handle does nothing.
    if (TWinControl* control = target->Control()) return SetMemoryFocus(control);
    SetMemoryFocus(nullptr);
    SendMemoryMessage(Wnd, Msg::SetFocus, 0, 0);
}

namespace {
bool FailNextWindow = false;
} // namespace

void FailNextMemoryWindow() {
    FailNextWindow = true;
}

void TWinControl::CreateHandle() {
    if (FailNextWindow) {
        // The flag is cleared before the throw, so only one creation fails. FBackend and FHandle
        // stay unset.
        FailNextWindow = false;
        throw EWindowError("cannot create the window of '" + Name() + "': refused on cue");
    }
    FBackend = new TWindowBackend(this);
    // The new surface has the control's current size and starts invalid, so a paint is pending
    // once the queue drains.
    FBackend->Resize(Width(), Height());
    FHandle = RegisterMemoryTarget(FBackend);
    InvalidateMemoryTarget(FHandle);
}

void TWinControl::DestroyHandle() {
    // Child windows go first, even when this control has no window of its own.
    for (TControl* child : FControls)
        if (auto* win = dynamic_cast<TWinControl*>(child)) win->DestroyHandle();
    if (FHandle == nullptr) return;
    // Capture and focus are dropped here without WM_CAPTURECHANGED or WM_KILLFOCUS.
    if (CaptureControl == this) CaptureControl = nullptr;
    if (FocusControl == this) FocusControl = nullptr;
    // Unregistering before the delete also removes the window's queued messages, input and pending
    // paint. Reversing the order would leave the registry pointing at a freed backend.
    UnregisterMemoryTarget(FHandle);
    delete FBackend;
    FBackend = nullptr;
    FHandle = nullptr;
}

void TWinControl::BoundsChanged() {
    AlignControls();
    if (FHandle == nullptr) return;
    // A resized window has new, unpainted pixels and wants a paint, as on screen.
    if (FBackend->SurfaceWidth == Width() && FBackend->SurfaceHeight == Height()) return;
    FBackend->Resize(Width(), Height());
    InvalidateMemoryTarget(FHandle);
}

void TWinControl::FontChanged() {
    Invalidate();
}

// Input is judged as it is queued and delivered, from Enabled(): the window has nothing to change.
void TWinControl::EnabledChanged() {}

void TWinControl::Invalidate() {
    if (Showing() && Handle() != nullptr) InvalidateMemoryTarget(Handle());
}

void TWinControl::Update() {
    // Paints at once only if a paint was pending. Validating first takes the window off the
    // queue's paint list, so it is not painted a second time.
    if (FHandle != nullptr && ValidateMemoryTarget(FHandle)) {
        TMessage paint{MemoryPaintMessage, 0, 0, 0};
        WndProc(paint);
    }
}

void TWinControl::Show() {
    // Only top-level windows that are not yet visible are shown. The stack walks the whole child
    // tree and invalidates each window.
    if (Parent() != nullptr || FVisible) return;
    FVisible = true;
    // Showing a window exposes it and every window inside it.
    std::vector<TWinControl*> pending{this};
    while (!pending.empty()) {
        TWinControl* win = pending.back();
        pending.pop_back();
        InvalidateMemoryTarget(win->Handle());
        for (TControl* child : win->FControls)
            if (auto* w = dynamic_cast<TWinControl*>(child)) pending.push_back(w);
    }
}

void TWinControl::Hide() {
    // A child's call does nothing. A top-level window only loses FVisible and gets no paint
    // request.
    if (Parent() != nullptr) return;
    FVisible = false;
}

void TWinControl::DefaultHandler(TMessage& Message) {
    Message.Result = 0;
}

void TWinControl::WndProc(TMessage& Message) {
    if (MouseMessage(this, Message)) return;
    // A paint that reaches a hidden window only gets Result 0, and the queue has already taken the
    // window off its paint list, so the window stays unpainted until it is invalidated again.
    if (Message.Msg != MemoryPaintMessage || !Showing()) return DefaultHandler(Message);
    TWindowBackend* w = Window(this);
    const TColor background = ColorToRGB(BackgroundColor());
    const TRect whole = Rect(0, 0, w->SurfaceWidth, w->SurfaceHeight);
    // The erase is logged and filled before PaintWindow, so the control's own drawing lands on top
    // of it.
    w->Record(TCanvasOpKind::Erase, whole, background, background);
    w->Fill(whole, background);
    PaintWindow(nullptr);
}

// Surfaces need no device context.
void TCanvas::ReleaseImmediateContexts() {}
void TCanvas::ReleaseContext() {}

void TCanvas::BrushChanged() {
    // Records the brush colour as written, before ColorToRGB.
    if (TWindowBackend* w = DrawingWindow(this))
        w->Record(TCanvasOpKind::BrushColor, TRect{}, FBrush.Color(), FBrush.Color());
}

bool TCanvas::BeginDrawing(TDrawKind Kind, const TRect& R, TColor Rgb, TColor Rgb2) {
    TWindowBackend* w = DrawingWindow(this);
    // Returns false for a hidden control, so nothing is logged.
    if (w == nullptr) return false;
    w->Record(Kind == TDrawKind::Fill ? TCanvasOpKind::FillRect : TCanvasOpKind::Frame, R, Rgb, Rgb2);
    return true;
}

void TCanvas::FillSolid(const TRect& R, TColor Rgb) {
    // DrawingWindow is used without a null check here, so this needs the canvas's control to be
    // showing.
    DrawingWindow(this)->Fill(R, Rgb);
}

void TCanvas::TextOutAt(int32_t X, int32_t Y, const std::string& Text) {
    TWindowBackend* w = DrawingWindow(this);
    if (w == nullptr) return;
    const TSize size = MemoryTextExtent(FFont, Text);
    // The logged rectangle is the text's measured extent from (X, Y). Only the record is kept; no
    // pixel changes.
    w->Record(TCanvasOpKind::Text, Rect(X, Y, X + size.cx, Y + size.cy), ColorToRGB(FFont.Color),
              ColorToRGB(FFont.Color), Text, FFont);
}

TSize TCanvas::TextExtent(const std::string& Text) {
    return MemoryTextExtent(FFont, Text);
}

void TCanvas::Draw(int32_t X, int32_t Y, const TBitmap& Bitmap) {
    TWindowBackend* w = DrawingWindow(this);
    if (w == nullptr) return;
    w->Record(TCanvasOpKind::Draw, Rect(X, Y, X + Bitmap.Width(), Y + Bitmap.Height()), 0, 0);
    // Writes one clipped single-pixel fill per bitmap pixel, so the parts of the bitmap outside
    // the surface are dropped.
    for (int32_t y = 0; y < Bitmap.Height(); ++y)
        for (int32_t x = 0; x < Bitmap.Width(); ++x)
            w->Fill(Rect(X + x, Y + y, X + x + 1, Y + y + 1), Bitmap.Pixel(x, y));
}
