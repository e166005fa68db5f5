// TLedDisplay: an integer shown as a bar of LED blocks in three colour zones, filling from the
// bottom (vertical) or from the left (horizontal).
#pragma once

#include "Controls.h"

#include <cstdint>

enum TLedDisplayOrientation : uint8_t { loHorizontal = 0, loVertical = 1 };

class TLedDisplay : public TCustomControl {
public:
    explicit TLedDisplay(TComponent* AOwner);
    static const char* ClassName() { return "TLedDisplay"; }

    // Paints all blocks at once in their lit or dark colours, and nothing else.
    void PaintLEDs();

    TLedDisplayOrientation Orientation() const { return FOrientation; }
    bool Ctl3D() const { return FCtl3D; }
    int32_t Spacing() const { return FSpacing; }
    int32_t Max() const { return FMax; }
    int32_t Position() const { return FPosition; }
    int32_t BlockACount() const { return FBlockACount; }
    int32_t BlockBCount() const { return FBlockBCount; }
    int32_t BlockCCount() const { return FBlockCCount; }
    TColor ActiveColor1() const { return FActiveColor1; }
    TColor ActiveColor2() const { return FActiveColor2; }
    TColor ActiveColor3() const { return FActiveColor3; }
    TColor DeadColor1() const { return FDeadColor1; }
    TColor DeadColor2() const { return FDeadColor2; }
    TColor DeadColor3() const { return FDeadColor3; }

    void SetOrientation(TLedDisplayOrientation Value);
    void SetCtl3D(bool Value);
    void SetSpacing(int32_t Value);
    void SetMax(int32_t Value);
    void SetPosition(int32_t Value);
    void SetBlockACount(int32_t Value);
    void SetBlockBCount(int32_t Value);
    void SetBlockCCount(int32_t Value);
    void SetActiveColor1(TColor Value);
    void SetActiveColor2(TColor Value);
    void SetActiveColor3(TColor Value);
    void SetDeadColor1(TColor Value);
    void SetDeadColor2(TColor Value);
    void SetDeadColor3(TColor Value);

    bool ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) override;

protected:
    void Paint() override;

private:
    void SetBlockCount(int32_t& Field, int32_t Value);
    void SetColorField(TColor& Field, TColor Value);
    // T, or 0 when the three counts add up beyond 32 bits and the bar has no geometry.
    int32_t BlockCount() const;
    // Cell start along the length of block N (1-based) and the cell length s.
    int32_t CellStart(int32_t N, int32_t T) const;
    TRect BlockRect(int32_t N, int32_t T) const;
    TRect FrameRect(int32_t N, int32_t T) const;

    TLedDisplayOrientation FOrientation;
    bool FCtl3D;
    int32_t FSpacing;
    int32_t FMax;
    int32_t FPosition;
    int32_t FBlockACount;
    int32_t FBlockBCount;
    int32_t FBlockCCount;
    TColor FActiveColor1;
    TColor FActiveColor2;
    TColor FActiveColor3;
    TColor FDeadColor1;
    TColor FDeadColor2;
    TColor FDeadColor3;
};
