/*
 * Backs the recorder with a hidden message-only window whose class is registered once; the
 * recorder's pointer comes in the creation parameters, is kept in the window's user data, and from
 * then on each message the window procedure gets goes through the shared filter before default
 * handling.
 */
#include "MessageRecorderCommon.h"

#include <windows.h>

namespace {

LRESULT CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Stored on the first creation message; a message before it finds no pointer and is only
    // defaulted.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<TMessageRecorder*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self != nullptr) self->Receive(TMessage{msg, wParam, lParam, 0});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const char* RecorderClass() {
    static const char* const name = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &RecorderProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DtmfBenchMessageRecorder";
        RegisterClassA(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

} // namespace

TMessageRecorder::TMessageRecorder(TObserver Observer) : FObserver(std::move(Observer)) {
    FHandle = CreateWindowExA(0, RecorderClass(), "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), this);
}

TMessageRecorder::~TMessageRecorder() {
    if (FHandle != nullptr) DestroyWindow(static_cast<HWND>(FHandle));
}
