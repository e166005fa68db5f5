// The speed button: a flat push button that, in a group, stays down until clicked again.
#pragma once

#include "Controls.h"

class TSpeedButton : public TCustomControl {
public:
    explicit TSpeedButton(TComponent* AOwner);
    static const char* ClassName() { return "TSpeedButton"; }

    // Buttons of the same non-zero group act together; 0 is a plain push button.
    int32_t GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t Value) { FGroupIndex = Value; }
    // With AllowAllUp a grouped button can be raised by clicking it again.
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value) { FAllowAllUp = Value; }
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    // Shown pressed: while held down by the mouse, or while Down.
    bool Pressed() const { return FDown || FHeld; }

    bool ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) override;

protected:
    void Paint() override;
    void CaptionChanged() override { Invalidate(); }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    bool ClicksOnRelease() const override { return false; }
    void MouseCaptureLost() override;

private:
    void SetHeld(bool Value);
    int32_t FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FDown = false;
    bool FDragging = false; // a left press on the button whose release has not come
    bool FHeld = false;     // the pointer is on the button while dragging
};
