// The win32 backend's combo box: the system's COMBOBOX, subclassed.
#include "StdCtrls.h"
#include "Win32Backend.h"

#include <string>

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
