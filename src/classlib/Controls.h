// Controls: TControl (position, size, parent, colour, font, caption), TWinControl (a window of its
// own, with the one replaceable window procedure) and TCustomControl (a windowed control with a canvas
// and a Paint).
#pragma once

#include "Classes.h"
#include "Graphics.h"
#include "Messages.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TWinControl;
class TLayoutReader;
struct TLayoutObject;
struct TLayoutValue;
struct TCreateParams;

// Thrown where a control's window is made and the window system refuses it, so that no caller goes
// on with a control that has no window.
class EWindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Which buttons and keys were down, as a set of flags.
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssDouble = 64;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

// Where a control sits in its parent: where its layout put it, or along an edge.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetLeft(int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // True (the default): the control's background is its parent's colour, not its own.
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    // The colour the background is erased with: the parent's when ParentColor is set and there is a
    // parent, else the control's own.
    TColor BackgroundColor() const;

    // The font the control draws with: its parent's while ParentFont is set (the default), else its own.
    const TFont& Font() const;
    // Gives the control a font of its own (ParentFont becomes false).
    void SetFont(const TFont& Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);

    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& Value);

    // The mouse events that a layout may assign; none is assigned by default. A click is a left
    // button press and release on the control.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    // Takes one stored setting from a layout: false when the control has no property of that name.
    // Derived controls handle theirs and pass the rest on.
    virtual bool ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader);
    // Takes the settings of a layout's object, then creates its child objects inside this control, in
    // their order, and reads each of them in turn.
    void ReadObject(const TLayoutObject& Object, TLayoutReader& Reader);

protected:
    virtual void BoundsChanged() {}
    virtual void ColorChanged() {}
    virtual void FontChanged() {}
    virtual void CaptionChanged() {}

    // What the mouse messages turn into. The defaults raise the events; a click is raised on a left
    // release over the control that follows a left press on it, unless the control raises its own.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void Click();
    virtual void DblClick();
    // False for controls that raise OnClick themselves (the speed button).
    virtual bool ClicksOnRelease() const { return true; }
    // A left press that the window system ended by taking the mouse away (capture lost).
    virtual void MouseCaptureLost() {}

    // Set while one of the control's methods runs that may free the control (see TDestroyGuard).
    TDestroyGuard* FDestroyGuards = nullptr;

private:
    friend class TWinControl;
    // Raises the mouse events for a mouse message of the window system; false for other messages.
    bool MouseMessage(TWinControl* Window, const TMessage& Message);
    void ParentFontChanged();

    int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FLeftPressed = false; // a left press on the control that a release makes a click
    TWinControl* FParent = nullptr;
    TAlign FAlign = alNone;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
    TFont FFont;
    bool FParentFont = true;
    std::string FCaption;
};

// The backend's own state of one window (see Backend.h).
struct TWindowBackend;

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    void SetParent(TWinControl* AParent) override;
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int Index) const { return FControls[Index]; }

    // The window, created on first use (after its parent's). A control without a parent is a
    // top-level window. Null once the window system has destroyed the window on its own: it is not
    // made again behind the program's back.
    TWindowHandle Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }

    // On screen, and so able to draw: a top-level window once shown, a child while its parent is.
    bool Showing() const { return Parent() != nullptr ? ParentShowing() : FVisible; }

    // A disabled window takes no mouse or keyboard input; posted messages still reach it.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);

    int32_t TabOrder() const { return FTabOrder; }
    void SetTabOrder(int32_t Value) { FTabOrder = Value; }
    // Whether Tab stops at the control: the combo box yes; containers and drawn controls no.
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value) { FTabStop = Value; }
    // Able to take the keyboard focus now: on screen and enabled, it and every parent.
    bool CanFocus() const;
    // Gives the control the keyboard focus, and makes it its form's active control.
    void SetFocus();
    // True while the control, or a window inside it (a combo box's field), has the keyboard focus.
    bool Focused();

    // Marks the whole window for repainting with background erase; the paint comes later.
    void Invalidate();
    // Handles a pending paint of this window at once.
    void Update();
    // Invalidate with erase and paint at once.
    void Repaint();
    // Makes a top-level window visible (child windows are visible from creation).
    void Show();
    // Takes a top-level window off the screen.
    void Hide();

    // The client area's size: the whole control for a child, the inside of the frame for a form.
    virtual int32_t ClientWidth() const { return Width(); }
    virtual int32_t ClientHeight() const { return Height(); }

    // The one window procedure: every message for this window passes through it. Override it and
    // call the inherited one for what you do not handle.
    virtual void WndProc(TMessage& Message);

    bool ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) override;

    // The backend's seam (see Backend.h), for the backend's own code alone. The state it keeps for the
    // window (null while there is none), made by CreateHandle and freed by the backend.
    TWindowBackend* BackendState() const { return FBackend; }
    // The window system names the control's window before its creation returns (its first messages).
    void WindowCreated(TWindowHandle Wnd) { FHandle = Wnd; }
    // The window has gone and the backend has freed its state. BySystem: the window system destroyed it
    // on its own, and it is not made again behind the program's back.
    void WindowDestroyed(bool BySystem);
    // Runs the window procedure for a message the window system delivered: false when a handler freed
    // the control meanwhile, and nothing of it may be touched any more.
    bool DeliverMessage(TMessage& Message);

protected:
    // Paints the window's content after the background has been erased. DrawContext is the paint
    // request's device context (win32) or null (memory).
    virtual void PaintWindow(void* DrawContext) { (void)DrawContext; }
    // The kind of window to make. Here: place, size, caption, parent window and whether it is top-level;
    // derived controls add their class and styles after the backend's defaults.
    virtual void CreateParams(TCreateParams& Params);
    // Runs once the window exists, before its children's are made.
    virtual void CreateWnd() {}
    // Hands a message on to the window class's own procedure (a subclassed system control) or to
    // the default handling.
    void DefaultHandler(TMessage& Message);
    void BoundsChanged() override;
    void ColorChanged() override;
    void FontChanged() override;
    // Lays out the children that have an alignment, inside the client area.
    void AlignControls();

private:
    friend class TControl;
    bool ParentShowing() const;
    void CreateHandle();
    void DestroyHandle();
    // The backend's half of SetFocus: the window system's focus moves to the window.
    void FocusWindow();
    // The backend's half of SetEnabled: the window, if it has one, takes input again or no more.
    void EnabledChanged();

    std::vector<TControl*> FControls;
    TWindowHandle FHandle = nullptr;
    bool FVisible = false;    // shown, for a top-level window
    bool FWindowGone = false; // the window system destroyed the window on its own
    bool FEnabled = true;
    int32_t FTabOrder = -1;
    bool FTabStop = false;
    TWindowBackend* FBackend = nullptr;
};

class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    TCanvas* Canvas() { return &FCanvas; }

protected:
    virtual void Paint() {}
    void PaintWindow(void* DrawContext) override;

private:
    TCanvas FCanvas{this};
};

// The control whose window (or a window inside it) has the keyboard focus, or null.
TWinControl* FocusedControl();

// The window that has the mouse captured (every mouse message goes to it), or null.
TWinControl* MouseCaptureControl();
void SetMouseCapture(TWinControl* Control);
void ReleaseMouseCapture();
