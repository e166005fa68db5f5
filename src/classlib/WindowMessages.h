// The window system's message numbers that the class library handles, named once for every backend.
// They are Win32's own values; the win32 backend checks them against <windows.h>.
#pragma once

#include <cstdint>

namespace Msg {
constexpr uint32_t Destroy = 0x0002;
constexpr uint32_t Activate = 0x0006;
constexpr uint32_t SetFocus = 0x0007;
constexpr uint32_t KillFocus = 0x0008;
constexpr uint32_t Enable = 0x000A;
constexpr uint32_t SetText = 0x000C;
constexpr uint32_t Paint = 0x000F;
constexpr uint32_t Close = 0x0010;
constexpr uint32_t Quit = 0x0012;
constexpr uint32_t EraseBkgnd = 0x0014;
constexpr uint32_t CancelMode = 0x001F;
constexpr uint32_t SetFont = 0x0030;
constexpr uint32_t NcCreate = 0x0081;
constexpr uint32_t NcDestroy = 0x0082;
constexpr uint32_t KeyDown = 0x0100;
constexpr uint32_t KeyUp = 0x0101;
constexpr uint32_t Char = 0x0102;
constexpr uint32_t SysKeyDown = 0x0104;
constexpr uint32_t Command = 0x0111;
constexpr uint32_t SysCommand = 0x0112;
constexpr uint32_t CtlColorEdit = 0x0133;
constexpr uint32_t CtlColorListBox = 0x0134;
constexpr uint32_t CtlColorStatic = 0x0138;
constexpr uint32_t MouseMove = 0x0200;
constexpr uint32_t LButtonDown = 0x0201;
constexpr uint32_t LButtonUp = 0x0202;
constexpr uint32_t LButtonDblClk = 0x0203;
constexpr uint32_t RButtonDown = 0x0204;
constexpr uint32_t RButtonUp = 0x0205;
constexpr uint32_t RButtonDblClk = 0x0206;
constexpr uint32_t MButtonDown = 0x0207;
constexpr uint32_t MButtonUp = 0x0208;
constexpr uint32_t MButtonDblClk = 0x0209;
constexpr uint32_t CaptureChanged = 0x0215;
constexpr uint32_t User = 0x0400;

// Key flags of the mouse messages' wParam.
constexpr uintptr_t KeyLeft = 0x01, KeyRight = 0x02, KeyShift = 0x04, KeyControl = 0x08, KeyMiddle = 0x10;

// Virtual keys the controls react to.
constexpr uintptr_t VkBack = 0x08, VkTab = 0x09, VkReturn = 0x0D, VkShift = 0x10, VkEscape = 0x1B,
                    VkUp = 0x26, VkDown = 0x28, VkF4 = 0x73;

// WM_ACTIVATE's wParam, low word: the window loses the activation, or gets it.
constexpr uintptr_t WaInactive = 0, WaActive = 1;

// A point in a mouse message's lParam: client coordinates as signed 16-bit words.
constexpr intptr_t PointParam(int X, int Y) {
    return intptr_t((uint32_t(uint16_t(int16_t(Y))) << 16) | uint16_t(int16_t(X)));
}
} // namespace Msg
