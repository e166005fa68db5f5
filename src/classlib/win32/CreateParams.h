// The kind of window a control asks for on win32: class, styles, parent or owner, and whether the
// window belongs to a system class that the class library subclasses.
#pragma once

#include <cstdint>
#include <string>
#include <windows.h>

struct TCreateParams {
    // Null for the class library's own control class; else the class to create the window of. Unless
    // Subclassed, a named class is one of the library's own, registered with its window procedure.
    const char* ClassName = nullptr;
    bool Subclassed = false; // a system class (COMBOBOX): its procedure handles what ours passes on
    std::string Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    HWND Parent = nullptr; // the parent of a child window, the owner of a top-level one
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
    // Added to the height the window system is given, then and at every move: a drop-down combo box
    // takes everything below its field as its list's height.
    int32_t ExtraHeight = 0;
};
