// The win32 backend: every windowed control is a real window, tied to its object through
// GWLP_USERDATA (at WM_NCCREATE for the library's own classes, right after creation for a subclassed
// system control); drawing is GDI.
#include "Win32Backend.h"
#include "Forms.h"
#include "WindowMessages.h"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// The message numbers the shared code names must be the window system's own.
static_assert(Msg::Destroy == WM_DESTROY && Msg::SetFocus == WM_SETFOCUS && Msg::KillFocus == WM_KILLFOCUS &&
              Msg::Enable == WM_ENABLE && Msg::SetText == WM_SETTEXT && Msg::Paint == WM_PAINT &&
              Msg::Close == WM_CLOSE && Msg::Quit == WM_QUIT && Msg::EraseBkgnd == WM_ERASEBKGND &&
              Msg::CancelMode == WM_CANCELMODE && Msg::SetFont == WM_SETFONT &&
              Msg::NcCreate == WM_NCCREATE && Msg::NcDestroy == WM_NCDESTROY);
static_assert(Msg::KeyDown == WM_KEYDOWN && Msg::KeyUp == WM_KEYUP && Msg::Char == WM_CHAR &&
              Msg::SysKeyDown == WM_SYSKEYDOWN && Msg::Command == WM_COMMAND &&
              Msg::SysCommand == WM_SYSCOMMAND && Msg::CtlColorEdit == WM_CTLCOLOREDIT &&
              Msg::CtlColorListBox == WM_CTLCOLORLISTBOX && Msg::CtlColorStatic == WM_CTLCOLORSTATIC);
static_assert(Msg::MouseMove == WM_MOUSEMOVE && Msg::LButtonDown == WM_LBUTTONDOWN &&
              Msg::LButtonUp == WM_LBUTTONUP && Msg::LButtonDblClk == WM_LBUTTONDBLCLK &&
              Msg::RButtonDown == WM_RBUTTONDOWN && Msg::RButtonUp == WM_RBUTTONUP &&
              Msg::RButtonDblClk == WM_RBUTTONDBLCLK && Msg::MButtonDown == WM_MBUTTONDOWN &&
              Msg::MButtonUp == WM_MBUTTONUP && Msg::MButtonDblClk == WM_MBUTTONDBLCLK &&
              Msg::CaptureChanged == WM_CAPTURECHANGED && Msg::User == WM_USER);
static_assert(Msg::KeyLeft == MK_LBUTTON && Msg::KeyRight == MK_RBUTTON && Msg::KeyShift == MK_SHIFT &&
              Msg::KeyControl == MK_CONTROL && Msg::KeyMiddle == MK_MBUTTON);
static_assert(Msg::VkBack == VK_BACK && Msg::VkReturn == VK_RETURN && Msg::VkShift == VK_SHIFT &&
              Msg::VkEscape == VK_ESCAPE && Msg::VkUp == VK_UP && Msg::VkDown == VK_DOWN &&
              Msg::VkF4 == VK_F4);
static_assert(Msg::Activate == WM_ACTIVATE && Msg::WaInactive == WA_INACTIVE && Msg::WaActive == WA_ACTIVE);

namespace {
const char* const ControlClass = "DtmfBenchControl";

// Message handlers running, nested (window procedures of ours, message windows included).
int MessageDepth = 0;

// The canvases that hold a window's device context for immediate drawing, with that window.
struct THeldContext {
    TCanvas* Canvas;
    HWND Wnd;
};
// Never freed: controls may still go during the program's static destruction.
std::vector<THeldContext>& HeldContexts = *new std::vector<THeldContext>;

// A canvas's GDI font, kept while the canvas font stays the same.
struct TCanvasFont {
    TFont Font;
    HFONT Handle;
};
std::unordered_map<const TCanvas*, TCanvasFont>& CanvasFonts =
    *new std::unordered_map<const TCanvas*, TCanvasFont>;

void Fill(HDC dc, const TRect& r, COLORREF rgb) {
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    SetDCBrushColor(dc, rgb);
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// A memory DC for measuring text when no window DC is at hand; the metrics are the same.
HDC MeasuringContext() {
    static HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}
} // namespace

namespace {
HWND Wnd(TWinControl* Control) {
    return Control->HandleAllocated() ? static_cast<HWND>(Control->Handle()) : nullptr;
}

void ReleaseContextsOf(HWND hwnd) {
    for (auto it = HeldContexts.begin(); it != HeldContexts.end();) {
        if (it->Wnd != hwnd) {
            ++it;
            continue;
        }
        ReleaseDC(hwnd, static_cast<HDC>(it->Canvas->HeldContext()));
        it->Canvas->SetHeldContext(nullptr);
        it = HeldContexts.erase(it);
    }
}

void WindowGone(TWinControl* self, HWND hwnd) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    if (Wnd(self) != hwnd) return;
    TWindowBackend* state = self->BackendState();
    // Destroyed by the window system on its own: it must not come back behind the program's back.
    const bool bySystem = state == nullptr || !state->DestroyedByUs;
    if (state != nullptr && state->Font != nullptr) DeleteObject(state->Font);
    delete state;
    self->WindowDestroyed(bySystem);
}

LRESULT CALLBACK ControlWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* created = static_cast<TWinControl*>(cs->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
        created->WindowCreated(hwnd); // messages arrive before CreateWindowEx returns
    }
    auto* self = reinterpret_cast<TWinControl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (msg == WM_NCDESTROY) ReleaseContextsOf(hwnd);
    EnterMessage();
    TMessage m{msg, wParam, lParam, 0};
    // The handler may free the object (a click handler that frees its button): then nothing of it may
    // be touched afterwards.
    const bool destroyed = !self->DeliverMessage(m);
    if (!destroyed && msg == WM_NCDESTROY) WindowGone(self, hwnd);
    LeaveMessage();
    return m.Result;
}

