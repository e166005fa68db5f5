/*
 * Helpers for tests that drive real windows. The input helpers end in Settle, so what they queued
 * has been delivered before they return. The pixel reader blits the window's client area into a
 * top-down 32-bit DIB and swaps red and blue. ThreadWindowsOfClass walks the current thread's
 * top-level windows and keeps those whose class name matches.
 */
#include "ScreenSupport.h"

#include "Messages.h"

void Settle() {
    for (int i = 0; i < 10; ++i) {
        ProcessPendingMessages();
        Sleep(5);
    }
    // A last pass after the final sleep handles whatever arrived during it.
    ProcessPendingMessages();
}

std::vector<uint32_t> ScreenPixels(HWND Wnd, int32_t Width, int32_t Height) {
    // Copied through a memory DC into a 32-bit DIB.
    HDC screen = GetDC(Wnd);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = Width;
    info.bmiHeader.biHeight = -Height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> pixels;
    // If the DIB cannot be made, the result is empty rather than Width × Height values.
    if (dib != nullptr) {
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, Width, Height, screen, 0, 0, SRCCOPY);
        // Lets the blit finish before the DIB's bits are read.
        GdiFlush();
        const auto* bgrx = static_cast<const uint32_t*>(bits);
        for (int32_t i = 0; i < Width * Height; ++i) {
            const uint32_t p = bgrx[i]; // 0x00RRGGBB in a DIB; ours has red in the lowest byte
            // Red and blue change places: 0x00112233 becomes 0x00332211.
            pixels.push_back(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
        }
        SelectObject(memory, old);
        DeleteObject(dib);
    }
    DeleteDC(memory);
    ReleaseDC(Wnd, screen);
    return pixels;
}

bool MouseTo(HWND Wnd, int X, int Y) {
    POINT target{X, Y};
    ClientToScreen(Wnd, &target);
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Absolute positions run from 0 to 65535 across the screen; the middle of the pixel is aimed at.
    in.mi.dx = LONG((target.x * 65536 + 32768) / w);
    // For example, on a 1024-pixel-wide screen a client x of 512 gives (512 × 65536 + 32768) /
    // 1024 = 32800.
    in.mi.dy = LONG((target.y * 65536 + 32768) / h);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof(in));
    Settle();
    POINT now{};
    GetCursorPos(&now);
    // Returns true only when the pointer sits exactly on the target once the input has been
    // handled.
    return now.x == target.x && now.y == target.y;
}

void LeftButton(bool Down) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = Down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof(in));
    Settle();
}

namespace {
struct TClassSearch {
    std::string ClassName;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectOfClass(HWND Wnd, LPARAM Search) {
    auto* search = reinterpret_cast<TClassSearch*>(Search);
    char name[256] = {};
    GetClassNameA(Wnd, name, sizeof(name));
    if (search->ClassName == name) search->Found.push_back(Wnd);
    // Returning TRUE keeps the enumeration going over every window of the thread.
    return TRUE;
}
} // namespace

std::vector<HWND> ThreadWindowsOfClass(const std::string& ClassName) {
    TClassSearch search{ClassName, {}};
    // The search lives in this frame, and the enumeration runs to its end before returning, so the
    // pointer passed stays valid throughout.
    EnumThreadWindows(GetCurrentThreadId(), CollectOfClass, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}
