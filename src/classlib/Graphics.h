// Colours, rectangles and the canvas that controls paint on. The same header serves every backend;
// what a canvas operation does to pixels is the backend's (memory surface or GDI device context).
#pragma once

#include <cstdint>

// A colour: with the high byte 0 an RGB value, red in the lowest byte, then green, then blue. With the
// high byte 0xFF the low byte is the index of a system colour, looked up when painting.
using TColor = uint32_t;

constexpr TColor RGBColor(uint8_t R, uint8_t G, uint8_t B) {
    return TColor(R) | (TColor(G) << 8) | (TColor(B) << 16);
}
constexpr TColor SystemColor(uint8_t Index) {
    return 0xFF000000u | Index;
}

constexpr TColor clBlack = RGBColor(0, 0, 0);
constexpr TColor clMaroon = RGBColor(128, 0, 0);
constexpr TColor clGreen = RGBColor(0, 128, 0);
constexpr TColor clOlive = RGBColor(128, 128, 0);
constexpr TColor clSilver = RGBColor(192, 192, 192);
constexpr TColor clRed = RGBColor(255, 0, 0);
constexpr TColor clLime = RGBColor(0, 255, 0);
constexpr TColor clYellow = RGBColor(255, 255, 0);
constexpr TColor clWhite = RGBColor(255, 255, 255);

constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);

// The RGB value a colour has right now: system colours are looked up in the backend's table
// (GetSysColor on win32). Any other high byte is ignored, as GDI would treat it as RGB.
TColor ColorToRGB(TColor Color);

// Half-open: covers Left <= x < Right and Top <= y < Bottom; empty when either end is not beyond
// its start.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect& Other) const {
        return Left == Other.Left && Top == Other.Top && Right == Other.Right && Bottom == Other.Bottom;
    }
    bool operator!=(const TRect& Other) const { return !(*this == Other); }
};

inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    return TRect{Left, Top, Right, Bottom};
}

class TCanvas;
class TWinControl;

class TBrush {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

private:
    friend class TCanvas;
    explicit TBrush(TCanvas* Canvas) : FCanvas(Canvas) {}
    TCanvas* FCanvas;
    TColor FColor = clWhite;
};

// A control's drawing surface. It draws inside a paint request (on the paint's device context) and at
// any other moment (immediate drawing, straight onto the window). A control that has no parent window
// is not on screen, and its canvas draws nothing.
class TCanvas {
public:
    explicit TCanvas(TWinControl* Control) : FControl(Control) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush* Brush() { return &FBrush; }

    // Fills the rectangle with the brush colour; an empty rectangle covers nothing.
    void FillRect(const TRect& Rect);

    // A sunken or raised outline, Width rings deep, moving Rect inward by one pixel per ring. Each ring:
    // the left column and the top row in TopColor, then the right column and the bottom row in
    // BottomColor, so the top-right and bottom-left corners take BottomColor. Leaves the brush alone.
    void Frame3D(TRect& Rect, TColor TopColor, TColor BottomColor, int Width);

    TWinControl* Control() const { return FControl; }

    // Holds one device context for a run of immediate drawing, so that a bar write that fills many
    // blocks fetches the window's context once instead of once per rectangle. Inside a paint request,
    // off screen, and on the memory backend it does nothing.
    class TDrawScope {
    public:
        explicit TDrawScope(TCanvas* Canvas);
        ~TDrawScope();
        TDrawScope(const TDrawScope&) = delete;
        TDrawScope& operator=(const TDrawScope&) = delete;

    private:
        TCanvas* FCanvas;
        bool FOwned = false;
    };

private:
    friend class TBrush;
    friend class TCustomControl;
    friend struct TBackendAccess;

    // Backend primitives.
    void BrushChanged();
    void FrameRing(const TRect& Rect, TColor TopColor, TColor BottomColor);

    TWinControl* FControl;
    TBrush FBrush{this};
    // The paint request's device context while one is handled (win32), null otherwise.
    void* FPaintContext = nullptr;
};