// The device context to draw on now: the paint request's, else the window's own, taken on first use
// and held until the outermost message ends. Null when the control is not on screen.
HDC DrawContext(TCanvas* canvas) {
    if (canvas->PaintContext() != nullptr) return static_cast<HDC>(canvas->PaintContext());
    if (canvas->HeldContext() != nullptr) return static_cast<HDC>(canvas->HeldContext());
    if (!canvas->Control()->Showing()) return nullptr;
    HWND hwnd = static_cast<HWND>(canvas->Control()->Handle());
    if (hwnd == nullptr) return nullptr;
    HDC dc = GetDC(hwnd);
    if (dc == nullptr) return nullptr;
    canvas->SetHeldContext(dc);
    HeldContexts.push_back({canvas, hwnd});
    return dc;
}

HFONT CanvasFont(TCanvas* canvas) {
    const TFont& want = canvas->Font();
    auto it = CanvasFonts.find(canvas);
    if (it != CanvasFonts.end() && it->second.Font == want) return it->second.Handle;
    if (it != CanvasFonts.end()) {
        DeleteObject(it->second.Handle);
        CanvasFonts.erase(it);
    }
    HFONT font = CreateFontOf(want);
    CanvasFonts.emplace(canvas, TCanvasFont{want, font});
    return font;
}
} // namespace

HFONT CreateFontOf(const TFont& Font) {
    return CreateFontA(Font.Height, 0, 0, 0, (Font.Style & fsBold) ? FW_BOLD : FW_NORMAL,
                       (Font.Style & fsItalic) ? TRUE : FALSE, (Font.Style & fsUnderline) ? TRUE : FALSE,
                       (Font.Style & fsStrikeOut) ? TRUE : FALSE, Font.Charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, Font.Name.c_str());
}

TWinControl* ControlOfWindow(HWND Wnd) {
    // Only windows whose procedure is ours carry an object in GWLP_USERDATA.
    if (Wnd == nullptr ||
        GetWindowLongPtrA(Wnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&ControlWindowProc))
        return nullptr;
    return reinterpret_cast<TWinControl*>(GetWindowLongPtrA(Wnd, GWLP_USERDATA));
}

void ApplySystemFont(TWinControl* Control) {
    TWindowBackend* backend = Control->BackendState();
    HWND hwnd = Wnd(Control);
    if (backend == nullptr || hwnd == nullptr) return;
    HFONT old = backend->Font;
    backend->Font = CreateFontOf(Control->Font());
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(backend->Font), TRUE);
    if (old != nullptr) DeleteObject(old);
}

void EnterMessage() {
    ++MessageDepth;
}

void LeaveMessage() {
    if (--MessageDepth == 0) TCanvas::ReleaseImmediateContexts();
}

TColor SysColorRGB(int Index) {
    return GetSysColor(Index); // a COLORREF has red in the lowest byte, as TColor
}

TWinControl* MouseCaptureControl() {
    return ControlOfWindow(GetCapture());
}

HICON ApplicationIcon() {
    static HICON icon = [] {
        HICON own = LoadIconA(GetModuleHandleA(nullptr), "MAINICON");
        return own != nullptr ? own : LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    }();
    return icon;
}

TWinControl* FocusedControl() {
    // The focus may sit in a window inside ours (a combo box's field): the nearest of ours above it.
    for (HWND w = GetFocus(); w != nullptr; w = GetParent(w))
        if (TWinControl* c = ControlOfWindow(w)) return c;
    return nullptr;
}

void TWinControl::FocusWindow() {
    if (HWND hwnd = static_cast<HWND>(Handle())) ::SetFocus(hwnd);
}

