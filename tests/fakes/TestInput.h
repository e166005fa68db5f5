// What a window test does as the user, on either class-library backend: clicks, picks and typing in a
// combo box, and the warning boxes. Input is queued and handled when the test next processes messages;
// a window that is disabled (the owner of an open box) takes none of it.
#pragma once

#include "Controls.h"
#include "StdCtrls.h"

#include <functional>
#include <string>
#include <vector>

// A left press and release at (X, Y) of Control's client area.
void TestClick(TWinControl* Control, int X, int Y);
// Picking item Index from the combo box's list, as the user does with the mouse.
void TestPick(TComboBox* Combo, int Index);
// A key press (a virtual key) for whichever control has the keyboard focus; with Shift held around it.
void TestKey(uintptr_t VirtualKey, bool Shift = false);
// What the window manager does, at once (not queued): another program's window takes the activation;
// the application window is activated (its task-bar button, Alt+Tab), or given the keyboard focus itself.
void TestActivateElsewhere();
void TestActivateApplication();
void TestFocusApplication();
// The window manager activates a form again (a click on its title bar), at once.
void TestActivateForm(TWinControl* Form);
// Typing Text into the combo box's field.
void TestType(TComboBox* Combo, const std::string& Text);

struct TTestBox {
    std::string Caption;
    std::string Text;
    int Depth; // 1 for a box over no other box, 2 for one shown while another is up, ...
};
// The boxes shown since the last clear, in the order they came up.
const std::vector<TTestBox>& TestBoxes();
void ClearTestBoxes();
// Runs while a box is up, inside its modal loop (posted messages are handled there); the box is
// dismissed when it returns. Null: the box is dismissed as soon as it is seen.
void SetTestBoxAction(std::function<void(const TTestBox&)> Action);
// True while a box is up and has the keyboard (on win32: it is the active window).
bool TestBoxHasTheKeyboard();
