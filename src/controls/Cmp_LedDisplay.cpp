/*
 * Draws a bar of LED blocks in three zones, A, B and C, each with its own lit and unlit colour,
 * lighting Position × T ÷ Max of the T blocks in all, capped at T. CellStart gives block n's place
 * along the bar, and BlockRect and FrameRect turn it into the LED and its frame through Oriented.
 * Paint draws the frames when Ctl3D is on, then calls PaintLEDs to fill every block. The Position
 * and colour setters call only PaintLEDs, while the setters that change the geometry ask for a
 * full Repaint. All of the geometry uses BarArithmetic's wrapping operations.
 */
#include "Cmp_LedDisplay.h"

#include "Layout.h"

#include "BarArithmetic.h"

using namespace BarArithmetic;

// The defaults give a 30×200 vertical bar of 7, 3 and 1 blocks, lit lime, yellow and red, and
// unlit green, olive and maroon.
TLedDisplay::TLedDisplay(TComponent* AOwner) : TCustomControl(AOwner) {
    SetHeight(200);
    SetWidth(30);
    FOrientation = loVertical;
    FCtl3D = true;
    FSpacing = 2;
    FMax = 10;
    FPosition = 0;
    FBlockACount = 7;
    FBlockBCount = 3;
    FBlockCCount = 1;
    FActiveColor1 = clLime;
    FActiveColor2 = clYellow;
    FActiveColor3 = clRed;
    FDeadColor1 = clGreen;
    FDeadColor2 = clOlive;
    FDeadColor3 = clMaroon;
}

void TLedDisplay::SetOrientation(TLedDisplayOrientation Value) {
    if (Value == FOrientation) return;
    FOrientation = Value;
    Repaint();
}

void TLedDisplay::SetCtl3D(bool Value) {
    if (Value == FCtl3D) return;
    FCtl3D = Value;
    Repaint();
}

void TLedDisplay::SetSpacing(int32_t Value) {
    if (Value == FSpacing) return;
    FSpacing = Value;
    Repaint();
}

void TLedDisplay::SetMax(int32_t Value) {
    if (Value == FMax) return;
    FMax = Value;
    Repaint();
}

// A new position refills only the blocks and leaves the frames as they are.
void TLedDisplay::SetPosition(int32_t Value) {
    if (Value == FPosition) return;
    FPosition = Value;
    PaintLEDs();
}

void TLedDisplay::SetBlockCount(int32_t& Field, int32_t Value) {
    // Compared as written: 0 written to a count of 1 stores 1 again and still repaints.
    if (Value == Field) return;
    Field = Value < 1 ? 1 : Value;
    Repaint();
}

void TLedDisplay::SetBlockACount(int32_t Value) {
    SetBlockCount(FBlockACount, Value);
}
void TLedDisplay::SetBlockBCount(int32_t Value) {
    SetBlockCount(FBlockBCount, Value);
}
void TLedDisplay::SetBlockCCount(int32_t Value) {
    SetBlockCount(FBlockCCount, Value);
}

// There is no equality check here, so every write refills the blocks, even when the colour is
// unchanged.
void TLedDisplay::SetColorField(TColor& Field, TColor Value) {
    Field = Value;
    PaintLEDs();
}

void TLedDisplay::SetActiveColor1(TColor Value) {
    SetColorField(FActiveColor1, Value);
}
void TLedDisplay::SetActiveColor2(TColor Value) {
    SetColorField(FActiveColor2, Value);
}
void TLedDisplay::SetActiveColor3(TColor Value) {
    SetColorField(FActiveColor3, Value);
}
void TLedDisplay::SetDeadColor1(TColor Value) {
    SetColorField(FDeadColor1, Value);
}
void TLedDisplay::SetDeadColor2(TColor Value) {
    SetColorField(FDeadColor2, Value);
}
void TLedDisplay::SetDeadColor3(TColor Value) {
    SetColorField(FDeadColor3, Value);
}

int32_t TLedDisplay::BlockCount() const {
    // The counts are summed in 64 bits, and a total past INT32_MAX gives 0, which PaintLEDs takes
    // to mean there is nothing to draw.
    const int64_t total = int64_t(FBlockACount) + FBlockBCount + FBlockCCount;
    return total > INT32_MAX ? 0 : int32_t(total);
}

int32_t TLedDisplay::CellStart(int32_t N, int32_t T) const {
    const int32_t length = FOrientation == loVertical ? Height() : Width();
    // Vertical bars number their blocks from the bottom and horizontal ones from the left. With a
    // height of 200 and T = 11, block 1 starts at 10 × 200 / 11 = 181 and block 11 starts at 0.
    const int32_t cell = FOrientation == loVertical ? T - N : N - 1;
    return Div(Mul(cell, length), T);
}

