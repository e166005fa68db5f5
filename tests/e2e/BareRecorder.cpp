// Records as the bench does and nothing else, so that measure.py can set the bench's CPU beside what
// Wine's sound path costs by itself: the same format, the same two opens of the device with window
// callbacks, the same four 16384-byte buffers re-queued on every returned buffer, but nothing analysed
// or painted, in a hidden window.
//   bare-recorder [SECONDS] [DEVICE]   records device DEVICE (0) until WM_CLOSE or for SECONDS (60)
// Prints "buffers N" at the end; the exit status is 0 when the device opened and started.
#include "WaveIn.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace {

constexpr int BufferCount = 4;
constexpr DWORD BufferBytes = 16384;

HWAVEIN In = nullptr, In2 = nullptr;
WAVEHDR Headers[BufferCount] = {};
char Buffers[BufferCount][BufferBytes];
bool Stopping = false;
long Returned = 0;

// As the bench stops: a reset hands every buffer back, which may then be unprepared, and both close.
void Stop() {
    Stopping = true;
    for (HWAVEIN h : {In, In2})
        if (h != nullptr) waveInReset(h);
    for (WAVEHDR& h : Headers)
        if (h.dwFlags & WHDR_PREPARED) waveInUnprepareHeader(In, &h, sizeof(WAVEHDR));
    for (HWAVEIN h : {In, In2})
        if (h != nullptr) waveInClose(h);
    In = In2 = nullptr;
}

LRESULT CALLBACK WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    switch (Msg) {
    case MM_WIM_DATA:
        // The buffers the reset hands back stay out of the queue.
        if (Stopping) return 0;
        ++Returned;
        waveInAddBuffer(In, reinterpret_cast<WAVEHDR*>(LParam), sizeof(WAVEHDR));
        return 0;
    case WM_TIMER:
    case WM_CLOSE:
        Stop();
        DestroyWindow(Wnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(Wnd, Msg, WParam, LParam);
    }
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const UINT device = argc > 2 ? UINT(std::atoi(argv[2])) : 0;

    WNDCLASSA cls = {};
    cls.lpfnWndProc = WndProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "BareRecorder";
    RegisterClassA(&cls);
    HWND wnd = CreateWindowA("BareRecorder", "bare recorder", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                             nullptr, cls.hInstance, nullptr);
    if (wnd == nullptr) return 1;

    WAVEFORMATEX format = CaptureFormat();
    const auto callback = reinterpret_cast<DWORD_PTR>(wnd);
    MMRESULT result = MMSYSERR_NOERROR;
    for (HWAVEIN* h : {&In, &In2})
        if (result == MMSYSERR_NOERROR) {
            result = waveInOpen(h, device, &format, callback, 0, CALLBACK_WINDOW);
            if (result != MMSYSERR_NOERROR) *h = nullptr; // a failed open leaves no handle
        }
    for (int i = 0; i < BufferCount && result == MMSYSERR_NOERROR; ++i) {
        Headers[i].lpData = Buffers[i];
        Headers[i].dwBufferLength = BufferBytes;
        result = waveInPrepareHeader(In, &Headers[i], sizeof(WAVEHDR));
        if (result == MMSYSERR_NOERROR) result = waveInAddBuffer(In, &Headers[i], sizeof(WAVEHDR));
    }
    if (result == MMSYSERR_NOERROR) result = waveInStart(In);
    if (result == MMSYSERR_NOERROR)
        SetTimer(wnd, 1, UINT(seconds * 1000), nullptr);
    else
        PostMessageA(wnd, WM_CLOSE, 0, 0);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    std::printf("buffers %ld result %u\n", Returned, result);
    return result == MMSYSERR_NOERROR ? 0 : 1;
}
