#include "Controls.h"

#include <algorithm>

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    TControl::SetParent(nullptr);
}

namespace {
// The window system's mouse messages and their key flags, the same on every backend.
// Press, release and double click of the left, right and middle buttons follow in that order.
constexpr uint32_t MouseMove = 0x200, LeftDown = 0x201, LeftDouble = 0x203, RightDouble = 0x206,
                   MiddleDouble = 0x209;
constexpr uintptr_t KeyLeft = 1, KeyRight = 2, KeyShift = 4, KeyControl = 8, KeyMiddle = 0x10;

TShiftState ShiftOf(uintptr_t Keys) {
    TShiftState s = 0;
    if (Keys & KeyShift) s |= ssShift;
    if (Keys & KeyControl) s |= ssCtrl;
    if (Keys & KeyLeft) s |= ssLeft;
    if (Keys & KeyRight) s |= ssRight;
    if (Keys & KeyMiddle) s |= ssMiddle;
    return s;
}
} // namespace

bool TControl::MouseMessage(const TMessage& Message) {
    if (Message.Msg < MouseMove || Message.Msg > MiddleDouble) return false;
    // Client coordinates as signed 16-bit words: left of or above the control they are negative.
    const int x = static_cast<int16_t>(Message.LParam & 0xFFFF);
    const int y = static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF);
    TShiftState shift = ShiftOf(Message.WParam);
    if (Message.Msg == MouseMove) {
        if (OnMouseMove) OnMouseMove(this, shift, x, y);
        return true;
    }
    const uint32_t step = (Message.Msg - LeftDown) % 3; // 0 press, 1 release, 2 double click
    const TMouseButton button = Message.Msg <= LeftDouble    ? mbLeft
                                : Message.Msg <= RightDouble ? mbRight
                                                             : mbMiddle;
    if (step == 1) {
        // A click ends on the control; the click comes before the release, as the class library's
        // users expect.
        const bool click = button == mbLeft && FLeftPressed && x >= 0 && y >= 0 && x < FWidth && y < FHeight;
        if (button == mbLeft) FLeftPressed = false;
        if (click && OnClick) OnClick(this);
        if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
        return true;
    }
    if (step == 2) {
        shift |= ssDouble;
        if (button == mbLeft && OnDblClick) OnDblClick(this);
    }
    if (button == mbLeft) FLeftPressed = true;
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
    return true;
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    BoundsChanged();
}

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == FParent) return;
    if (FParent != nullptr) {
        auto& list = FParent->FControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FParent = AParent;
    if (FParent != nullptr) FParent->FControls.push_back(this);
}

void TControl::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    FParentColor = false;
    ColorChanged();
}

void TControl::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    FParentColor = Value;
    ColorChanged();
}

TColor TControl::BackgroundColor() const {
    // Followed up the chain: a control on a panel that takes the form's colour takes it too.
    return FParentColor && FParent != nullptr ? FParent->BackgroundColor() : FColor;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Children are their owners' to free; here they only lose their parent (and their windows).
    while (!FControls.empty())
        FControls.back()->SetParent(nullptr);
    DestroyHandle();
}

void TWinControl::SetParent(TWinControl* AParent) {
    if (AParent == Parent()) return;
    // The window is made again, under the new parent, when it is next needed.
    DestroyHandle();
    TControl::SetParent(AParent);
    if (AParent != nullptr && Showing()) Invalidate();
}

bool TWinControl::ParentShowing() const {
    return Parent()->Showing();
}

TWindowHandle TWinControl::Handle() {
    // The parent's window comes first, and brings ours with it as one of its children.
    if (FHandle == nullptr && Parent() != nullptr) Parent()->Handle();
    if (FHandle == nullptr) {
        CreateHandle();
        // A window brings the windows of its windowed children with it.
        for (TControl* child : FControls)
            if (auto* win = dynamic_cast<TWinControl*>(child)) win->Handle();
    }
    return FHandle;
}

void TWinControl::Repaint() {
    if (!Showing()) return;
    Invalidate();
    Update();
}

void TWinControl::ColorChanged() {
    // Children that take this colour as their background must be erased again too, and theirs.
    Invalidate();
    for (TControl* child : FControls)
        if (auto* win = dynamic_cast<TWinControl*>(child); win != nullptr && win->ParentColor())
            win->ColorChanged();
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

void TCustomControl::PaintWindow(void* DrawContext) {
    // Paint requests can nest (a Paint that calls Repaint); each restores the one it interrupted.
    void* outer = FCanvas.FPaintContext;
    FCanvas.FPaintContext = DrawContext;
    Paint();
    FCanvas.FPaintContext = outer;
}
