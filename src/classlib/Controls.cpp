#include "Controls.h"

#include <algorithm>

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    TControl::SetParent(nullptr);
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
