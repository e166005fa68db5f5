#include "Graphics.h"

void TBrush::SetColor(TColor Value) {
    FColor = Value;
    FCanvas->BrushChanged();
}

void TCanvas::Frame3D(TRect& Rect, TColor TopColor, TColor BottomColor, int Width) {
    for (int ring = 0; ring < Width; ++ring) {
        FrameRing(Rect, TopColor, BottomColor);
        // Wraps rather than overflows for rectangles at the ends of the 32-bit range.
        auto step = [](int32_t v, int32_t d) { return int32_t(uint32_t(v) + uint32_t(d)); };
        Rect = ::Rect(step(Rect.Left, 1), step(Rect.Top, 1), step(Rect.Right, -1), step(Rect.Bottom, -1));
    }
}
