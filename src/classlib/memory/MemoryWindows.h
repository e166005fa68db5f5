// What the memory backend lets tests see of a windowed control: its pixels and a log of what its
// canvas and the paint requests drew on it.
#pragma once

#include "Controls.h"

#include <cstdint>
#include <vector>

// A pixel that nothing has painted since the surface was made (no RGB value has a high byte).
constexpr uint32_t UnpaintedPixel = 0xFF000000u;

enum class TCanvasOpKind {
    BrushColor, // the brush colour was set (Color: as written, unresolved)
    FillRect,   // Rect filled with Color (resolved RGB), even when Rect is empty
    Frame,      // one Frame3D ring on Rect: Color on top and left, Color2 on bottom and right
    Erase,      // background erase of the whole window with Color, by a paint request
};

struct TCanvasOp {
    TCanvasOpKind Kind;
    TRect Rect;
    TColor Color;
    TColor Color2;
};

// The window's pixels (RGB, red in the lowest byte), row by row; empty before it has a window.
const std::vector<uint32_t>& MemoryPixels(TWinControl* Control);
uint32_t MemoryPixel(TWinControl* Control, int32_t X, int32_t Y);

const std::vector<TCanvasOp>& MemoryCanvasLog(TWinControl* Control);
void ClearMemoryCanvasLog(TWinControl* Control);

// The fixed system colour table that stands in for the window system's (classic Windows scheme).
TColor MemorySysColor(int Index);
