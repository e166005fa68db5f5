// The thread's message queue on win32: the window system's own, and message-only windows.
#include "Messages.h"

#include "Win32Backend.h"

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
        if (msg.message == WM_QUIT) {
            // Leave the quit request for the main loop, which ends on it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (HandleDialogKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        TCanvas::ReleaseImmediateContexts();
    }
}

namespace {
LRESULT CALLBACK MessageWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TMessageWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // Every message reaches the handler: the device's messages lie below WM_USER. The handler may free
    // the window it runs for: nothing of the object is touched after it.
    EnterMessage();
    TMessage m{msg, wParam, lParam, 0};
    self->Deliver(m);
    LeaveMessage();
    // The window's own housekeeping still goes to the default procedure, while the window lives.
    return IsWindow(hwnd) ? DefWindowProcA(hwnd, msg, wParam, lParam) : 0;
}
} // namespace

namespace {
const char* const MessageWindowClass = "DtmfBenchMessageWindow";

void RegisterMessageWindowClass() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &MessageWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = MessageWindowClass;
    RegisterClassA(&wc);
    registered = true;
}
} // namespace

TMessageWindow::TMessageWindow(THandler Handler) : FHandler(std::move(Handler)) {
    RegisterMessageWindowClass();
    FHandle = CreateWindowExA(0, MessageWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), this);
}

TMessageWindow::~TMessageWindow() {
    if (FHandle == nullptr) return;
    // Untied first: the handler is not asked about the window's own end.
    SetWindowLongPtrA(static_cast<HWND>(FHandle), GWLP_USERDATA, 0);
    DestroyWindow(static_cast<HWND>(FHandle));
}
