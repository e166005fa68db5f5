// The memory backend: every window is a registered queue target with a pixel surface of its own.
#include "MemoryQueue.h"
#include "MemoryWindows.h"

#include <algorithm>
#include <cstddef>

// A queue target per window: messages that reach it go straight to the control's WndProc. Pixels
// is row-major, SurfaceWidth × SurfaceHeight, and Log records each canvas operation with the
// colours it used.
struct TWindowBackend final : TMemoryTarget {
    TWinControl* Control;
    int32_t SurfaceWidth = 0;
    int32_t SurfaceHeight = 0;
    std::vector<uint32_t> Pixels;
    std::vector<TCanvasOp> Log;

    explicit TWindowBackend(TWinControl* control) : Control(control) {}
    void HandleMessage(TMessage& Message) override { Control->WndProc(Message); }

    // Negative sizes become 0, and every pixel is reset to UnpaintedPixel, so a resize drops what
    // was painted; 65 × 17 gives 1105 pixels.
    void Resize(int32_t width, int32_t height) {
        SurfaceWidth = std::max<int32_t>(width, 0);
        SurfaceHeight = std::max<int32_t>(height, 0);
        Pixels.assign(size_t(SurfaceWidth) * size_t(SurfaceHeight), UnpaintedPixel);
    }

    // Clips to the surface first. On a 10 × 10 surface, (-5, 2, 20, 4) becomes columns 0–9 of rows
    // 2 and 3.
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

// Window calls Handle() before reading FBackend, which is set only by CreateHandle and is null
// again after DestroyHandle.
struct TBackendAccess {
    static TWindowBackend* Window(TWinControl* control) {
        control->Handle();
        return control->FBackend;
    }
    // Null for a control that is not showing, so its canvas calls neither log nor draw.
    static TWindowBackend* DrawingWindow(TCanvas* canvas) {
        return canvas->FControl->Showing() ? Window(canvas->FControl) : nullptr;
    }
};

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
} // namespace

// The table has 25 entries; any index outside it yields clBlack.
TColor MemorySysColor(int Index) {
    const int count = int(sizeof(SysColors) / sizeof(SysColors[0]));
    return Index >= 0 && Index < count ? SysColors[Index] : clBlack; // as GetSysColor for unknown ones
}

// A top byte of 0xFF marks a system colour whose low byte is the table index: 0xFF000005 gives
// index 5, white. Any other colour keeps only its low 24 bits.
TColor ColorToRGB(TColor Color) {
    if ((Color >> 24) == 0xFF) return MemorySysColor(int(Color & 0xFF));
    return Color & 0x00FFFFFFu;
}

const std::vector<uint32_t>& MemoryPixels(TWinControl* Control) {
    return TBackendAccess::Window(Control)->Pixels;
}

// Outside the surface the answer is UnpaintedPixel, not a read past Pixels.
uint32_t MemoryPixel(TWinControl* Control, int32_t X, int32_t Y) {
    TWindowBackend* w = TBackendAccess::Window(Control);
    if (X < 0 || Y < 0 || X >= w->SurfaceWidth || Y >= w->SurfaceHeight) return UnpaintedPixel;
    return w->Pixels[size_t(Y) * size_t(w->SurfaceWidth) + size_t(X)];
}

const std::vector<TCanvasOp>& MemoryCanvasLog(TWinControl* Control) {
    return TBackendAccess::Window(Control)->Log;
}

void ClearMemoryCanvasLog(TWinControl* Control) {
    TBackendAccess::Window(Control)->Log.clear();
}

// The surface is sized to the current bounds and invalidated at once, so the first paint comes
// through the queue.
void TWinControl::CreateHandle() {
    FBackend = new TWindowBackend(this);
    FBackend->Resize(Width(), Height());
    FHandle = RegisterMemoryTarget(FBackend);
    InvalidateMemoryTarget(FHandle);
}

