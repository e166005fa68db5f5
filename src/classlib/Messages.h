// The thread's message queue, the same on every backend: a message posted to a window is handled
// wherever the thread next processes messages (the main loop, a wait, a modal box), in posting order.
#pragma once

#include <cstdint>
#include <functional>

// A window as the queue knows it. On win32 it is the HWND; on the memory backend it is an opaque
// pointer that the backend hands out. Null is never a valid window.
using TWindowHandle = void*;

// The class library's message record: what a window procedure receives.
struct TMessage {
    uint32_t Msg;
    uintptr_t WParam;
    intptr_t LParam;
    intptr_t Result;
};

// Queues a message for Wnd and returns at once. False when Wnd is not a live window.
bool PostMessageTo(TWindowHandle Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam);

// True while Wnd is a window that exists: false for null, for a destroyed window, and for a handle
// that never was one. Handles are never reused, so a destroyed window never comes back to life.
bool IsLiveWindow(TWindowHandle Wnd);

// Handles every message pending for this thread, including those that handlers post meanwhile, then
// returns.
void ProcessPendingMessages();

// A window that exists only to receive posted messages (a message-only window on win32). The handler
// runs for every message that reaches it; the window lives as long as the object.
class TMessageWindow {
public:
    using THandler = std::function<void(TMessage&)>;
    explicit TMessageWindow(THandler Handler);
    ~TMessageWindow();
    TMessageWindow(const TMessageWindow&) = delete;
    TMessageWindow& operator=(const TMessageWindow&) = delete;

    TWindowHandle Handle() const { return FHandle; }

    // The backend's seam (see Backend.h): runs the handler for a message that reached the window. A copy
    // of it runs, since it may free the window it runs for.
    void Deliver(TMessage& Message) const {
        const THandler handler = FHandler;
        handler(Message);
    }

private:
    THandler FHandler;
    TWindowHandle FHandle = nullptr;
};
