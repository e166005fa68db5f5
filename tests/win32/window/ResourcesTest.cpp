// The application's icon and version resources, read back through Win32 the way Explorer and the task bar
// read them. The executable checked is this test program, linked with the same resources as the product,
// or the one DTMF_RESOURCE_EXE names (opened as a data file, so it is not run).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Both the icon's width and its height, and the size at which every bitmap here is read back.
constexpr int IconSize = 32;

// An icon group resource as it is stored: a header and one entry per image, packed on 2 bytes.
#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE Width;
    BYTE Height;
    BYTE ColorCount;
    BYTE Reserved;
    WORD Planes;
    WORD BitCount;
    // The byte size of the image resource; the test holds it to SizeofResource of that image.
    DWORD BytesInRes;
    // The RT_ICON resource id under which this entry's image is stored.
    WORD Id;
};
// Count says how many entries follow. Entries[1] declares only the first, and the tests read no
// further than that.
struct GroupIconDir {
    WORD Reserved;
    WORD Type;
    WORD Count;
    GroupIconEntry Entries[1];
};
#pragma pack(pop)

// CMake and the shell give Unix paths; under Wine the drive Z: is the Unix root.
std::string WindowsPath(std::string Path) {
    // A path like /tmp/icon.txt becomes Z:\tmp\icon.txt; a relative path only has its slashes
    // turned.
    if (!Path.empty() && Path[0] == '/') Path = "Z:" + Path;
    for (char& c : Path) {
        if (c == '/') c = '\\';
    }
    return Path;
}

// The components are ints so that Picture::Colour can return -1 for a character with no colour,
// which never equals a pixel read back.
struct Rgb {
    int R, G, B;
    bool operator==(const Rgb& O) const { return R == O.R && G == O.G && B == O.B; }
};

std::ostream& operator<<(std::ostream& Out, const Rgb& C) {
    return Out << "(" << C.R << ", " << C.G << ", " << C.B << ")";
}

// The icon's source picture, so that every pixel of the built icon can be held to it.
struct Picture {
    std::string Chars; // palette characters in index order
    std::vector<Rgb> Colours;
    std::vector<std::string> Rows;

    // Rows[Y][X] is indexed without checks; ExpectPicture asserts 32 rows of 32 characters before
    // any lookup.
    bool Transparent(int X, int Y) const { return Rows[Y][X] == '.'; }
    Rgb Colour(int X, int Y) const {
        // find returns the first match, so the first colour line for a character wins. A character
        // with no colour line gives npos, which fails the size check.
        const size_t i = Chars.find(Rows[Y][X]);
        return i < Colours.size() ? Colours[i] : Rgb{-1, -1, -1};
    }
};

// Lines are read whole, and blank lines and lines starting with '#' are skipped. A line whose
// first word is colour adds a character with its red, green and blue; any other line is kept as a
// picture row. A file that cannot be opened gives an empty picture, which the row-count assertion
// rejects.
Picture ReadPicture(const std::string& Path) {
    Picture p;
    std::ifstream in(WindowsPath(Path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "colour") {
            char c = 0;
            Rgb rgb{};
            fields >> c >> rgb.R >> rgb.G >> rgb.B;
            p.Chars += c;
            p.Colours.push_back(rgb);
        } else {
            p.Rows.push_back(line);
        }
    }
    return p;
}

// A bitmap's pixels as 32-bit top-down rows, colours as red, green, blue.
std::vector<Rgb> BitmapPixels(HBITMAP Bitmap) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = IconSize;
    // A negative height asks for top-down rows, so index y × 32 + x is pixel (x, y).
    info.bmiHeader.biHeight = -IconSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> bgrx(IconSize * IconSize);
    HDC screen = GetDC(nullptr);
    // GetDIBits converts each bitmap, the mask too, into the 32-bit format asked for, so mask and
    // colour come back as the same kind of triples.
    const int lines = GetDIBits(screen, Bitmap, 0, IconSize, bgrx.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::vector<Rgb> pixels;
    // Anything but all 32 lines gives an empty result, which the callers' size assertions catch.
    if (lines != IconSize) return pixels;
    for (uint32_t p : bgrx) {
        // Blue is the low byte of a DIB pixel, so red comes from bits 16 to 23.
        pixels.push_back({static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                          static_cast<int>(p & 0xFF)});
    }
    return pixels;
}

