// The win32 backend: every windowed control is a real window of one class, tied to its object
// through GWLP_USERDATA at WM_NCCREATE; drawing is GDI.
#include "Controls.h"

#include <windows.h>

struct TWindowBackend {}; // nothing beyond the HWND is needed on this backend

struct TBackendAccess {
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
            auto* created = static_cast<TWinControl*>(cs->lpCreateParams);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
            created->FHandle = hwnd; // messages arrive before CreateWindowEx returns
        }
        auto* self = reinterpret_cast<TWinControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (self == nullptr) return DefWindowProcA(hwnd, msg, wParam, lParam);
        TMessage m{msg, wParam, lParam, 0};
        self->WndProc(m);
        if (msg == WM_NCDESTROY) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            self->FHandle = nullptr;
        }
        return m.Result;
    }

    // The device context to draw on now: the paint request's, or the window's own for immediate
    // drawing (released by the caller when Owned). Null when the control is not on screen.
    static HDC DrawContext(TCanvas* canvas, bool& owned) {
        owned = false;
        if (canvas->FPaintContext != nullptr) return static_cast<HDC>(canvas->FPaintContext);
        if (!canvas->FControl->Showing()) return nullptr;
        owned = true;
        return GetDC(static_cast<HWND>(canvas->FControl->Handle()));
    }
};

namespace {
const char* const ControlClass = "DtmfBenchControl";

void RegisterControlClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &TBackendAccess::WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = ControlClass;
    RegisterClassA(&wc); // no class brush: WM_ERASEBKGND paints the parent's colour
    registered = true;
}

void Fill(HDC dc, const TRect& r, COLORREF rgb) {
    // GDI would fill a reversed rectangle the other way round; ours covers nothing.
    if (r.IsEmpty()) return;
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    SetDCBrushColor(dc, rgb);
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}
} // namespace

TColor ColorToRGB(TColor Color) {
    if ((Color >> 24) == 0xFF) return GetSysColor(int(Color & 0xFF));
    return Color & 0x00FFFFFFu;
}

void TWinControl::CreateHandle() {
    RegisterControlClass();
    HWND parent = nullptr;
    DWORD style = WS_CLIPCHILDREN;
    if (Parent() != nullptr) {
        parent = static_cast<HWND>(Parent()->Handle());
        style |= WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    } else {
        style |= WS_POPUP;
    }
    CreateWindowExA(0, ControlClass, "", style, Left(), Top(), Width(), Height(), parent, nullptr,
                    GetModuleHandleA(nullptr), this);
}

void TWinControl::DestroyHandle() {
    // Destroying a window destroys its children; each clears its own handle at WM_NCDESTROY.
    if (FHandle != nullptr) DestroyWindow(static_cast<HWND>(FHandle));
}

void TWinControl::BoundsChanged() {
    if (FHandle != nullptr) MoveWindow(static_cast<HWND>(FHandle), Left(), Top(), Width(), Height(), TRUE);
}

void TWinControl::Invalidate() {
    if (Showing()) InvalidateRect(static_cast<HWND>(Handle()), nullptr, TRUE);
}

void TWinControl::Update() {
    if (FHandle != nullptr) UpdateWindow(static_cast<HWND>(FHandle));
}

void TWinControl::Show() {
    if (Parent() != nullptr || FVisible) return;
    FVisible = true;
    ShowWindow(static_cast<HWND>(Handle()), SW_SHOWNOACTIVATE);
}

void TWinControl::WndProc(TMessage& Message) {
    HWND hwnd = static_cast<HWND>(FHandle);
    if (MouseMessage(Message)) {
        Message.Result = DefWindowProcA(hwnd, Message.Msg, Message.WParam, Message.LParam);
        return;
    }
    switch (Message.Msg) {
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(hwnd, &rc);
        Fill(reinterpret_cast<HDC>(Message.WParam), Rect(rc.left, rc.top, rc.right, rc.bottom),
             ColorToRGB(BackgroundColor()));
        Message.Result = 1;
        return;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        PaintWindow(dc);
        EndPaint(hwnd, &ps);
        Message.Result = 0;
        return;
    }
    default:
        Message.Result = DefWindowProcA(hwnd, Message.Msg, Message.WParam, Message.LParam);
    }
}

void TCanvas::BrushChanged() {} // the DC brush takes the colour at each fill

TCanvas::TDrawScope::TDrawScope(TCanvas* Canvas) : FCanvas(Canvas) {
    if (Canvas->FPaintContext != nullptr || !Canvas->FControl->Showing()) return;
    Canvas->FPaintContext = GetDC(static_cast<HWND>(Canvas->FControl->Handle()));
    FOwned = Canvas->FPaintContext != nullptr;
}

TCanvas::TDrawScope::~TDrawScope() {
    if (!FOwned) return;
    ReleaseDC(static_cast<HWND>(FCanvas->FControl->Handle()), static_cast<HDC>(FCanvas->FPaintContext));
    FCanvas->FPaintContext = nullptr;
}

void TCanvas::FillRect(const TRect& R) {
    bool owned;
    HDC dc = TBackendAccess::DrawContext(this, owned);
    if (dc == nullptr) return;
    Fill(dc, R, ColorToRGB(FBrush.Color()));
    if (owned) ReleaseDC(static_cast<HWND>(FControl->Handle()), dc);
}

void TCanvas::FrameRing(const TRect& R, TColor TopColor, TColor BottomColor) {
    if (R.IsEmpty()) return;
    bool owned;
    HDC dc = TBackendAccess::DrawContext(this, owned);
    if (dc == nullptr) return;
    const COLORREF top = ColorToRGB(TopColor), bottom = ColorToRGB(BottomColor);
    Fill(dc, Rect(R.Left, R.Top, R.Left + 1, R.Bottom - 1), top);
    Fill(dc, Rect(R.Left, R.Top, R.Right - 1, R.Top + 1), top);
    Fill(dc, Rect(R.Right - 1, R.Top, R.Right, R.Bottom), bottom);
    Fill(dc, Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom), bottom);
    if (owned) ReleaseDC(static_cast<HWND>(FControl->Handle()), dc);
}