bool TWinControl::Focused() {
    HWND focus = GetFocus();
    HWND hwnd = static_cast<HWND>(FHandle);
    return hwnd != nullptr && focus != nullptr && (focus == hwnd || IsChild(hwnd, focus));
}

bool HandleDialogKey(const MSG& Msg) {
    if (Msg.message != WM_KEYDOWN || Msg.wParam != VK_TAB) return false;
    TWinControl* control = nullptr;
    for (HWND w = Msg.hwnd; w != nullptr && control == nullptr; w = GetParent(w))
        control = ControlOfWindow(w);
    TForm* form = ParentForm(control);
    if (form == nullptr) return false;
    form->SelectNext(control, GetKeyState(VK_SHIFT) >= 0);
    return true;
}

void SetMouseCapture(TWinControl* Control) {
    HWND hwnd = Control != nullptr ? static_cast<HWND>(Control->Handle()) : nullptr;
    if (hwnd == nullptr)
        ReleaseCapture();
    else if (GetCapture() != hwnd)
        SetCapture(hwnd);
}

void ReleaseMouseCapture() {
    if (GetCapture() != nullptr) ReleaseCapture();
}

namespace {
void RegisterWindowClass(const char* Name) {
    static std::set<std::string> registered;
    if (!registered.insert(Name).second) return;
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &ControlWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = ApplicationIcon(); // what a form shows in Alt+Tab and its title bar
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = Name;
    RegisterClassA(&wc); // no class brush: WM_ERASEBKGND paints the background colour
}
} // namespace

void TWinControl::CreateHandle() {
    // The backend's default styles; CreateParams adds the control's place and what its class asks.
    TCreateParams p;
    p.Style = WS_CLIPCHILDREN;
    if (Parent() != nullptr)
        p.Style |= WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    else
        p.Style |= WS_POPUP | (FVisible ? WS_VISIBLE : 0);
    if (!FEnabled) p.Style |= WS_DISABLED;
    CreateParams(p);
    if (Parent() != nullptr && p.Parent == nullptr) return; // the parent's window is gone
    const char* className = p.ClassName != nullptr ? p.ClassName : ControlClass;
    if (!p.Subclassed) RegisterWindowClass(className);
    FBackend = new TWindowBackend;
    FBackend->ExtraHeight = p.ExtraHeight;
    FBackend->SystemWindow = p.Subclassed;
    HWND hwnd = CreateWindowExA(p.ExStyle, className, p.Caption.c_str(), p.Style, p.X, p.Y, p.Width,
                                p.Height + p.ExtraHeight, static_cast<HWND>(p.Parent), nullptr,
                                GetModuleHandleA(nullptr), p.Subclassed ? nullptr : this);
    if (hwnd == nullptr) {
        const DWORD error = GetLastError();
        // A window that failed during creation has had its WM_NCDESTROY, which took the state already.
        delete FBackend;
        FBackend = nullptr;
        FHandle = nullptr;
        throw EWindowError("cannot create the window of '" + Name() + "' (class " + className +
                           "): CreateWindowEx failed, error " + std::to_string(error));
    }
    if (p.Subclassed) {
        FHandle = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        FBackend->OriginalProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlWindowProc)));
    }
}

void TWinControl::DestroyHandle() {
    // Children first, each knowing that its window goes by our doing, not the window system's.
    for (TControl* child : FControls)
        if (auto* win = dynamic_cast<TWinControl*>(child)) win->DestroyHandle();
    if (FHandle == nullptr) return;
    if (MouseCaptureControl() == this) ReleaseCapture();
    FBackend->DestroyedByUs = true;
    DestroyWindow(static_cast<HWND>(FHandle)); // WM_NCDESTROY clears FHandle and FBackend
}

void TWinControl::BoundsChanged() {
    AlignControls();
    if (FHandle != nullptr)
        MoveWindow(static_cast<HWND>(FHandle), Left(), Top(), Width(), Height() + FBackend->ExtraHeight,
                   TRUE);
}

void TWinControl::FontChanged() {
    if (FBackend != nullptr && FBackend->SystemWindow) ApplySystemFont(this);
    Invalidate();
}

void TWinControl::EnabledChanged() {
    if (FHandle != nullptr) EnableWindow(static_cast<HWND>(FHandle), FEnabled ? TRUE : FALSE);
}

void TWinControl::Invalidate() {
    if (!Showing()) return;
    // Null for a window the system destroyed: InvalidateRect(null) would mean every window.
    if (HWND hwnd = static_cast<HWND>(Handle())) InvalidateRect(hwnd, nullptr, TRUE);
}

void TWinControl::Update() {
    if (FHandle != nullptr) UpdateWindow(static_cast<HWND>(FHandle));
}

