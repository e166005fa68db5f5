// What the win32 backend's files share: the per-window state, the message nesting count that decides
// when immediate drawing contexts go back, fonts made from a TFont, and the reflected notification.
#pragma once

#include "Backend.h"

#include <windows.h>

struct TWindowBackend {
    WNDPROC OriginalProc = nullptr; // a subclassed system control's own procedure
    bool DestroyedByUs = false;     // set by DestroyHandle: a WM_NCDESTROY without it is the system's
    int32_t ExtraHeight = 0;        // see TCreateParams
    HFONT Font = nullptr;           // the font handed to a system control with WM_SETFONT; ours to delete
    bool SystemWindow = false;      // of a system class: its painting and input are the system's
};

// A WM_COMMAND that a parent of ours received from a child control, passed on to that control.
constexpr UINT ReflectedCommand = 0xBC00 + WM_COMMAND;

// A GDI font for the class library's font description; the caller deletes it.
HFONT CreateFontOf(const TFont& Font);

// The control of the class library behind a window; null for windows that are not ours.
TWinControl* ControlOfWindow(HWND Wnd);

// Gives a system control (one with SystemWindow) its font now: the control's Font().
void ApplySystemFont(TWinControl* Control);

// The program's icon (its resource MAINICON), or the system's generic one for a program without it.
HICON ApplicationIcon();

// Tab and Shift+Tab move the focus between the tab stops of the form they were pressed in, as a
// dialog's keys do: true when the message was one of them and has been handled.
bool HandleDialogKey(const MSG& Msg);

// Message handlers bracket their work with these; when the outermost one ends, the canvases give back
// the device contexts they took for immediate drawing.
void EnterMessage();
void LeaveMessage();
