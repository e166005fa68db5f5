// The win32 backend's forms and application: real windows of the platform.
#include "Forms.h"
#include "Win32Backend.h"

namespace {
const char* const FormClass = "DtmfBenchForm";
const char* const ApplicationClass = "DtmfBenchApplication";

// Set while TApplication::Run's loop runs: only then is there a loop for a quit message to end.
// Outside it a quit left in the queue would end the next modal box instead.
bool MainLoopRunning = false;

void FormStyles(TFormBorderStyle Border, DWORD& Style, DWORD& ExStyle) {
    ExStyle = 0;
    switch (Border) {
    case bsNone:
        Style = WS_POPUP;
        break;
    case bsSingle:
        Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        break;
    case bsDialog:
        // A title bar with a close button only: not resizable, no minimise or maximise box.
        Style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
        ExStyle = WS_EX_DLGMODALFRAME;
        break;
    case bsToolWindow:
        Style = WS_CAPTION | WS_SYSMENU;
        ExStyle = WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        Style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
        ExStyle = WS_EX_TOOLWINDOW;
        break;
    default:
        Style = WS_OVERLAPPEDWINDOW;
        break;
    }
    Style |= WS_CLIPCHILDREN;
}

struct TPopupSearch {
    HWND Owner, Found;
};

BOOL CALLBACK FindEnabledPopup(HWND Wnd, LPARAM Param) {
    auto* search = reinterpret_cast<TPopupSearch*>(Param);
    if (GetWindow(Wnd, GW_OWNER) != search->Owner || !IsWindowVisible(Wnd) || !IsWindowEnabled(Wnd))
        return TRUE;
    search->Found = Wnd;
    return FALSE;
}

// The enabled window on screen that Owner owns (the modal box over a form), or null. GW_ENABLEDPOPUP
// would say, but Wine 8 answers it with null.
HWND EnabledPopupOf(HWND Owner) {
    TPopupSearch search{Owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindEnabledPopup, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

} // namespace

void TForm::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.ClassName = FormClass;
    DWORD style, exStyle;
    FormStyles(FBorderStyle, style, exStyle);
    Params.Style = (Params.Style & (WS_VISIBLE | WS_DISABLED)) | style;
    Params.ExStyle = exStyle;
    // Owned by the application's hidden window, which carries the program's title.
    Params.Parent = Application != nullptr ? static_cast<HWND>(Application->Handle()) : nullptr;
}

void TForm::UpdateWindowSize() {
    DWORD style, exStyle;
    FormStyles(FBorderStyle, style, exStyle);
    if (HandleAllocated()) {
        HWND hwnd = static_cast<HWND>(Handle());
        const DWORD kept = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE)) & (WS_VISIBLE | WS_DISABLED);
        SetWindowLongPtrA(hwnd, GWL_STYLE, LONG_PTR(style | kept));
        SetWindowLongPtrA(hwnd, GWL_EXSTYLE, LONG_PTR(exStyle));
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The outer size is the client area's plus the frame that the style gives.
    RECT r{0, 0, FClientWidth, FClientHeight};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    SetBounds(Left(), Top(), r.right - r.left, r.bottom - r.top);
}

void TForm::CaptionChanged() {
    if (HandleAllocated()) SetWindowTextA(static_cast<HWND>(Handle()), Caption().c_str());
}

void TForm::ShowForm() {
    FClosed = false;
    if (FPosition == poScreenCenter || FPosition == poDesktopCenter)
        SetBounds((GetSystemMetrics(SM_CXSCREEN) - Width()) / 2,
                  (GetSystemMetrics(SM_CYSCREEN) - Height()) / 2, Width(), Height());
    Show();
    // Activated as it appears: a window manager that sees a window ask for the foreground without
    // being active marks it as wanting attention.
    if (HandleAllocated()) {
        ShowWindow(static_cast<HWND>(Handle()), SW_SHOWNORMAL);
        SetForegroundWindow(static_cast<HWND>(Handle()));
    }
    FocusActiveControl();
}

struct TApplicationWindow {
    HWND Handle = nullptr;

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // Closing the program from outside its windows (the task bar) closes the main form, which asks.
        if (msg == WM_CLOSE) {
            EnterMessage();
            if (Application != nullptr && Application->MainForm() != nullptr)
                Application->MainForm()->Close();
            LeaveMessage();
            return 0;
        }
        // The shell activates this window for the task-bar button and Alt+Tab, and the default handling
        // would keep the focus here, where no key does anything: it goes on to the form instead.
        const bool activated = msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0;
        TForm* form = Application != nullptr ? Application->ActiveForm() : nullptr;
        if ((activated || msg == WM_SETFOCUS) && form != nullptr) {
            EnterMessage();
            // A modal box disables its owner itself, behind the library's back: the box has the keyboard.
            HWND owner = static_cast<HWND>(form->Handle());
            if (IsWindowEnabled(owner))
                Application->FocusActiveForm();
            else if (HWND box = EnabledPopupOf(owner))
                SetActiveWindow(box);
            LeaveMessage();
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
};

TApplication::~TApplication() {
    // The forms go first, while this is still the application they know and their owner window lives.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    if (FWindow != nullptr) {
        DestroyWindow(FWindow->Handle);
        delete FWindow;
    }
    Application = FPrevious;
}

void TApplication::SetTitle(const std::string& Value) {
    FTitle = Value;
    if (FWindow != nullptr) SetWindowTextA(FWindow->Handle, FTitle.c_str());
}

TWindowHandle TApplication::Handle() {
    if (FWindow == nullptr) {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &TApplicationWindow::WndProc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.hIcon = ApplicationIcon();
            wc.lpszClassName = ApplicationClass;
            RegisterClassA(&wc);
            registered = true;
        }
        FWindow = new TApplicationWindow;
        // It owns the forms, so that they get no task-bar button of their own; shown by Run with no
        // size, it is the program's one button, with its title and icon.
        FWindow->Handle = CreateWindowExA(0, ApplicationClass, FTitle.c_str(),
                                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                                          nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SendMessageA(FWindow->Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ApplicationIcon()));
        SendMessageA(FWindow->Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ApplicationIcon()));
    }
    return FWindow->Handle;
}

int TApplication::Run() {
    if (FFailed) return 1;
    if (FMainForm == nullptr || FTerminated) return 0;
    // Shown where it was made, at the top-left corner with no size: nothing of it shows but its task-bar
    // button.
    ShowWindow(static_cast<HWND>(Handle()), SW_SHOWNORMAL);
    FMainForm->ShowForm();
    if (FTerminated) return 0;
    MainLoopRunning = true;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (HandleDialogKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        TCanvas::ReleaseImmediateContexts();
    }
    MainLoopRunning = false;
    return 0;
}

void TApplication::Terminate() {
    FTerminated = true;
    if (MainLoopRunning) PostQuitMessage(0);
}
