/*
 * Draws an integer as a vertical column of equal blocks lit from the bottom. The setters store a
 * value and redraw, except SetUseBorder, which only stores. Paint scales Position against Max onto
 * the block count and fills each cell in the lit or dark colour. ReadProperty maps layout property
 * names onto those setters.
 */
#include "Cmp_VaskLed.h"

#include "Layout.h"

#include "BarArithmetic.h"

using namespace BarArithmetic;

TVaskLed::TVaskLed(TComponent* AOwner) : TCustomControl(AOwner) {
    SetHeight(100);
    SetWidth(30);
    FMax = 33;
    FPosition = 0;
    FBlockACount = 33;
    FActiveColor = clLime;
    FDeadColor = clGreen;
    FUseBorder = false;
}

void TVaskLed::SetMax(int32_t Value) {
    if (Value == FMax) return;
    FMax = Value;
    Repaint();
}

void TVaskLed::SetPosition(int32_t Value) {
    if (Value == FPosition) return;
    FPosition = Value;
    Paint();
}

void TVaskLed::SetBlockACount(int32_t Value) {
    // Compared as written: 0 written to a count of 1 stores 1 again and still repaints.
    if (Value == FBlockACount) return;
    FBlockACount = Value < 1 ? 1 : Value;
    Repaint();
}

void TVaskLed::SetActiveColor(TColor Value) {
    FActiveColor = Value;
    Paint();
}

void TVaskLed::SetDeadColor(TColor Value) {
    FDeadColor = Value;
    Paint();
}

void TVaskLed::SetUseBorder(bool Value) {
    FUseBorder = Value;
}

void TVaskLed::Paint() {
    const int32_t N = FBlockACount;
    const int32_t border = FUseBorder ? 1 : 0;
    // A Max of 0 has no scale to divide by: the bar shows every block dark.
    int32_t lit = FMax == 0 ? 0 : Div(Mul(FPosition, N), FMax);
    // A Position above Max would light more blocks than exist, so the count is capped at N and
    // every block shows lit.
    if (lit > N) lit = N;
    const int32_t s = Div(Height(), N);
    for (int64_t n = 1; n <= N; ++n) {
        // Block 1 gets the largest offset, (N-1)*Height/N, so it sits at the bottom and the column
        // fills upward. Block N starts at 0, the top.
        const int32_t c = Div(Mul(N - int32_t(n), Height()), N);
        Canvas()->Brush()->SetColor(n <= lit ? FActiveColor : FDeadColor);
        // Each cell spans from one past its start to start+s, so its first row stays unpainted as
        // the gap between blocks. UseBorder insets both sides by one.
        Canvas()->FillRect(Rect(border, Add(c, 1), Sub(Width(), border), Add(c, s)));
    }
}

// A name that is not one of this control's own goes to the base class, which decides whether it is
// known.
bool TVaskLed::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
    if (Name == "Max")
        SetMax(Reader.Integer(Value));
    else if (Name == "Position")
        SetPosition(Reader.Integer(Value));
    else if (Name == "BlockACount")
        SetBlockACount(Reader.Integer(Value));
    else if (Name == "ActiveColor")
        SetActiveColor(Reader.Color(Value));
    else if (Name == "DeadColor")
        SetDeadColor(Reader.Color(Value));
    else if (Name == "UseBorder")
        SetUseBorder(Reader.Boolean(Value));
    else
        return TCustomControl::ReadProperty(Name, Value, Reader);
    return true;
}
