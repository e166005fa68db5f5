// The memory backend's warning box: recorded for tests, modal over the program's windows.
#include "Dialogs.h"
#include "Forms.h"
#include "MemoryQueue.h"
#include "MemoryWindows.h"

#include <algorithm>

namespace {
struct TBoxState {
    std::vector<TMemoryBox> Shown;
    TMemoryBoxAction Action;
    int Depth = 0;
};
TBoxState& Boxes() {
    static TBoxState state;
    return state;
}

} // namespace

const std::vector<TMemoryBox>& MemoryBoxes() {
    return Boxes().Shown;
}

void ClearMemoryBoxes() {
    Boxes().Shown.clear();
}

void SetMemoryBoxAction(TMemoryBoxAction Action) {
    Boxes().Action = std::move(Action);
}

void ShowMessageBox(const std::string& Text, TMsgDlgType Kind) {
    TBoxState& s = Boxes();
    const TMemoryBox box{MessageBoxCaption(Kind), Text, Kind, s.Depth + 1};
    s.Shown.push_back(box);
    // A modal box disables the program's other windows; those that were already disabled (by a box
    // further down) stay so when it goes.
    std::vector<TWinControl*> disabled;
    for (TWinControl* w : ApplicationWindows(nullptr))
        if (w->Enabled()) {
            w->SetEnabled(false);
            disabled.push_back(w);
        }
    // The box takes the keyboard focus; it goes back to the control that had it when the box goes.
    TWinControl* focused = FocusedControl();
    const TWindowHandle focusedWnd = focused != nullptr ? focused->Handle() : nullptr;
    SetMemoryFocus(nullptr);
    ++s.Depth;
    const TMemoryBoxAction action = s.Action; // the action may replace itself
    if (action)
        action(box);
    else
        ProcessPendingMessages();
    --s.Depth;
    for (TWinControl* w : ApplicationWindows(nullptr))
        if (std::find(disabled.begin(), disabled.end(), w) != disabled.end()) w->SetEnabled(true);
    // Only if that control is still there (a handler in the box may have freed it) and nothing else
    // took the focus meanwhile.
    if (TMemoryTarget* t = FindMemoryTarget(focusedWnd); t != nullptr && FocusedControl() == nullptr)
        if (TWinControl* c = t->Control()) c->SetFocus();
}