void TWinControl::Show() {
    if (Parent() != nullptr || FVisible) return;
    FVisible = true;
    if (HWND hwnd = static_cast<HWND>(Handle())) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
}

void TWinControl::Hide() {
    if (Parent() != nullptr || !FVisible) return;
    FVisible = false;
    if (FHandle != nullptr) ShowWindow(static_cast<HWND>(FHandle), SW_HIDE);
}

void TWinControl::DefaultHandler(TMessage& Message) {
    HWND hwnd = static_cast<HWND>(FHandle);
    if (FBackend != nullptr && FBackend->OriginalProc != nullptr)
        Message.Result =
            CallWindowProcA(FBackend->OriginalProc, hwnd, Message.Msg, Message.WParam, Message.LParam);
    else
        Message.Result = DefWindowProcA(hwnd, Message.Msg, Message.WParam, Message.LParam);
}

void TWinControl::WndProc(TMessage& Message) {
    // A system control paints and takes input itself; a derived class sees its messages first.
    if (FBackend != nullptr && FBackend->SystemWindow) return DefaultHandler(Message);
    HWND hwnd = static_cast<HWND>(FHandle);
    {
        TDestroyGuard guard(FDestroyGuards);
        if (MouseMessage(this, Message)) {
            if (!guard.Destroyed()) DefaultHandler(Message);
            return;
        }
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
    case WM_COMMAND:
        // A child control's notification goes back to the control that sent it, wherever it sits.
        if (Message.LParam != 0) {
            HWND sender = reinterpret_cast<HWND>(Message.LParam);
            if (ControlOfWindow(sender) != nullptr) {
                Message.Result = SendMessageA(sender, ReflectedCommand, Message.WParam, Message.LParam);
                return;
            }
        }
        return DefaultHandler(Message);
    default:
        return DefaultHandler(Message);
    }
}

void TCanvas::ReleaseImmediateContexts() {
    for (const THeldContext& held : HeldContexts) {
        ReleaseDC(held.Wnd, static_cast<HDC>(held.Canvas->FImmediateContext));
        held.Canvas->FImmediateContext = nullptr;
    }
    HeldContexts.clear();
}

void TCanvas::ReleaseContext() {
    for (auto it = HeldContexts.begin(); it != HeldContexts.end(); ++it)
        if (it->Canvas == this) {
            ReleaseDC(it->Wnd, static_cast<HDC>(FImmediateContext));
            FImmediateContext = nullptr;
            HeldContexts.erase(it);
            break;
        }
    auto font = CanvasFonts.find(this);
    if (font != CanvasFonts.end()) {
        DeleteObject(font->second.Handle);
        CanvasFonts.erase(font);
    }
}

void TCanvas::BrushChanged() {} // the DC brush takes the colour at each fill

bool TCanvas::BeginDrawing(TDrawKind, const TRect&, TColor, TColor) {
    return DrawContext(this) != nullptr;
}

void TCanvas::FillSolid(const TRect& R, TColor Rgb) {
    // GDI would fill a reversed rectangle the other way round; ours covers nothing.
    if (R.IsEmpty()) return;
    if (HDC dc = DrawContext(this)) Fill(dc, R, Rgb);
}

void TCanvas::TextOutAt(int32_t X, int32_t Y, const std::string& Text) {
    HDC dc = DrawContext(this);
    if (dc == nullptr) return;
    HGDIOBJ old = SelectObject(dc, CanvasFont(this));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(FFont.Color));
    TextOutA(dc, X, Y, Text.data(), int(Text.size()));
    SelectObject(dc, old); // the font may be deleted while the DC lives on
}

TSize TCanvas::TextExtent(const std::string& Text) {
    HDC dc = MeasuringContext();
    HGDIOBJ old = SelectObject(dc, CanvasFont(this));
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, Text.data(), int(Text.size()), &size);
    SelectObject(dc, old);
    return TSize{int32_t(size.cx), int32_t(size.cy)};
}

void TCanvas::Draw(int32_t X, int32_t Y, const TBitmap& Bitmap) {
    if (Bitmap.Empty()) return;
    HDC dc = DrawContext(this);
    if (dc == nullptr) return;
    // A 32-bit DIB holds blue in the lowest byte; our pixels hold red there.
    std::vector<uint32_t> bgrx(Bitmap.Pixels().size());
    std::transform(Bitmap.Pixels().begin(), Bitmap.Pixels().end(), bgrx.begin(),
                   [](uint32_t p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); });
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = Bitmap.Width();
    info.bmiHeader.biHeight = -Bitmap.Height(); // top-down rows, as TBitmap keeps them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, X, Y, DWORD(Bitmap.Width()), DWORD(Bitmap.Height()), 0, 0, 0, UINT(Bitmap.Height()),
                      bgrx.data(), &info, DIB_RGB_COLORS);
}
