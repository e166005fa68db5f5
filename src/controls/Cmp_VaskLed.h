// TVaskLed: an integer shown as a vertical column of equal blocks in one lit and one dark colour,
// filling from the bottom.
#pragma once

#include "Controls.h"

#include <cstdint>

class TVaskLed : public TCustomControl {
public:
    explicit TVaskLed(TComponent* AOwner);
    static const char* ClassName() { return "TVaskLed"; }

    int32_t Max() const { return FMax; }
    int32_t Position() const { return FPosition; }
    int32_t BlockACount() const { return FBlockACount; }
    TColor ActiveColor() const { return FActiveColor; }
    TColor DeadColor() const { return FDeadColor; }
    bool UseBorder() const { return FUseBorder; }

    void SetMax(int32_t Value);
    void SetPosition(int32_t Value);
    void SetBlockACount(int32_t Value);
    void SetActiveColor(TColor Value);
    void SetDeadColor(TColor Value);
    // Stored only: the change shows at the next paint.
    void SetUseBorder(bool Value);

    bool ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) override;

protected:
    void Paint() override;

private:
    int32_t FMax;
    int32_t FPosition;
    int32_t FBlockACount;
    TColor FActiveColor;
    TColor FDeadColor;
    bool FUseBorder;
};
