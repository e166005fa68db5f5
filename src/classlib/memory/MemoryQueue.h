// The memory backend's window registry and queue: what stands in for the window manager in tests.
#pragma once

#include "Messages.h"


// Anything that can receive messages on the memory backend: forms, controls, message windows.
class TMemoryTarget {
public:
    virtual void HandleMessage(TMessage& Message) = 0;

protected:
    ~TMemoryTarget() = default;
};

// Makes Target a live window and returns its handle. Unregister before the target dies: that also
// drops the messages still queued for it, as destroying a real window does.
TWindowHandle RegisterMemoryTarget(TMemoryTarget* Target);
void UnregisterMemoryTarget(TWindowHandle Wnd);


// The paint request, as on Windows: not queued, but sent to an invalid window once nothing else is
// pending, in the order the windows became invalid.
constexpr uint32_t MemoryPaintMessage = 0x000F;
void InvalidateMemoryTarget(TWindowHandle Wnd);
// Takes Wnd off the windows awaiting a paint; true if it was on it.
bool ValidateMemoryTarget(TWindowHandle Wnd);
bool IsMemoryTargetInvalid(TWindowHandle Wnd);
