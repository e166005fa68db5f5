// The memory backend's combo box: a model of the system's drop-down combo box as Wine shows it.
#include "StdCtrls.h"
#include "Backend.h"
#include "MemoryWindows.h"
#include "WindowMessages.h"

#include <algorithm>
#include <cctype>

void TComboBox::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
}

void TComboBox::CreateWnd() {}

void TComboBox::BackendAdd(const std::string&) {}

void TComboBox::BackendClear() {
    FDroppedDown = false;
}

int TComboBox::ItemIndex() {
    return FItemIndex;
}

void TComboBox::SetItemIndex(int Value) {
    if (Value < -1 || Value >= int(FStrings.size())) Value = -1;
    FItemIndex = Value;
    FText = Value >= 0 ? FStrings[size_t(Value)] : std::string();
    Invalidate();
}

std::string TComboBox::Text() {
    return FText;
}

namespace {
// What an edit of the field does to the selection, as the system's combo box does it. Measured on
// Wine's combo box: with the list closed an edit leaves no item selected, even one that matches the
// text exactly; with it open the first item that starts with the text, ignoring case, is selected.
int SelectionAfterEdit(const std::vector<std::string>& Items, const std::string& Text, bool DroppedDown) {
    if (!DroppedDown || Text.empty()) return -1;
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].size() >= Text.size() &&
            std::equal(Text.begin(), Text.end(), Items[i].begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return int(i);
    return -1;
}
} // namespace

void TComboBox::WndProc(TMessage& Message) {
    const bool input = (Message.Msg >= Msg::MouseMove && Message.Msg <= Msg::MButtonDblClk) ||
                       Message.Msg == Msg::KeyDown || Message.Msg == Msg::Char;
    if (!input) {
        if (Message.Msg == Msg::CaptureChanged) FDroppedDown = false;
        return TWinControl::WndProc(Message);
    }
    // The model's own input. A pick of the user's: the item's text in the field, and OnChange.
    auto pick = [this](int Index) {
        FItemIndex = Index;
        FText = FStrings[size_t(Index)];
        Invalidate();
        Change();
    };
    // The drop-down list hangs below the field, ItemHeight pixels a row; while it is down the combo box
    // holds the mouse, so a press anywhere reaches it: on a row it picks that item, elsewhere it closes.
    const int x = static_cast<int16_t>(Message.LParam & 0xFFFF);
    const int y = static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF);
    const int count = int(FStrings.size());
    switch (Message.Msg) {
    case Msg::LButtonDown:
    case Msg::LButtonDblClk:
        if (!FDroppedDown) {
            if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
            SetFocus(); // a press on the field gives it the focus, as the system's combo box does
            FDroppedDown = true;
            SetMouseCapture(this);
            return;
        }
        FDroppedDown = false;
        if (x >= 0 && x < Width() && y >= Height() && y < Height() + count * FItemHeight) {
            const int row = (y - Height()) / FItemHeight;
            ReleaseMouseCapture();
            pick(row);
            return;
        }
        ReleaseMouseCapture();
        return;
    case Msg::KeyDown: {
        // Up and down move the selection (and the text) one item while the list is closed or open.
        if (Message.WParam == Msg::VkF4) {
            FDroppedDown = !FDroppedDown;
            return;
        }
        if (count == 0 || (Message.WParam != Msg::VkDown && Message.WParam != Msg::VkUp)) return;
        const int current = FItemIndex;
        const int next =
            Message.WParam == Msg::VkDown ? std::min(current + 1, count - 1) : std::max(current - 1, 0);
        if (next != current) pick(next);
        return;
    }
    case Msg::Char: {
        // The field's editing, kept simple: characters go to its end, backspace takes the last one off.
        const auto c = static_cast<unsigned char>(Message.WParam);
        if (c == Msg::VkBack) {
            if (FText.empty()) return;
            FText.pop_back();
        } else if (c >= 32) {
            FText += static_cast<char>(c);
        } else {
            return;
        }
        FItemIndex = SelectionAfterEdit(FStrings, FText, FDroppedDown);
        Invalidate();
        Change();
        return;
    }
    default:
        return;
    }
}
