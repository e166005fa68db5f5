// Extended controls: the image and the panel.
#pragma once

#include "Controls.h"

// A stored picture shown at its top-left corner; with AutoSize the control takes the picture's size.
class TImage : public TCustomControl {
public:
    explicit TImage(TComponent* AOwner);
    static const char* ClassName() { return "TImage"; }

    const TBitmap& Picture() const { return FPicture; }
    void SetPicture(const TBitmap& Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);

    bool ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) override;

protected:
    void Paint() override;

private:
    void AdjustSize();
    TBitmap FPicture;
    bool FAutoSize = false;
};

enum TPanelBevel { bvNone, bvLowered, bvRaised, bvSpace };

// A container in the button face colour, with an optional bevel and a centred caption.
class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* AOwner);
    static const char* ClassName() { return "TPanel"; }

    TPanelBevel BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TPanelBevel Value);

    bool ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) override;

protected:
    void Paint() override;
    void CaptionChanged() override { Invalidate(); }

private:
    TPanelBevel FBevelOuter = bvRaised;
};
