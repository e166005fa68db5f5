// Controls: TControl (position, size, parent, colour), TWinControl (a window of its own, with the one
// replaceable window procedure) and TCustomControl (a windowed control with a canvas and a Paint).
#pragma once

#include "Classes.h"
#include "Graphics.h"
#include "Messages.h"

#include <cstdint>
#include <vector>

class TWinControl;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Which buttons and keys were down, as a set of flags.
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32,
                      ssDouble = 64;

using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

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

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // True (the default): the control's background is its parent's colour, not its own.
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    // The colour the background is erased with: the parent's when ParentColor is set and there is a
    // parent, else the control's own.
    TColor BackgroundColor() const;

    // The mouse events that a layout may assign; none is assigned by default. A click is a left
    // button press and release on the control.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;

protected:
    virtual void BoundsChanged() {}
    virtual void ColorChanged() {}

private:
    friend class TWinControl;
    // Raises the mouse events for a mouse message of the window system; false for other messages.
    bool MouseMessage(const TMessage& Message);

    int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    bool FLeftPressed = false; // a left press on the control that a release makes a click
    TWinControl* FParent = nullptr;
    TColor FColor = clBtnFace;
    bool FParentColor = true;
};

struct TWindowBackend;

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    void SetParent(TWinControl* AParent) override;
    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int Index) const { return FControls[Index]; }

    // The window, created on first use (after its parent's). A control without a parent is a
    // top-level window.
    TWindowHandle Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }

    // On screen, and so able to draw: a top-level window once shown, a child while its parent is.
    bool Showing() const { return Parent() != nullptr ? ParentShowing() : FVisible; }

    // Marks the whole window for repainting with background erase; the paint comes later.
    void Invalidate();
    // Handles a pending paint of this window at once.
    void Update();
    // Invalidate with erase and paint at once.
    void Repaint();
    // Makes a top-level window visible (child windows are visible from creation).
    void Show();

    // The one window procedure: every message for this window passes through it. Override it and
    // call the inherited one for what you do not handle.
    virtual void WndProc(TMessage& Message);

protected:
    // Paints the window's content after the background has been erased. DrawContext is the paint
    // request's device context (win32) or null (memory).
    virtual void PaintWindow(void* DrawContext) { (void)DrawContext; }
    void BoundsChanged() override;
    void ColorChanged() override;

private:
    friend class TControl;
    friend struct TBackendAccess;
    bool ParentShowing() const;
    void CreateHandle();
    void DestroyHandle();

    std::vector<TControl*> FControls;
    TWindowHandle FHandle = nullptr;
    bool FVisible = false; // shown, for a top-level window
    TWindowBackend* FBackend = nullptr;
};

class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);

    TCanvas* Canvas() { return &FCanvas; }

protected:
    virtual void Paint() {}
    void PaintWindow(void* DrawContext) override;

private:
    TCanvas FCanvas{this};
};
