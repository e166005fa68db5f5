// The win32 backend: the product's, real windows of the platform, drawn with GDI.
//
// What it implements (Backend.h lists the contract):
//   - windows: every windowed control is a real window of a class of ours ("DtmfBenchControl"), tied to
//     its object through GWLP_USERDATA at WM_NCCREATE; the combo box is the system's COMBOBOX,
//     subclassed, tied right after creation (Win32Backend.cpp, StdCtrls.cpp);
//   - the queue: the thread's own, PeekMessage until empty; WM_QUIT left for the main loop; Tab and
//     Shift+Tab taken out of the queue and turned into the form's SelectNext; message-only windows for
//     the device's messages (Win32Queue.cpp);
//   - painting: WM_ERASEBKGND with the control's colour (no class brush), WM_PAINT through the control's
//     Paint; immediate drawing outside a paint request on the window's own DC, held until the outermost
//     message ends; fonts made from a TFont and kept while a canvas's font stays the same;
//   - focus and capture: SetFocus and GetFocus (the focus inside a system control's field counts as the
//     control's), SetCapture and ReleaseCapture;
//   - forms and the application (Forms.cpp): dialog frames from the border style, the size from the
//     client area, shown centred on the screen and brought to the foreground; the application window,
//     shown at the top-left with no size, owns the forms, carries the title and icon (the task-bar
//     button, Alt+Tab), and hands the focus on to the active form when it is activated or focused;
//   - the message box: the system's MessageBoxA, owned by the main form, with the program's other
//     windows disabled while it is up; the focus comes back through the form's activation (Dialogs.cpp);
//   - WM_COMMAND reflected to the child control that sent it (ReflectedCommand).
// What it does not implement:
//   - menus, accelerators, dialog templates and IsDialogMessage (only Tab moves the focus, as above);
//   - resizable or scrolling windows; drawing beyond solid fills, 3-D frames, one line of text and
//     bitmaps;
//   - any thread but the one that made the windows.
//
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