// Pure green of at least half strength: (0, 128, 0) passes and (1, 255, 0) does not.
bool IsGreen(const Rgb& C) {
    return C.G >= 128 && C.R == 0 && C.B == 0;
}

class AppResources : public ::testing::Test {
protected:
    std::string Path;
    HMODULE Module = nullptr;
    bool Loaded = false;

    void SetUp() override {
        const char* named = std::getenv("DTMF_RESOURCE_EXE");
        // An empty DTMF_RESOURCE_EXE counts as unset.
        if (named != nullptr && *named != '\0') {
            Path = WindowsPath(named);
            // Loaded as a data file, the module's resources can be read without running its code.
            // Loaded records that this module has to be freed.
            Module = LoadLibraryExA(Path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            Loaded = Module != nullptr;
        } else {
            char own[MAX_PATH] = {};
            GetModuleFileNameA(nullptr, own, MAX_PATH);
            Path = own;
            // The running program's own handle takes no reference, so TearDown leaves it alone.
            Module = GetModuleHandleA(nullptr);
        }
        ASSERT_NE(Module, nullptr) << "cannot open " << Path << " (error " << GetLastError() << ")";
        // The path is printed once per run of the test program, not once per test.
        static bool said = false;
        if (!said) std::printf("checking %s\n", Path.c_str());
        said = true;
    }
    void TearDown() override {
        if (Loaded) FreeLibrary(Module);
    }

    // Reads from the file at Path rather than through Module. The result is empty when there is no
    // version resource or reading it fails, and each version test asserts against that.
    std::vector<char> VersionInfo() const {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(Path.c_str(), &ignored);
        std::vector<char> data(size);
        if (size == 0 || !GetFileVersionInfoA(Path.c_str(), 0, size, data.data())) data.clear();
        return data;
    }

    // The name of the first icon group, the one Explorer and the task bar show; empty when there is none.
    std::string FirstIconGroupName() const {
        std::string first;
        EnumResourceNamesA(Module, RT_GROUP_ICON, KeepFirstName, reinterpret_cast<LONG_PTR>(&first));
        return first;
    }
    // A numbered group comes out as '#' and its number, so id 1 becomes "#1" and can never equal
    // MAINICON.
    static BOOL CALLBACK KeepFirstName(HMODULE, LPCSTR, LPSTR Name, LONG_PTR Param) {
        auto* first = reinterpret_cast<std::string*>(Param);
        *first = IS_INTRESOURCE(Name) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(Name)) : Name;
        return FALSE; // the first one is all we want
    }

    // Size is written only when the resource is found. The pointer returned points into Module and
    // stays valid until TearDown frees a module loaded as a data file.
    const void* Resource(LPCSTR Name, LPCSTR Type, DWORD* Size) const {
        HRSRC found = FindResourceA(Module, Name, Type);
        if (found == nullptr) return nullptr;
        *Size = SizeofResource(Module, found);
        HGLOBAL loaded = LoadResource(Module, found);
        return loaded != nullptr ? LockResource(loaded) : nullptr;
    }

