/*
 * Win32 messaging: posting to a window, checking a handle is still a window, draining the thread's
 * queue without swallowing a quit request, and a hidden window that passes each message it gets to
 * a handler. TMessageWindow's window procedure finds its object through GWLP_USERDATA, stored at
 * WM_NCCREATE from the creation parameter, which the constructor passes as this.
 */
#include "Messages.h"

#include <windows.h>

bool PostMessageTo(TWindowHandle Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    return Wnd != nullptr && PostMessageA(static_cast<HWND>(Wnd), Msg, WParam, LParam) != 0;
}

bool IsLiveWindow(TWindowHandle Wnd) {
    return Wnd != nullptr && IsWindow(static_cast<HWND>(Wnd));
}

void ProcessPendingMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Posting the quit again and stopping leaves it in the queue for the outer GetMessage loop
        // to end on.
        if (msg.message == WM_QUIT) {
            // Leave the quit request for the main loop, which ends on it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct TMessageWindowAccess {
    static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        // Messages that come before WM_NCCREATE find no object here and get only the default
        // procedure.
        auto* self = reinterpret_cast<TMessageWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        // Every message reaches the handler: the device's messages lie below WM_USER. The window's
        // own housekeeping still goes to the default procedure.
        if (self != nullptr) {
            TMessage m{msg, wParam, lParam, 0};
            self->FHandler(m);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
};

namespace {
const char* const MessageWindowClass = "DtmfBenchMessageWindow";

void RegisterMessageWindowClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &TMessageWindowAccess::WndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = MessageWindowClass;
    RegisterClassA(&wc);
    registered = true;
}
} // namespace

TMessageWindow::TMessageWindow(THandler Handler) : FHandler(std::move(Handler)) {
    RegisterMessageWindowClass();
    // With HWND_MESSAGE as parent the window is message-only: never shown, but it can receive
    // posted messages.
    FHandle = CreateWindowExA(0, MessageWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), this);
}

TMessageWindow::~TMessageWindow() {
    if (FHandle != nullptr) DestroyWindow(static_cast<HWND>(FHandle));
}
