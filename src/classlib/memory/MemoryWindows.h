// The memory backend: a model of the window system that the native tests run on, and what it lets
// tests see of and do to its windows: their pixels, a log of what their canvases and paint requests
// drew, real-input stand-ins, and the warning boxes.
//
// What it models, as Windows does it:
//   - the thread's queue order: sent messages at once; then posted messages in posting order, then
//     input, then paint requests in the order the windows became invalid; a destroyed window's messages
//     and input go with it, and its handle never comes back (handles only count up);
//   - mouse capture: every mouse message goes to the capturing window, its point made relative to that
//     window; the window that loses the capture is told at once (WM_CAPTURECHANGED);
//   - keyboard focus: one focused control, told WM_KILLFOCUS before the next one is told WM_SETFOCUS;
//     Tab moves the focus to the form's next tab stop, Shift+Tab (Shift held by its key messages) to the
//     one before;
//   - activation by the window manager (ActivateMemoryWindow): the form that had the focus is told
//     WM_ACTIVATE with WA_INACTIVE, the window activated WM_ACTIVATE with WA_ACTIVE;
//   - disabled windows: input for them, or for a window inside one, is dropped when queued and when its
//     turn comes;
//   - a pixel surface per window of the control's size, which the erase, fills, 3-D frames and bitmaps
//     paint; a resized window has new, unpainted pixels and wants a paint;
//   - modal message boxes: the other windows disabled, the focus taken and given back.
// What it does not model:
//   - glyphs: text is recorded (its string, font and extent: 6 pixels a character, one line of the
//     font's height, 13 for a character height of -11) but no pixel of it is drawn;
//   - an active window of its own: activation is only what ActivateMemoryWindow sends; no default
//     handling gives an activated window the focus;
//   - z-order, overlap and clipping between windows: each window paints its own surface, children are
//     not composed into their parent's;
//   - frames and title bars: a form's window is its client area; forms are centred on a fixed
//     1024 x 768 screen;
//   - the system colours of a real desktop: a fixed classic table stands in;
//   - a window the system refuses, except on cue (FailNextMemoryWindow); device contexts.
#pragma once

#include "Controls.h"
#include "Dialogs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A pixel that nothing has painted since the surface was made (no RGB value has a high byte).
constexpr uint32_t UnpaintedPixel = 0xFF000000u;

enum class TCanvasOpKind {
    BrushColor, // the brush colour was set (Color: as written, unresolved)
    FillRect,   // Rect filled with Color (resolved RGB), even when Rect is empty
    Frame,      // one Frame3D ring on Rect: Color on top and left, Color2 on bottom and right
    Erase,      // background erase of the whole window with Color, by a paint request
    Text,       // Text drawn with Font at Rect's top-left corner (the glyphs are not drawn)
    Draw,       // a bitmap drawn at Rect
};

struct TCanvasOp {
    TCanvasOpKind Kind;
    TRect Rect;
    TColor Color;
    TColor Color2;
    std::string Text;
    TFont Font;
    uint64_t Sequence; // counts every operation of every window, so tests can order them across windows
};

// The window's pixels (RGB, red in the lowest byte), row by row; empty before it has a window.
const std::vector<uint32_t>& MemoryPixels(TWinControl* Control);
uint32_t MemoryPixel(TWinControl* Control, int32_t X, int32_t Y);

const std::vector<TCanvasOp>& MemoryCanvasLog(TWinControl* Control);
void ClearMemoryCanvasLog(TWinControl* Control);

// The fixed system colour table that stands in for the window system's (classic Windows scheme).
TColor MemorySysColor(int Index);

// The virtual screen that forms are centred on.
constexpr int32_t MemoryScreenWidth = 1024, MemoryScreenHeight = 768;

// Real input, queued as the window system queues it (see QueueMemoryMouseInput): handled when the test
// next processes messages, after the posted ones, never by a disabled window, and sent to the window
// that holds the mouse capture. X and Y are in Control's client coordinates.
void MouseInput(TWinControl* Control, uint32_t Msg, int X, int Y, uintptr_t Keys = 0);
// A left press and release at (X, Y) of Control.
void ClickInput(TWinControl* Control, int X, int Y);
// A key press (WM_KEYDOWN with a virtual key) or a typed character (WM_CHAR) for Control.
void KeyInput(TWinControl* Control, uint32_t Msg, uintptr_t WParam);
// A key press for whichever window has the keyboard focus when it is handled, as the keyboard
// delivers it. Tab moves the focus to the next tab stop of the focused control's form.
void FocusedKeyInput(uint32_t Msg, uintptr_t WParam);
// Moves the keyboard focus, as the window system does when another window (a box) takes it; null
// takes it from every control of the program.
void SetMemoryFocus(TWinControl* Control);
// The window manager activates a top-level window (a form, or the application window for its task-bar
// button or Alt+Tab), at once: the form whose control has the focus is told WM_ACTIVATE with WA_INACTIVE,
// the focus leaves the program's controls, and Wnd is told WM_ACTIVATE with WA_ACTIVE. Null stands for
// another program's window: the program only loses the activation.
void ActivateMemoryWindow(TWindowHandle Wnd);
// The window system gives the keyboard focus to Wnd itself, at once: the control that had it is told
// WM_KILLFOCUS, then Wnd WM_SETFOCUS.
void FocusMemoryWindow(TWindowHandle Wnd);
// Makes the next window the backend is asked for fail to be made, as the window system may refuse one:
// that control's CreateHandle throws EWindowError and the control stays without a window.
void FailNextMemoryWindow();
// Typed text, one WM_CHAR per character.
void TypeInput(TWinControl* Control, const std::string& Text);

// The warning boxes shown so far, outermost first in the order they came up.
struct TMemoryBox {
    std::string Caption;
    std::string Text;
    TMsgDlgType Kind;
    int Depth; // 1 for a box over no other box, 2 for one shown while another is up, ...
};
const std::vector<TMemoryBox>& MemoryBoxes();
void ClearMemoryBoxes();
// What happens while a box is up: the action runs with every top-level window disabled, and the box
// is dismissed when it returns. It may post messages, queue input, process messages (as the box's own
// modal loop does) and so open further boxes. Without an action the box processes the pending messages
// once and is dismissed.
using TMemoryBoxAction = std::function<void(const TMemoryBox&)>;
void SetMemoryBoxAction(TMemoryBoxAction Action);