    // The icon's colour and mask pixels, as red, green, blue.
    static void IconPixels(HICON Icon, std::vector<Rgb>* Colour, std::vector<Rgb>* Mask) {
        ICONINFO info{};
        // A failed ASSERT here returns from IconPixels alone. The vectors then stay empty, and the
        // caller's size assertions stop the test.
        ASSERT_TRUE(GetIconInfo(Icon, &info));
        BITMAP colour{}, mask{};
        ASSERT_NE(info.hbmColor, nullptr) << "a colour icon has a colour bitmap";
        GetObject(info.hbmColor, sizeof(colour), &colour);
        GetObject(info.hbmMask, sizeof(mask), &mask);
        EXPECT_EQ(colour.bmWidth, IconSize);
        EXPECT_EQ(colour.bmHeight, IconSize);
        EXPECT_EQ(mask.bmWidth, IconSize);
        EXPECT_EQ(mask.bmHeight, IconSize);
        *Colour = BitmapPixels(info.hbmColor);
        *Mask = BitmapPixels(info.hbmMask);
        // GetIconInfo hands back bitmaps of its own, which the caller has to delete.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }

    // Every pixel of the icon as the picture draws it: the mask white where it is transparent.
    static void ExpectPicture(HICON Icon, const char* How) {
        // Labels every failure below with the way the icon was loaded.
        SCOPED_TRACE(How);
        ASSERT_NE(Icon, nullptr);
        std::vector<Rgb> colour, mask;
        IconPixels(Icon, &colour, &mask);
        ASSERT_EQ(colour.size(), static_cast<size_t>(IconSize * IconSize));
        ASSERT_EQ(mask.size(), colour.size());
        const Picture picture = ReadPicture(DTMF_ICON_PICTURE);
        ASSERT_EQ(picture.Rows.size(), static_cast<size_t>(IconSize)) << DTMF_ICON_PICTURE;
        for (const std::string& row : picture.Rows)
            ASSERT_EQ(row.size(), static_cast<size_t>(IconSize)) << row;
        int wrong = 0;
        for (int y = 0; y < IconSize; ++y) {
            for (int x = 0; x < IconSize; ++x) {
                const Rgb m = mask[y * IconSize + x], c = colour[y * IconSize + x];
                const bool transparent = picture.Transparent(x, y);
                // A transparent pixel needs a white mask and a black colour, so drawing leaves the
                // background as it was. An opaque pixel needs a black mask and exactly the
                // picture's colour.
                const bool ok = transparent ? m == Rgb{255, 255, 255} && c == Rgb{0, 0, 0}
                                            : m == Rgb{0, 0, 0} && c == picture.Colour(x, y);
                // Every difference is counted, but only the first five are reported so the output
                // stays readable.
                if (!ok && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): colour " << c << " mask " << m
                                  << ", the picture has '" << picture.Rows[y][x] << "'";
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that differ from the picture";

        // What the picture must show: a green X (its centre and the middles of its arms) on a transparent
        // ground (the corners and the gaps between the arms).
        for (auto [x, y] : {std::pair{15, 15}, {5, 5}, {24, 5}, {5, 25}, {24, 25}}) {
            // (15, 15) is the centre of the X; the other four points are the middles of its arms.
            EXPECT_EQ(mask[y * IconSize + x], (Rgb{0, 0, 0})) << "(" << x << ", " << y << ") is opaque";
            EXPECT_TRUE(IsGreen(colour[y * IconSize + x])) << "(" << x << ", " << y << ") is green";
        }
        for (auto [x, y] :
             {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {15, 1}, {15, 30}, {1, 15}, {30, 15}}) {
            // The corners and the points midway along each edge, between the arms, must be clear.
            EXPECT_EQ(mask[y * IconSize + x], (Rgb{255, 255, 255})) << "(" << x << ", " << y << ") is clear";
        }
        // The face is the most common colour; the lit pixels, brighter than the face, lie above and left of
        // the shaded ones, darker than the face.
        const auto brightness = [](const Rgb& C) { return C.R + C.G + C.B; };
        std::map<int, int> counts;
        for (size_t i = 0; i < colour.size(); ++i) {
            // Opaque pixels are grouped by brightness, the sum of red, green and blue, not by
            // exact colour.
            if (mask[i] == Rgb{0, 0, 0}) ++counts[brightness(colour[i])];
        }
        ASSERT_FALSE(counts.empty());
        // The face is the brightness shared by the most opaque pixels. On a tie max_element keeps
        // the first, which in the ordered map is the lowest brightness.
        const int face = std::max_element(counts.begin(), counts.end(), [](const auto& A, const auto& B) {
                             return A.second < B.second;
                         })->first;
        // A pure green (0, 255, 0) sums to exactly 255.
        EXPECT_GE(face, 255) << "a lime face";
        int lit = 0, shaded = 0;
        double litX = 0, litY = 0, shadedX = 0, shadedY = 0;
        for (int y = 0; y < IconSize; ++y) {
            for (int x = 0; x < IconSize; ++x) {
                if (!(mask[y * IconSize + x] == Rgb{0, 0, 0})) continue;
                const int b = brightness(colour[y * IconSize + x]);
                // Pixels exactly as bright as the face fall in neither group.
                if (b > face) {
                    ++lit;
                    litX += x;
                    litY += y;
                } else if (b < face) {
                    ++shaded;
                    shadedX += x;
                    shadedY += y;
                }
            }
        }
        // At least 32 pixels in each group, so the mean positions below rest on more than a few
        // pixels.
        ASSERT_GE(lit, 32) << "a lit edge";
        ASSERT_GE(shaded, 32) << "a shadow edge";
        // Mean positions are compared with a 2-pixel margin. A lit mean x of 10 against a shaded
        // one of 20 passes, since 10 + 2 < 20; a shaded mean of 11 fails.
        EXPECT_LT(litX / lit + 2, shadedX / shaded) << "lit from the left";
        EXPECT_LT(litY / lit + 2, shadedY / shaded) << "lit from above";
    }
};

TEST_F(AppResources, FixedVersionIs1000ForFileAndProduct) {
    const std::vector<char> data = VersionInfo();
    ASSERT_FALSE(data.empty()) << Path << " has no version resource";
    void* value = nullptr;
    UINT length = 0;
    // The root path, a single backslash, gives the fixed file information.
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The high word holds the major number and the low word the minor one, so 0x00010000 reads as
    // 1.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u) << "1.0";
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u) << "0.0";
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u) << "1.0";
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u) << "0.0";
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    // Only flags that the mask marks as valid are counted.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug, pre-release or patched flag";
}

