// An independent model of what the two bars must show, pixel by pixel, and a shared table of bar
// settings. The memory backend's pictures are checked against it natively, and the real windows'
// pictures under Wine, so both backends are held to the same picture.
#pragma once

#include "Cmp_LedDisplay.h"
#include "Cmp_VaskLed.h"

#include <cstdint>
#include <string>
#include <vector>

struct TLedSettings {
    int32_t Width, Height;
    TLedDisplayOrientation Orientation;
    bool Ctl3D;
    int32_t Spacing, Max, Position;
    int32_t BlockACount, BlockBCount, BlockCCount;
    TColor Active[3];
    TColor Dead[3];
};

struct TVaskSettings {
    int32_t Width, Height;
    int32_t Max, Position, BlockACount;
    TColor ActiveColor, DeadColor;
    bool UseBorder;
};

// The main window's instances and the defaults of Create.
TLedSettings MainWindowLed(int32_t Position);
TLedSettings DefaultLed(int32_t Position);
TVaskSettings MainWindowVask(int32_t Position);
TVaskSettings DefaultVask(int32_t Position);

struct TLedCase {
    std::string Name;
    TLedSettings Settings;
};
struct TVaskCase {
    std::string Name;
    TVaskSettings Settings;
};
// Settings worth a whole-picture comparison: main window, defaults, horizontal framed, borders,
// empty blocks, extra gap rows.
std::vector<TLedCase> LedPictureCases();
std::vector<TVaskCase> VaskPictureCases();

// Writes the settings through the setters, sizes first, in the order the stored layout uses.
void ApplySettings(TLedDisplay& Led, const TLedSettings& S);
void ApplySettings(TVaskLed& Vask, const TVaskSettings& S);

// Row-major RGB pixels (red in the lowest byte), system colours resolved with ColorToRGB.
std::vector<uint32_t> ExpectedPicture(const TLedSettings& S, TColor Background);
std::vector<uint32_t> ExpectedPicture(const TVaskSettings& S, TColor Background);

// The first differing pixel as "x,y: got RRGGBB want RRGGBB", or "" when equal.
std::string FirstDifference(const std::vector<uint32_t>& Got, const std::vector<uint32_t>& Want,
                            int32_t Width);