namespace {
// A rectangle from along-the-length and across coordinates.
TRect Oriented(TLedDisplayOrientation Orientation, int32_t AlongStart, int32_t AlongEnd, int32_t AcrossStart,
               int32_t AcrossEnd) {
    return Orientation == loVertical ? Rect(AcrossStart, AlongStart, AcrossEnd, AlongEnd)
                                     : Rect(AlongStart, AcrossStart, AlongEnd, AcrossEnd);
}
} // namespace

TRect TLedDisplay::BlockRect(int32_t N, int32_t T) const {
    const int32_t length = FOrientation == loVertical ? Height() : Width();
    const int32_t cross = FOrientation == loVertical ? Width() : Height();
    // Each cell is length / T long. The LED sits one pixel inside the cell's start, ends spacing
    // plus one short of the cell's end, and keeps two pixels from each side across. For a vertical
    // 30×200 bar with T = 11, spacing 2 and block 1: s = 18 and c = 181, so the LED spans 182..196
    // along and 2..28 across.
    const int32_t s = Div(length, T);
    const int32_t c = CellStart(N, T);
    return Oriented(FOrientation, Add(c, 1), Sub(Sub(Add(c, s), FSpacing), 1), 2, Sub(cross, 2));
}

TRect TLedDisplay::FrameRect(int32_t N, int32_t T) const {
    const int32_t length = FOrientation == loVertical ? Height() : Width();
    const int32_t cross = FOrientation == loVertical ? Width() : Height();
    const int32_t s = Div(length, T);
    const int32_t c = CellStart(N, T);
    // For that same block the frame spans 181..197 along and 1..29 across, one pixel outside the
    // LED on every side.
    return Oriented(FOrientation, c, Sub(Add(c, s), FSpacing), 1, Sub(cross, 1));
}

void TLedDisplay::PaintLEDs() {
    // A Max of 0 is turned into 1 before the division, so Div never receives a zero divisor from
    // here.
    if (FMax == 0) SetMax(1);
    const int32_t T = BlockCount();
    if (T == 0) return;
    // Position 5 of Max 10 with T = 11 lights 55 / 10 = 5 blocks. A position past Max is capped at
    // T, and a negative result lights none.
    int32_t lit = Div(Mul(FPosition, T), FMax);
    if (lit > T) lit = T;

    struct TZone {
        int32_t Count;
        TColor Active, Dead;
    };
    const TZone zones[] = {{FBlockACount, FActiveColor1, FDeadColor1},
                           {FBlockBCount, FActiveColor2, FDeadColor2},
                           {FBlockCCount, FActiveColor3, FDeadColor3}};
    int64_t n = 1; // 64 bits, so that counting past a block count of INT32_MAX cannot overflow
    // Blocks are numbered 1..T straight through the zones, so A's blocks light before B's, and B's
    // before C's.
    for (const TZone& zone : zones) {
        for (int32_t i = 0; i < zone.Count; ++i, ++n) {
            Canvas()->Brush()->SetColor(n <= lit ? zone.Active : zone.Dead);
            Canvas()->FillRect(BlockRect(int32_t(n), T));
        }
    }
}

void TLedDisplay::Paint() {
    if (FCtl3D) {
        const int32_t T = BlockCount();
        // Last block first: top to bottom when vertical, right to left when horizontal.
        for (int32_t n = T; n >= 1; --n) {
            TRect frame = FrameRect(n, T);
            Canvas()->Frame3D(frame, clBtnShadow, clBtnHighlight, 1);
        }
    }
    PaintLEDs();
}

bool TLedDisplay::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
    // Each known name goes through its setter, so the clamping and repainting work as they do when
    // code sets the property. An unknown name goes to TCustomControl, whose answer is returned.
    if (Name == "Orientation")
        SetOrientation(Reader.Enum<TLedDisplayOrientation>(
            Value, {{"loHorizontal", loHorizontal}, {"loVertical", loVertical}}));
    else if (Name == "Ctl3D")
        SetCtl3D(Reader.Boolean(Value));
    else if (Name == "Spacing")
        SetSpacing(Reader.Integer(Value));
    else if (Name == "Max")
        SetMax(Reader.Integer(Value));
    else if (Name == "Position")
        SetPosition(Reader.Integer(Value));
    else if (Name == "BlockACount")
        SetBlockACount(Reader.Integer(Value));
    else if (Name == "BlockBCount")
        SetBlockBCount(Reader.Integer(Value));
    else if (Name == "BlockCCount")
        SetBlockCCount(Reader.Integer(Value));
    else if (Name == "ActiveColor1")
        SetActiveColor1(Reader.Color(Value));
    else if (Name == "ActiveColor2")
        SetActiveColor2(Reader.Color(Value));
    else if (Name == "ActiveColor3")
        SetActiveColor3(Reader.Color(Value));
    else if (Name == "DeadColor1")
        SetDeadColor1(Reader.Color(Value));
    else if (Name == "DeadColor2")
        SetDeadColor2(Reader.Color(Value));
    else if (Name == "DeadColor3")
        SetDeadColor3(Reader.Color(Value));
    else
        return TCustomControl::ReadProperty(Name, Value, Reader);
    return true;
}
