// Colours, rectangles and the canvas that controls paint on. The same header serves every backend;
// what a canvas operation does to pixels is the backend's (memory surface or GDI device context).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);

// The RGB value a colour has right now: system colours are looked up in the backend's table
// (GetSysColor on win32). Any other high byte is ignored, as GDI would treat it as RGB.
TColor ColorToRGB(TColor Color);
// The backend's system colour of that index, as RGB.
TColor SysColorRGB(int Index);

// Character sets, as fonts and layouts name them.
constexpr uint8_t AnsiCharset = 0, DefaultCharset = 1, RussianCharset = 204;

using TFontStyles = uint8_t;
constexpr TFontStyles fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8;

// A font as a control uses it. The default is the class library's: "MS Sans Serif", 8 points at 96
// pixels per inch (a character height of 11 pixels, given as -11), window text colour.
struct TFont {
    std::string Name = "MS Sans Serif";
    int32_t Height = -11;
    TColor Color = clWindowText;
    uint8_t Charset = DefaultCharset;
    TFontStyles Style = 0;

    bool operator==(const TFont& Other) const {
        return Name == Other.Name && Height == Other.Height && Color == Other.Color &&
               Charset == Other.Charset && Style == Other.Style;
    }
    bool operator!=(const TFont& Other) const { return !(*this == Other); }
};

// A picture in memory: RGB pixels (red in the lowest byte), row by row from the top.
class TBitmap {
public:
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    TColor Pixel(int32_t X, int32_t Y) const { return FPixels[size_t(Y) * size_t(FWidth) + size_t(X)]; }
    const std::vector<uint32_t>& Pixels() const { return FPixels; }
    // A picture of that size in one RGB colour.
    void SetSize(int32_t Width, int32_t Height, TColor Rgb);
    void SetPixel(int32_t X, int32_t Y, TColor Rgb) { FPixels[size_t(Y) * size_t(FWidth) + size_t(X)] = Rgb; }

    // Reads a Windows bitmap file (uncompressed, 1, 4, 8, 24 or 32 bits a pixel, bottom-up or top-down).
    // False, and the bitmap unchanged, when the bytes are not such a file.
    bool LoadFromBmp(const uint8_t* Data, size_t Size);

private:
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    std::vector<uint32_t> FPixels;
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
};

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
    // The font of TextOutAt; a control sets it from its own font before drawing text.
    TFont& Font() { return FFont; }

    // Fills the rectangle with the brush colour; an empty rectangle covers nothing.
    void FillRect(const TRect& Rect);

    // A sunken or raised outline, Width rings deep, moving Rect inward by one pixel per ring. Each ring:
    // the left column and the top row in TopColor, then the right column and the bottom row in
    // BottomColor, so the top-right and bottom-left corners take BottomColor. Leaves the brush alone.
    void Frame3D(TRect& Rect, TColor TopColor, TColor BottomColor, int Width);

    // Text in the canvas font's colour with its top-left corner at (X, Y), on a transparent background.
    // (Named apart from <windows.h>'s TextOut, which is a macro.)
    void TextOutAt(int32_t X, int32_t Y, const std::string& Text);
    // The size that TextOutAt would cover with this text in the canvas font.
    TSize TextExtent(const std::string& Text);
    // The bitmap at its own size, its top-left corner at (X, Y).
    void Draw(int32_t X, int32_t Y, const TBitmap& Bitmap);

    TWinControl* Control() const { return FControl; }

    // The backend's seam (see Backend.h): the paint request's device context while one is handled
    // (win32), null otherwise; and the window's context that the backend holds for drawing outside one.
    void* PaintContext() const { return FPaintContext; }
    void* HeldContext() const { return FImmediateContext; }
    void SetHeldContext(void* Context) { FImmediateContext = Context; }

    // Drawing outside a paint request fetches the window's device context on first use and keeps it
    // until the outermost message handling ends (or the window goes), so that a bar write that fills
    // many blocks fetches it once. Releases every such context now.
    static void ReleaseImmediateContexts();

private:
    friend class TBrush;
    friend class TCustomControl;

    // Backend primitives. BeginDrawing readies the surface for one operation (and records it on the
    // memory backend); false when the control is not on screen and nothing may be drawn.
    enum class TDrawKind { Fill, Frame };
    bool BeginDrawing(TDrawKind Kind, const TRect& Rect, TColor Rgb, TColor Rgb2);
    void FillSolid(const TRect& Rect, TColor Rgb);
    void BrushChanged();
    void FrameRing(const TRect& Rect, TColor TopColor, TColor BottomColor);
    void ReleaseContext();

    TWinControl* FControl;
    TBrush FBrush{this};
    TFont FFont;
    // The paint request's device context while one is handled (win32), null otherwise.
    void* FPaintContext = nullptr;
    // The window's own device context for immediate drawing, held until released (win32).
    void* FImmediateContext = nullptr;
};
