// The creation arguments of a control's window, in one record for every backend: the control fills what
// it knows (TWinControl::CreateParams), a derived control adds its class and styles, and the backend
// makes the window from it. The memory backend reads only the neutral part (place, parent, top-level).
#pragma once

#include "Messages.h"

#include <cstdint>
#include <string>

struct TCreateParams {
    // Null for the class library's own control class; else the class to create the window of. Unless
    // Subclassed, a named class is one of the library's own, registered with its window procedure.
    const char* ClassName = nullptr;
    bool Subclassed = false; // a system class (COMBOBOX): its procedure handles what ours passes on
    std::string Caption;
    // The window system's styles (win32: WS_ and the class's own); the backend's defaults come first.
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    TWindowHandle Parent = nullptr; // the parent of a child window, the owner of a top-level one
    bool TopLevel = false;          // no parent control: a window of its own on the screen
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    // Added to the height the window system is given, then and at every move: a drop-down combo box
    // takes everything below its field as its list's height.
    int32_t ExtraHeight = 0;
};
