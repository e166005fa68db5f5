/*
 * Implements two drawn controls: an image that shows a bitmap and can size itself to it, and a
 * panel with an optional bevel and a centred caption. Each reads its own layout properties and
 * passes the rest to TCustomControl::ReadProperty. A new picture is stored, sized to when AutoSize
 * is on, then repainted.
 */
#include "ExtCtrls.h"

#include "Layout.h"

#include <cstring>

TImage::TImage(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 105, 105);
}

void TImage::SetPicture(const TBitmap& Value) {
    FPicture = Value;
    AdjustSize();
    Invalidate();
}

void TImage::SetAutoSize(bool Value) {
    FAutoSize = Value;
    AdjustSize();
}

void TImage::AdjustSize() {
    // Resizes only while AutoSize is set and there is a picture; the position is kept, and an
    // empty picture leaves the size alone.
    if (FAutoSize && !FPicture.Empty()) SetBounds(Left(), Top(), FPicture.Width(), FPicture.Height());
}

void TImage::Paint() {
    if (!FPicture.Empty()) Canvas()->Draw(0, 0, FPicture);
}

bool TImage::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
    if (Name == "AutoSize") {
        SetAutoSize(Reader.Boolean(Value));
    } else if (Name == "Picture.Data") {
        // A picture is stored as its class name (a length byte, then the name), then for a bitmap its
        // size in 4 bytes and the bitmap file itself.
        const std::vector<uint8_t>& d = Reader.Binary(Value);
        const char* const kind = "TBitmap";
        const size_t n = std::strlen(kind);
        // Needs the length byte, the seven name bytes and the four size bytes (12 in all) before
        // the name is compared.
        if (d.size() < 1 + n + 4 || d[0] != n || std::memcmp(d.data() + 1, kind, n) != 0)
            Reader.Fail("the picture is not a stored bitmap");
        const uint8_t* size = d.data() + 1 + n;
        // Little-endian: size bytes 01 02 00 00 give 0x0201, that is 513.
        const uint32_t bytes =
            uint32_t(size[0]) | uint32_t(size[1]) << 8 | uint32_t(size[2]) << 16 | uint32_t(size[3]) << 24;
        TBitmap picture;
        // The stored size must equal exactly what follows the header, so a truncated or padded
        // record fails.
        if (bytes != d.size() - 1 - n - 4 || !picture.LoadFromBmp(size + 4, bytes))
            Reader.Fail("the stored bitmap cannot be read");
        SetPicture(picture);
    } else {
        return TCustomControl::ReadProperty(Name, Value, Reader);
    }
    return true;
}

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 185, 41);
    SetColor(clBtnFace);
    SetParentColor(false); // the button face is the panel's own colour, even as the default
}

void TPanel::SetBevelOuter(TPanelBevel Value) {
    if (Value == FBevelOuter) return;
    FBevelOuter = Value;
    Invalidate();
}

void TPanel::Paint() {
    TRect r = Rect(0, 0, Width(), Height());
    if (FBevelOuter == bvRaised) Canvas()->Frame3D(r, clBtnHighlight, clBtnShadow, 1);
    if (FBevelOuter == bvLowered) Canvas()->Frame3D(r, clBtnShadow, clBtnHighlight, 1);
    if (Caption().empty()) return;
    Canvas()->Font() = Font();
    const TSize extent = Canvas()->TextExtent(Caption());
    // Centred by halving the free space; a caption wider than the panel starts left of it, e.g.
    // width 185 and extent 200 give x = -7.
    Canvas()->TextOutAt((Width() - extent.cx) / 2, (Height() - extent.cy) / 2, Caption());
}

bool TPanel::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
    if (Name == "BevelOuter")
        SetBevelOuter(Reader.Enum<TPanelBevel>(
            Value,
            {{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}, {"bvSpace", bvSpace}}));
    else
        return TCustomControl::ReadProperty(Name, Value, Reader);
    return true;
}