// Children are released first, even when this control has no handle. The target is unregistered
// before the backend is deleted, so the queue never holds a freed target.
void TWinControl::DestroyHandle() {
    for (TControl* child : FControls)
        if (auto* win = dynamic_cast<TWinControl*>(child)) win->DestroyHandle();
    if (FHandle == nullptr) return;
    UnregisterMemoryTarget(FHandle);
    delete FBackend;
    FBackend = nullptr;
    FHandle = nullptr;
}

// Before the handle exists there is nothing to resize; CreateHandle sizes the surface later.
void TWinControl::BoundsChanged() {
    if (FHandle == nullptr) return;
    // A resized window has new, unpainted pixels and wants a paint, as on screen.
    FBackend->Resize(Width(), Height());
    InvalidateMemoryTarget(FHandle);
}

void TWinControl::Invalidate() {
    if (Showing()) InvalidateMemoryTarget(Handle());
}

// Paints at once, bypassing the queue, and only when ValidateMemoryTarget returns true for the
// handle.
void TWinControl::Update() {
    if (FHandle != nullptr && ValidateMemoryTarget(FHandle)) {
        TMessage paint{MemoryPaintMessage, 0, 0, 0};
        WndProc(paint);
    }
}

// Acts only for a parentless control not yet visible. The walk uses an explicit stack,
// invalidating each windowed descendant at any depth.
void TWinControl::Show() {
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

// Mouse messages are taken first. A paint erases the whole surface to the background, logs that
// erase, then lets PaintWindow draw on top.
void TWinControl::WndProc(TMessage& Message) {
    if (MouseMessage(Message)) return;
    if (Message.Msg != MemoryPaintMessage || !Showing()) return;
    TWindowBackend* w = TBackendAccess::Window(this);
    const TColor background = ColorToRGB(BackgroundColor());
    const TRect whole = Rect(0, 0, w->SurfaceWidth, w->SurfaceHeight);
    w->Log.push_back({TCanvasOpKind::Erase, whole, background, background});
    w->Fill(whole, background);
    PaintWindow(nullptr);
}

// Surfaces need no device context.
TCanvas::TDrawScope::TDrawScope(TCanvas* Canvas) : FCanvas(Canvas) {}
TCanvas::TDrawScope::~TDrawScope() = default;

// The brush colour is logged as given, not converted by ColorToRGB as FillRect's is.
void TCanvas::BrushChanged() {
    if (TWindowBackend* w = TBackendAccess::DrawingWindow(this))
        w->Log.push_back({TCanvasOpKind::BrushColor, TRect{}, FBrush.Color(), FBrush.Color()});
}

// An empty rectangle is still logged but fills nothing.
void TCanvas::FillRect(const TRect& R) {
    TWindowBackend* w = TBackendAccess::DrawingWindow(this);
    if (w == nullptr) return;
    const TColor rgb = ColorToRGB(FBrush.Color());
    w->Log.push_back({TCanvasOpKind::FillRect, R, rgb, rgb});
    if (!R.IsEmpty()) w->Fill(R, rgb);
}

// A one-pixel ring. For (0, 0, 4, 3): the top colour covers x = 0 at y 0–1 and y = 0 at x 0–2; the
// bottom colour covers x = 3 at y 0–2 and y = 2 at x 0–3.
void TCanvas::FrameRing(const TRect& R, TColor TopColor, TColor BottomColor) {
    TWindowBackend* w = TBackendAccess::DrawingWindow(this);
    if (w == nullptr) return;
    const TColor top = ColorToRGB(TopColor), bottom = ColorToRGB(BottomColor);
    w->Log.push_back({TCanvasOpKind::Frame, R, top, bottom});
    if (R.IsEmpty()) return;
    w->Fill(Rect(R.Left, R.Top, R.Left + 1, R.Bottom - 1), top);
    w->Fill(Rect(R.Left, R.Top, R.Right - 1, R.Top + 1), top);
    w->Fill(Rect(R.Right - 1, R.Top, R.Right, R.Bottom), bottom);
    w->Fill(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom), bottom);
}
