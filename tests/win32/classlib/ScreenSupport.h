// What the tests of real windows share: letting the window system deliver what it has, reading a
// window's pixels back, and real mouse input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <windows.h>

// Handles what the window system has for the thread (maps, exposes, paints, input) for a little while.
void Settle();

// The window's client pixels as they are on screen, RGB with red in the lowest byte, row by row.
std::vector<uint32_t> ScreenPixels(HWND Wnd, int32_t Width, int32_t Height);

// Real input through the window system's queue: the pointer moves to the window's client point, the
// left button goes down or up where the pointer is. False when the pointer did not get there.
bool MouseTo(HWND Wnd, int X, int Y);
void LeftButton(bool Down);

// The top-level windows of this thread that belong to the window class of that name.
std::vector<HWND> ThreadWindowsOfClass(const std::string& ClassName);
