#include "Buttons.h"

#include "Layout.h"

TSpeedButton::TSpeedButton(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 23, 22);
}

void TSpeedButton::SetDown(bool Value) {
    // A grouped button that may not be raised by hand stays down; a plain push button never latches.
    if (FGroupIndex == 0) Value = false;
    if (Value == FDown) return;
    if (!Value && !FAllowAllUp) return;
    FDown = Value;
    // The other buttons of the group go up when this one goes down.
    if (FDown && Parent() != nullptr)
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TSpeedButton*>(Parent()->Controls(i));
                other != nullptr && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
                other->FDown = false;
                other->Invalidate();
            }
    Invalidate();
}

void TSpeedButton::SetHeld(bool Value) {
    if (Value == FHeld) return;
    FHeld = Value;
    Repaint();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft) {
        FDragging = true;
        SetHeld(true);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y) {
    // Dragged off, the button looks up again; dragged back, pressed.
    if (FDragging) SetHeld(X >= 0 && Y >= 0 && X < Width() && Y < Height());
    TCustomControl::MouseMove(Shift, X, Y);
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TDestroyGuard guard(FDestroyGuards);
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (guard.Destroyed() || Button != mbLeft || !FDragging) return;
    FDragging = false;
    const bool over = X >= 0 && Y >= 0 && X < Width() && Y < Height();
    FHeld = false;
    if (!over) {
        Repaint();
        return;
    }
    // The state flips first, so that the click handler sees the new one.
    if (FGroupIndex != 0) SetDown(!FDown);
    Repaint();
    Click();
}

void TSpeedButton::MouseCaptureLost() {
    FDragging = false;
    SetHeld(false);
}

void TSpeedButton::Paint() {
    TCanvas* c = Canvas();
    TRect r = Rect(0, 0, Width(), Height());
    const bool pressed = Pressed();
    if (pressed) {
        c->Frame3D(r, cl3DDkShadow, clBtnHighlight, 1);
        c->Frame3D(r, clBtnShadow, cl3DLight, 1);
    } else {
        c->Frame3D(r, clBtnHighlight, cl3DDkShadow, 1);
        c->Frame3D(r, cl3DLight, clBtnShadow, 1);
    }
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    if (FDown && !FHeld) {
        // A latched button shows a light checked face, as the class library draws it.
        TBitmap pattern;
        pattern.SetSize(r.Right - r.Left, r.Bottom - r.Top, ColorToRGB(clBtnFace));
        for (int32_t y = 0; y < pattern.Height(); ++y)
            for (int32_t x = y & 1; x < pattern.Width(); x += 2)
                pattern.SetPixel(x, y, ColorToRGB(clBtnHighlight));
        c->Draw(r.Left, r.Top, pattern);
    }
    c->Font() = Font();
    c->Font().Color = clBtnText;
    const TSize extent = c->TextExtent(Caption());
    const int32_t shift = pressed ? 1 : 0;
    c->TextOutAt((Width() - extent.cx) / 2 + shift, (Height() - extent.cy) / 2 + shift, Caption());
}

bool TSpeedButton::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
    if (Name == "GroupIndex")
        SetGroupIndex(Reader.Integer(Value));
    else if (Name == "AllowAllUp")
        SetAllowAllUp(Reader.Boolean(Value));
    else if (Name == "Down")
        SetDown(Reader.Boolean(Value));
    else
        return TCustomControl::ReadProperty(Name, Value, Reader);
    return true;
}