TEST_F(AppResources, VersionStringsNameTheProgram) {
    const std::vector<char> data = VersionInfo();
    ASSERT_FALSE(data.empty()) << Path << " has no version resource";
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_GE(length, 4u);
    // The first pair is a language and then a code page, and together they name the string table
    // to read.
    const auto* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0409) << "US English";
    EXPECT_EQ(translation[1], 1200) << "Unicode";

    const std::pair<const char*, const char*> strings[] = {
        {"FileVersion", "1.0.0.0"},
        {"ProductVersion", "1.0.0.0"},
        {"ProductName", "DTMF Bench"},
        {"FileDescription", "DTMF Bench"},
        {"OriginalFilename", "dtmfbench.exe"},
        {"InternalName", "dtmfbench"},
    };
    char block[64];
    for (const auto& [name, expected] : strings) {
        std::snprintf(block, sizeof(block), "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1],
                      name);
        value = nullptr;
        length = 0;
        ASSERT_TRUE(VerQueryValueA(data.data(), block, &value, &length)) << name << " is missing";
        EXPECT_STREQ(static_cast<const char*>(value), expected) << name;
    }
}

TEST_F(AppResources, MainIconIsTheFirstGroupWithOne32x32ImageOf16Colours) {
    // Explorer and the task bar take the first group, so MAINICON has to come before any other.
    EXPECT_EQ(FirstIconGroupName(), "MAINICON");
    DWORD size = 0;
    const auto* group = static_cast<const GroupIconDir*>(Resource("MAINICON", RT_GROUP_ICON, &size));
    ASSERT_NE(group, nullptr) << "no icon group MAINICON";
    // sizeof(GroupIconDir) includes one entry, so Entries[0] lies inside the resource.
    ASSERT_GE(size, sizeof(GroupIconDir));
    EXPECT_EQ(group->Type, 1) << "an icon, not a cursor";
    // Exactly one image, so no other size or depth can be picked in its place.
    ASSERT_EQ(group->Count, 1);
    const GroupIconEntry& entry = group->Entries[0];
    EXPECT_EQ(entry.Width, IconSize);
    EXPECT_EQ(entry.Height, IconSize);
    EXPECT_EQ(entry.ColorCount, 16);
    EXPECT_EQ(entry.BitCount, 4);

    // The image itself: a 4-bit bitmap whose height counts the colour rows and the mask rows.
    DWORD imageSize = 0;
    const auto* image =
        static_cast<const BITMAPINFOHEADER*>(Resource(MAKEINTRESOURCEA(entry.Id), RT_ICON, &imageSize));
    ASSERT_NE(image, nullptr) << "the group's image " << entry.Id << " is missing";
    // The size recorded in the group must match the image it points to.
    EXPECT_EQ(imageSize, entry.BytesInRes);
    ASSERT_GE(imageSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(image->biWidth, IconSize);
    EXPECT_EQ(image->biHeight, 2 * IconSize);
    EXPECT_EQ(image->biPlanes, 1);
    EXPECT_EQ(image->biBitCount, 4);
    // With a 40-byte header the total is 40 + 64 + 512 + 128 = 744 bytes. A 4-bit row of 32 pixels
    // is 16 bytes and a 1-bit mask row is 4, both already on 4-byte boundaries.
    EXPECT_EQ(image->biCompression, static_cast<DWORD>(BI_RGB));
    // Header, 16 palette entries, 32 rows of 16 bytes of colour and 32 rows of 4 bytes of mask.
    EXPECT_EQ(imageSize, sizeof(BITMAPINFOHEADER) + 16 * 4 + IconSize * 16 + IconSize * 4);
}

TEST_F(AppResources, IconLoadedFromTheImageIsTheGreenXOfThePicture) {
    DWORD size = 0;
    const void* group = Resource("MAINICON", RT_GROUP_ICON, &size);
    ASSERT_NE(group, nullptr) << "no icon group MAINICON";
    // Picks from the group the image that best fits 32 × 32 in the default colours. TRUE asks for
    // an icon, and a result of 0 means none fits.
    const int id = LookupIconIdFromDirectoryEx(static_cast<PBYTE>(const_cast<void*>(group)), TRUE, IconSize,
                                               IconSize, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    DWORD imageSize = 0;
    const void* image = Resource(MAKEINTRESOURCEA(id), RT_ICON, &imageSize);
    ASSERT_NE(image, nullptr);
    // Builds the icon straight from the image's bytes, without LoadImage's own lookup. The call
    // takes a non-const pointer, hence the casts.
    HICON icon = CreateIconFromResourceEx(static_cast<PBYTE>(const_cast<void*>(image)), imageSize, TRUE,
                                          0x00030000, IconSize, IconSize, LR_DEFAULTCOLOR);
    ExpectPicture(icon, "CreateIconFromResourceEx");
    // An icon made here is the test's to destroy.
    if (icon != nullptr) DestroyIcon(icon);
}

TEST_F(AppResources, IconLoadedByNameIsTheGreenXOfThePicture) {
    // LoadImage finds the group by name and picks the image itself, so both loading paths are held
    // to the same picture.
    auto icon =
        static_cast<HICON>(LoadImageA(Module, "MAINICON", IMAGE_ICON, IconSize, IconSize, LR_DEFAULTCOLOR));
    ExpectPicture(icon, "LoadImage");
    if (icon != nullptr) DestroyIcon(icon);
}

} // namespace
