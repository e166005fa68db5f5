// The win32 backend's forms, application, message box and combo box: real windows of the platform.
#include "Forms.h"
#include "CreateParams.h"
#include "Dialogs.h"
#include "StdCtrls.h"
#include "Win32Backend.h"

#include <algorithm>
#include <vector>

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
    // At the screen's centre with no size: nothing of it shows but its task-bar button.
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

namespace {
UINT BoxIcon(TMsgDlgType Kind) {
    switch (Kind) {
    case mtWarning:
        return MB_ICONWARNING;
    case mtError:
        return MB_ICONERROR;
    case mtInformation:
        return MB_ICONINFORMATION;
    case mtConfirmation:
        return MB_ICONQUESTION;
    default:
        return 0;
    }
}

} // namespace

void ShowMessageBox(const std::string& Text, TMsgDlgType Kind) {
    HWND owner = nullptr;
    if (Application != nullptr) {
        TForm* main = Application->MainForm();
        owner = main != nullptr && main->HandleAllocated() ? static_cast<HWND>(main->Handle())
                                                           : static_cast<HWND>(Application->Handle());
    }
    // The box disables its owner; the program's other windows take no input meanwhile either. Those
    // already disabled (by a box further down) stay so when it goes.
    std::vector<TWinControl*> disabled;
    for (TWinControl* w : ApplicationWindows(owner))
        if (w->Enabled()) {
            w->SetEnabled(false);
            disabled.push_back(w);
        }
    // The box's own loop may run for long: the drawing contexts held so far go back now.
    TCanvas::ReleaseImmediateContexts();
    MessageBoxA(owner, Text.c_str(), MessageBoxCaption(Kind), MB_OK | BoxIcon(Kind));
    // A handler inside the box's loop may have freed some of them: only those still there come back.
    for (TWinControl* w : ApplicationWindows(owner))
        if (std::find(disabled.begin(), disabled.end(), w) != disabled.end()) w->SetEnabled(true);
}

void TComboBox::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    Params.ClassName = "COMBOBOX";
    Params.Subclassed = true;
    Params.Style |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL;
    // The list hangs below the field: room for eight rows, as the class library's default.
    Params.ExtraHeight = 8 * FItemHeight + 2;
}

void TComboBox::CreateWnd() {
    HWND hwnd = static_cast<HWND>(Handle());
    ApplySystemFont(this);
    if (FItemHeight > 0) SendMessageA(hwnd, CB_SETITEMHEIGHT, 0, FItemHeight);
    // What the program set before the window existed.
    for (const std::string& s : FStrings)
        SendMessageA(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    if (FItemIndex >= 0)
        SendMessageA(hwnd, CB_SETCURSEL, WPARAM(FItemIndex), 0);
    else if (!FText.empty())
        SetWindowTextA(hwnd, FText.c_str());
}

void TComboBox::BackendAdd(const std::string& S) {
    if (HandleAllocated())
        SendMessageA(static_cast<HWND>(Handle()), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(S.c_str()));
}

void TComboBox::BackendClear() {
    if (HandleAllocated()) SendMessageA(static_cast<HWND>(Handle()), CB_RESETCONTENT, 0, 0);
}

int TComboBox::ItemIndex() {
    if (!HandleAllocated()) return FItemIndex;
    return int(SendMessageA(static_cast<HWND>(Handle()), CB_GETCURSEL, 0, 0)); // CB_ERR is -1
}

void TComboBox::SetItemIndex(int Value) {
    if (Value < -1 || Value >= int(FStrings.size())) Value = -1;
    FItemIndex = Value;
    FText = Value >= 0 ? FStrings[size_t(Value)] : std::string();
    // The system sends no notification for a selection made by the program.
    if (HandleAllocated()) SendMessageA(static_cast<HWND>(Handle()), CB_SETCURSEL, WPARAM(Value), 0);
}

namespace {
// The combo box whose pick is being announced: the system shows the item in the field only after
// the notification, so until then the text is the picked item's.
TComboBox* Picking = nullptr;
} // namespace

std::string TComboBox::Text() {
    if (!HandleAllocated() || Picking == this) return FText;
    HWND hwnd = static_cast<HWND>(Handle());
    std::string text(size_t(GetWindowTextLengthA(hwnd)) + 1, '\0');
    text.resize(size_t(GetWindowTextA(hwnd, &text[0], int(text.size()))));
    return text;
}

void TComboBox::WndProc(TMessage& Message) {
    if (Message.Msg == ReflectedCommand) {
        switch (HIWORD(Message.WParam)) {
        case CBN_DROPDOWN:
            FDroppedDown = true;
            break;
        case CBN_CLOSEUP:
            FDroppedDown = false;
            break;
        case CBN_SELCHANGE:
        case CBN_EDITCHANGE:
            // The model follows the window, for when the window is made again.
            FItemIndex = ItemIndex();
            if (HIWORD(Message.WParam) == CBN_EDITCHANGE || FItemIndex < 0) {
                FText = Text();
                Change();
                break;
            }
            FText = FStrings[size_t(FItemIndex)];
            {
                TComboBox* outer = Picking;
                Picking = this;
                Change(); // may free the combo box: nothing of it is touched afterwards
                Picking = outer;
            }
            break;
        default:
            break;
        }
        Message.Result = 0;
        return;
    }
    TWinControl::WndProc(Message);
}
