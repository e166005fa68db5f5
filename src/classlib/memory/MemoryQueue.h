// The memory backend's window registry and queue: what stands in for the window manager in tests.
#pragma once

#include "Messages.h"

#include <cstddef>
#include <functional>

class TWinControl;

// Anything that can receive messages on the memory backend: forms, controls, message windows.
class TMemoryTarget {
public:
    virtual void HandleMessage(TMessage& Message) = 0;
    // The control behind the window, for input routing; null for message windows.
    virtual TWinControl* Control() { return nullptr; }

protected:
    ~TMemoryTarget() = default;
};

// Makes Target a live window and returns its handle, a number never handed out before. Unregister
// before the target dies: that also drops the messages and input still queued for it, as destroying a
// real window does.
TWindowHandle RegisterMemoryTarget(TMemoryTarget* Target);
void UnregisterMemoryTarget(TWindowHandle Wnd);
TMemoryTarget* FindMemoryTarget(TWindowHandle Wnd);

// Sends a message at once, as SendMessage does: false when Wnd is not a live window.
bool SendMemoryMessage(TWindowHandle Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam);

// Input, as the window system delivers it: queued apart from posted messages and handled after them.
// A mouse message goes to the window that has the mouse captured, else to Wnd, with the point made
// relative to the window that gets it; keyboard messages go to Wnd. Input for a window that is
// disabled, or inside a disabled window, is dropped: when it comes, and when its turn comes.
void QueueMemoryMouseInput(TWindowHandle Wnd, uint32_t Msg, uintptr_t Keys, int ScreenX, int ScreenY);
void QueueMemoryKeyInput(TWindowHandle Wnd, uint32_t Msg, uintptr_t WParam);

// The paint request, as on Windows: not queued, but sent to an invalid window once nothing else is
// pending, in the order the windows became invalid.
constexpr uint32_t MemoryPaintMessage = 0x000F;
void InvalidateMemoryTarget(TWindowHandle Wnd);
// Takes Wnd off the windows awaiting a paint; true if it was on it.
bool ValidateMemoryTarget(TWindowHandle Wnd);
bool IsMemoryTargetInvalid(TWindowHandle Wnd);

// Holds back posted messages that Hold picks (a device whose messages come late): they wait, in order,
// until ReleaseHeldMemoryMessages queues them again. A null Hold holds nothing more.
void HoldMemoryMessages(std::function<bool(TWindowHandle Wnd, const TMessage& Message)> Hold);
void ReleaseHeldMemoryMessages();
