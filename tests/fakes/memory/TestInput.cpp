// Test input on the memory backend: queued as the backend's real-input stand-in.
#include "TestInput.h"
#include "Forms.h"
#include "MemoryWindows.h"
#include "WindowMessages.h"

#include <vector>

void TestClick(TWinControl* Control, int X, int Y) {
    ClickInput(Control, X, Y);
}

void TestPick(TComboBox* Combo, int Index) {
    // Open the list with a click on the field, then click the item's row below it.
    ClickInput(Combo, 5, 5);
    ClickInput(Combo, 5, Combo->Height() + Index * Combo->ItemHeight() + 2);
}

void TestKey(uintptr_t VirtualKey, bool Shift) {
    if (Shift) FocusedKeyInput(Msg::KeyDown, Msg::VkShift);
    FocusedKeyInput(Msg::KeyDown, VirtualKey);
    if (Shift) FocusedKeyInput(Msg::KeyUp, Msg::VkShift);
}

void TestActivateElsewhere() {
    ActivateMemoryWindow(nullptr);
}

void TestActivateApplication() {
    ActivateMemoryWindow(Application->Handle());
}

void TestFocusApplication() {
    FocusMemoryWindow(Application->Handle());
}

void TestActivateForm(TWinControl* Form) {
    ActivateMemoryWindow(Form->Handle());
}

void TestType(TComboBox* Combo, const std::string& Text) {
    TypeInput(Combo, Text);
}

namespace {
std::vector<TTestBox>& Boxes() {
    static std::vector<TTestBox> boxes;
    return boxes;
}
} // namespace

const std::vector<TTestBox>& TestBoxes() {
    // Rebuilt from the backend's own record, which every box goes through.
    std::vector<TTestBox>& boxes = Boxes();
    boxes.clear();
    for (const TMemoryBox& b : MemoryBoxes())
        boxes.push_back({b.Caption, b.Text, b.Depth});
    return boxes;
}

void ClearTestBoxes() {
    ClearMemoryBoxes();
}

bool TestBoxHasTheKeyboard() {
    // The memory backend's box takes the focus from every control while it is up (see MemoryWindows.h).
    return !MemoryBoxes().empty() && FocusedControl() == nullptr;
}

void SetTestBoxAction(std::function<void(const TTestBox&)> Action) {
    if (!Action) return SetMemoryBoxAction(nullptr);
    SetMemoryBoxAction([Action](const TMemoryBox& b) { Action({b.Caption, b.Text, b.Depth}); });
}
