/*
 * Turns colours into RGB and draws fills and 3D frames through the backend primitives BeginDrawing
 * and FillSolid. It also decodes BMP bytes into a TBitmap, which is replaced only after every
 * pixel has decoded.
 */
#include "Graphics.h"

void TBrush::SetColor(TColor Value) {
    // The canvas is told of every assignment, even one that leaves the colour unchanged.
    FColor = Value;
    FCanvas->BrushChanged();
}

TColor ColorToRGB(TColor Color) {
    // Example: 0xFF00000F looks up system colour 15, while 0x120000FF is masked to 0x000000FF.
    if ((Color >> 24) == 0xFF) return SysColorRGB(int(Color & 0xFF));
    return Color & 0x00FFFFFFu;
}

void TCanvas::FillRect(const TRect& R) {
    const TColor rgb = ColorToRGB(FBrush.Color());
    // BeginDrawing runs before the empty check, so even an empty fill goes through it.
    if (!BeginDrawing(TDrawKind::Fill, R, rgb, rgb) || R.IsEmpty()) return;
    FillSolid(R, rgb);
}

void TCanvas::FrameRing(const TRect& R, TColor TopColor, TColor BottomColor) {
    const TColor top = ColorToRGB(TopColor), bottom = ColorToRGB(BottomColor);
    if (!BeginDrawing(TDrawKind::Frame, R, top, bottom) || R.IsEmpty()) return;
    // The left column stops one pixel short of the bottom and the top row one short of the right,
    // so the bottom colour takes the top-right and bottom-left corners. For R=(0,0,4,3): the left
    // column is x=0, y=0..1; the top row is y=0, x=0..2; the right column is x=3, y=0..2; the
    // bottom row is y=2, x=0..3.
    FillSolid(Rect(R.Left, R.Top, R.Left + 1, R.Bottom - 1), top);
    FillSolid(Rect(R.Left, R.Top, R.Right - 1, R.Top + 1), top);
    FillSolid(Rect(R.Right - 1, R.Top, R.Right, R.Bottom), bottom);
    FillSolid(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom), bottom);
}

void TCanvas::Frame3D(TRect& Rect, TColor TopColor, TColor BottomColor, int Width) {
    // Rings go on even after Rect becomes empty; FrameRing then draws nothing. Width 2 on
    // (0,0,10,10) leaves Rect at (2,2,8,8).
    for (int ring = 0; ring < Width; ++ring) {
        FrameRing(Rect, TopColor, BottomColor);
        // Wraps rather than overflows for rectangles at the ends of the 32-bit range.
        auto step = [](int32_t v, int32_t d) { return int32_t(uint32_t(v) + uint32_t(d)); };
        Rect = ::Rect(step(Rect.Left, 1), step(Rect.Top, 1), step(Rect.Right, -1), step(Rect.Bottom, -1));
    }
}

namespace {
// Little-endian read of Bytes bytes: p[0]=0x01, p[1]=0x02 with Bytes=2 gives 0x0201.
uint32_t Le(const uint8_t* p, int Bytes) {
    uint32_t v = 0;
    for (int i = Bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
} // namespace

void TBitmap::SetSize(int32_t Width, int32_t Height, TColor Rgb) {
    // Any non-positive dimension gives a 0x0 picture: SetSize(5,0) gives width 0 and height 0.
    FWidth = Width > 0 && Height > 0 ? Width : 0;
    FHeight = FWidth > 0 ? Height : 0;
    FPixels.assign(size_t(FWidth) * size_t(FHeight), Rgb);
}

bool TBitmap::LoadFromBmp(const uint8_t* Data, size_t Size) {
    // File header (14 bytes), then at least the 40-byte information header.
    if (Data == nullptr || Size < 54 || Data[0] != 'B' || Data[1] != 'M') return false;
    const uint32_t bitsOffset = Le(Data + 10, 4), infoSize = Le(Data + 14, 4);
    // The information header must lie wholly within Size; the sum is taken in 64 bits so it cannot
    // wrap.
    if (infoSize < 40 || 14 + uint64_t(infoSize) > Size) return false;
    const int32_t width = int32_t(Le(Data + 18, 4)), rawHeight = int32_t(Le(Data + 22, 4));
    const uint32_t planes = Le(Data + 26, 2), bpp = Le(Data + 28, 2), compression = Le(Data + 30, 4);
    uint32_t colours = Le(Data + 46, 4);
    // A height of INT32_MIN is rejected because negating it for a top-down file would overflow.
    if (planes != 1 || compression != 0 || width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (width > 1 << 15 || height > 1 << 15) return false; // far beyond any picture of ours
    // A colour count of 0 means a full palette of 2^bpp entries.
    if (bpp <= 8 && colours == 0) colours = 1u << bpp;
    if (bpp <= 8 && colours > (1u << bpp)) return false;
    const uint64_t paletteAt = 14 + uint64_t(infoSize);
    if (bpp <= 8 && paletteAt + 4ull * colours > Size) return false;
    // Rows are padded to 4 bytes. At 24 bpp with width 3: 72 bits, (72+31)/32=3 words, so 12
    // bytes.
    const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
    // Every row must fit inside the data. The 64-bit product cannot overflow, since both sides are
    // capped at 2^15.
    if (uint64_t(bitsOffset) + stride * uint64_t(height) > Size) return false;

    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int32_t row = 0; row < height; ++row) {
        // A bottom-up file stores the picture's last row first, so its row index is mirrored.
        const uint8_t* line = Data + bitsOffset + stride * uint64_t(topDown ? row : height - 1 - row);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t rgb;
            if (bpp <= 8) {
                const uint32_t bit = uint32_t(x) * bpp;
                // Packed pixels are read from the high bits of each byte first. At 4 bpp with x=3:
                // bit=12, so byte 1 with shift 8-4-4=0, which is the low nibble.
                const uint32_t index = (line[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // One index past the palette rejects the whole file, and the bitmap keeps its old
                // contents.
                if (index >= colours) return false;
                const uint8_t* q = Data + paletteAt + 4 * index; // blue, green, red, reserved
                rgb = RGBColor(q[2], q[1], q[0]);
            } else {
                // At 32 bpp only the first three bytes of each pixel are read; the fourth is
                // ignored.
                const uint8_t* q = line + size_t(x) * (bpp / 8);
                rgb = RGBColor(q[2], q[1], q[0]);
            }
            pixels[size_t(row) * size_t(width) + size_t(x)] = rgb;
        }
    }
    // Members are replaced only here, after every check and pixel has passed.
    FWidth = width;
    FHeight = height;
    FPixels = std::move(pixels);
    return true;
}
