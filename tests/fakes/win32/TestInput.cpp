// Test input on the win32 backend. Mouse and keyboard input is posted to the control's window (only
// while it and its parents are enabled, as real input is dropped for a disabled window), Shift as the
// thread's key state around a key; a pick selects the item and notifies the parent as the combo box does
// for the user. Activation is the window system's own (SetForegroundWindow, SetFocus). Boxes are the real
// message boxes: a timer on this thread finds each new one inside its modal loop, reads it, runs the
// test's action there, then presses OK.
#include "TestInput.h"

#include "Forms.h"
#include "Messages.h"

#include <windows.h>

#include <algorithm>

namespace {

bool TakesInput(HWND Wnd) {
    for (HWND w = Wnd; w != nullptr; w = GetParent(w))
        if (!IsWindowEnabled(w)) return false;
    return true;
}

// Requests carried out when the thread handles its messages, in order with the other input.
enum : UINT { PickRequest = WM_APP + 0x40, ShiftRequest };

TMessageWindow& Requests() {
    static TMessageWindow window([](TMessage& m) {
        if (m.Msg == ShiftRequest) {
            // What a real Shift key does to the key state that GetKeyState reads (posted keys do nothing).
            BYTE keys[256] = {};
            GetKeyboardState(keys);
            keys[VK_SHIFT] = keys[VK_LSHIFT] = m.WParam != 0 ? 0x80 : 0;
            SetKeyboardState(keys);
            return;
        }
        if (m.Msg != PickRequest) return;
        auto combo = reinterpret_cast<HWND>(m.WParam);
        if (!IsWindow(combo) || !TakesInput(combo)) return;
        SendMessageA(combo, CB_SETCURSEL, WPARAM(m.LParam), 0);
        SendMessageA(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(combo));
    });
    return window;
}

// Another program's window, as far as this one can tell: a top-level window that is none of its forms.
HWND ElsewhereWindow() {
    static HWND wnd = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DtmfBenchTestElsewhere";
        RegisterClassA(&wc);
        return CreateWindowExA(0, wc.lpszClassName, "Elsewhere", WS_POPUP | WS_CAPTION, 0, 0, 80, 40, nullptr,
                               nullptr, wc.hInstance, nullptr);
    }();
    return wnd;
}

struct TBoxState {
    std::vector<TTestBox> Shown;
    std::function<void(const TTestBox&)> Action;
    std::vector<HWND> Seen;
    UINT_PTR Timer = 0;
    int Depth = 0;
};

TBoxState& Boxes() {
    static TBoxState state;
    return state;
}

BOOL CALLBACK FindNewBox(HWND Wnd, LPARAM Param) {
    char cls[16] = {};
    GetClassNameA(Wnd, cls, sizeof(cls));
    const auto& seen = Boxes().Seen;
    if (std::string(cls) == "#32770" && IsWindowVisible(Wnd) &&
        std::find(seen.begin(), seen.end(), Wnd) == seen.end()) {
        *reinterpret_cast<HWND*>(Param) = Wnd;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK BoxTimer(HWND, UINT, UINT_PTR, DWORD) {
    TBoxState& s = Boxes();
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindNewBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) return;
    s.Seen.push_back(box);
    char caption[128] = {}, text[1024] = {};
    GetWindowTextA(box, caption, sizeof(caption));
    GetDlgItemTextA(box, 0xFFFF, text, sizeof(text)); // the message box's text is its static 0xFFFF
    const TTestBox shown{caption, text, ++s.Depth};
    s.Shown.push_back(shown);
    const auto action = s.Action;
    if (action) action(shown);
    --s.Depth;
    // OK ends the box's modal loop; the code after it then runs.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

} // namespace

void TestClick(TWinControl* Control, int X, int Y) {
    auto wnd = static_cast<HWND>(Control->Handle());
    if (!TakesInput(wnd)) return;
    PostMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
    PostMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(X, Y));
}

void TestPick(TComboBox* Combo, int Index) {
    auto wnd = static_cast<HWND>(Combo->Handle());
    if (!TakesInput(wnd)) return;
    PostMessageA(static_cast<HWND>(Requests().Handle()), PickRequest, reinterpret_cast<WPARAM>(wnd), Index);
}

void TestKey(uintptr_t VirtualKey, bool Shift) {
    // To the window that has the focus now (a combo box's field, say), as the keyboard sends it.
    HWND focus = GetFocus();
    if (focus == nullptr || !TakesInput(focus)) return;
    const HWND requests = static_cast<HWND>(Requests().Handle());
    if (Shift) PostMessageA(requests, ShiftRequest, 1, 0);
    PostMessageA(focus, WM_KEYDOWN, WPARAM(VirtualKey), 1);
    PostMessageA(focus, WM_KEYUP, WPARAM(VirtualKey), LPARAM(0xC0000001u));
    if (Shift) PostMessageA(requests, ShiftRequest, 0, 0);
}

void TestActivateElsewhere() {
    ShowWindow(ElsewhereWindow(), SW_SHOWNA);
    SetForegroundWindow(ElsewhereWindow());
}

namespace {
HWND ShownApplicationWindow() {
    auto app = static_cast<HWND>(Application->Handle());
    // Shown as TApplication::Run shows it; the tests make their forms without running the loop.
    if (!IsWindowVisible(app)) ShowWindow(app, SW_SHOWNA);
    return app;
}
} // namespace

void TestActivateApplication() {
    SetForegroundWindow(ShownApplicationWindow());
}

void TestFocusApplication() {
    SetFocus(ShownApplicationWindow());
}

void TestActivateForm(TWinControl* Form) {
    SetForegroundWindow(static_cast<HWND>(Form->Handle()));
}

void TestType(TComboBox* Combo, const std::string& Text) {
    auto wnd = static_cast<HWND>(Combo->Handle());
    HWND edit = GetWindow(wnd, GW_CHILD); // the field of a drop-down combo box is its edit child
    if (edit == nullptr || !TakesInput(edit)) return;
    for (char c : Text)
        PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
}

const std::vector<TTestBox>& TestBoxes() {
    return Boxes().Shown;
}

void ClearTestBoxes() {
    Boxes().Shown.clear();
}

bool TestBoxHasTheKeyboard() {
    char cls[16] = {};
    GetClassNameA(GetActiveWindow(), cls, sizeof(cls));
    return std::string(cls) == "#32770";
}

void SetTestBoxAction(std::function<void(const TTestBox&)> Action) {
    TBoxState& s = Boxes();
    s.Action = std::move(Action);
    // The timer runs for the rest of the test program: boxes are found whenever they come up.
    if (s.Timer == 0) s.Timer = SetTimer(nullptr, 0, 10, BoxTimer);
}
