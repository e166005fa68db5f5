// Reads the running bench through Win32 for the end-to-end scripts, from a second program in the same
// Wine session and desktop. The scripts drive the bench with real X input; this only tells them where
// things are on the screen and what a warning box says.
//   bench-probe window [SECONDS]   waits for the window " Test" and prints its geometry, the system
//                                  colours the bars and panel are painted with, and the device list
//   bench-probe box [SECONDS]      waits for a warning box over it, prints its caption and text, presses OK
//   bench-probe dropped            where the items of the dropped-down device list are
//   bench-probe open-result [N]    the result of opening wave-in device N (0) as the bench does, and its text
//   bench-probe error-texts        the bench's texts for the system's and wave-in's failure codes
//   bench-probe open-failed-text   the start of the open-failure box's text, as the window defines it
//   bench-probe answer [SECONDS]   how long the window's thread takes to answer a message
// Output is "key value..." lines; the exit status is 0 when the thing waited for was found.
#include "TXMain.h"
#include "WaveIn.h"
#include "mmErrMsg.h"

#include <windows.h>

#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND WaitForBench(double Seconds) {
    for (int i = 0; i < int(Seconds * 20); ++i) {
        if (HWND wnd = FindWindowA(nullptr, " Test")) return wnd;
        Sleep(50);
    }
    return nullptr;
}

void PrintColour(const char* Name, int Index) {
    const COLORREF c = GetSysColor(Index);
    std::printf("colour %s %d %d %d\n", Name, GetRValue(c), GetGValue(c), GetBValue(c));
}

BOOL CALLBACK FindCombo(HWND Wnd, LPARAM Param) {
    char cls[32] = {};
    GetClassNameA(Wnd, cls, sizeof(cls));
    if (_stricmp(cls, "ComboBox") != 0) return TRUE;
    *reinterpret_cast<HWND*>(Param) = Wnd;
    return FALSE;
}

int Window(double Seconds) {
    HWND wnd = WaitForBench(Seconds);
    if (wnd == nullptr) {
        std::printf("missing window\n");
        return 1;
    }
    POINT origin = {0, 0};
    ClientToScreen(wnd, &origin);
    RECT client, outer;
    GetClientRect(wnd, &client);
    GetWindowRect(wnd, &outer);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    std::printf("frame %ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left,
                outer.bottom - outer.top);
    // The close button, the last of the title bar's buttons: a person clicks its middle.
    TITLEBARINFO bar = {};
    bar.cbSize = sizeof(bar);
    if (GetTitleBarInfo(wnd, &bar) && !(bar.rgstate[5] & STATE_SYSTEM_INVISIBLE)) {
        const RECT& r = bar.rcTitleBar;
        std::printf("titlebar %ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        std::printf("close %ld %ld\n", r.right - GetSystemMetrics(SM_CXSIZE) / 2 - 1, (r.top + r.bottom) / 2);
    }
    PrintColour("3ddkshadow", COLOR_3DDKSHADOW);
    PrintColour("btnshadow", COLOR_BTNSHADOW);
    PrintColour("btnface", COLOR_BTNFACE);
    PrintColour("btnhighlight", COLOR_BTNHIGHLIGHT);
    PrintColour("window", COLOR_WINDOW);
    HWND combo = nullptr;
    EnumChildWindows(wnd, FindCombo, reinterpret_cast<LPARAM>(&combo));
    if (combo != nullptr) {
        const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        std::printf("items %ld selected %ld\n", long(count), long(SendMessageA(combo, CB_GETCURSEL, 0, 0)));
        for (LRESULT k = 0; k < count; ++k) {
            // Asked for in UTF-16: Wine hands an ANSI request from another process only the first character.
            wchar_t wide[256] = {};
            SendMessageW(combo, CB_GETLBTEXT, WPARAM(k), reinterpret_cast<LPARAM>(wide));
            char text[512] = {};
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
            std::printf("item %ld %s\n", long(k), text);
        }
    }
    return 0;
}

// A window's text from another process, asked for in UTF-16 (see the device list above).
std::string TextOf(HWND Wnd) {
    wchar_t wide[1024] = {};
    GetWindowTextW(Wnd, wide, 1024);
    char text[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
    return text;
}

// Where the device list's items are while it is dropped down: its top and the item height, on the screen.
int Dropped() {
    HWND wnd = WaitForBench(10);
    HWND combo = nullptr;
    if (wnd != nullptr) EnumChildWindows(wnd, FindCombo, reinterpret_cast<LPARAM>(&combo));
    if (combo == nullptr || !SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0)) {
        std::printf("not-dropped\n");
        return 1;
    }
    // The dropped list is a top-level window of its own (GetComboBoxInfo does not work across processes).
    DWORD benchProcess = 0;
    GetWindowThreadProcessId(wnd, &benchProcess);
    HWND list = nullptr;
    while ((list = FindWindowExA(nullptr, list, "ComboLBox", nullptr)) != nullptr) {
        DWORD process = 0;
        GetWindowThreadProcessId(list, &process);
        if (process == benchProcess && IsWindowVisible(list)) break;
    }
    if (list == nullptr) return 1;
    RECT r = {};
    GetWindowRect(list, &r);
    const LRESULT height = SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0);
    // The list's own frame is one pixel wide.
    std::printf("dropped %ld %ld\n", r.top + 1, long(height));
    return 0;
}

// Prints the text with its control characters spelled out, so that the line break shows as it is.
void PrintEscaped(const char* Key, const std::string& Text) {
    std::printf("%s ", Key);
    for (unsigned char c : Text) {
        if (c == '\r')
            std::printf("\\r");
        else if (c == '\n')
            std::printf("\\n");
        else if (c == '\\')
            std::printf("\\\\");
        else if (c < 32)
            std::printf("\\x%02x", c);
        else
            std::putchar(c);
    }
    std::putchar('\n');
}

int Box(double Seconds) {
    HWND wnd = WaitForBench(Seconds);
    if (wnd == nullptr) {
        std::printf("missing window\n");
        return 1;
    }
    DWORD benchProcess = 0;
    GetWindowThreadProcessId(wnd, &benchProcess);
    for (int i = 0; i < int(Seconds * 20); ++i) {
        // A dialog owned by the bench's window and run by its process: the box it brings up.
        HWND box = nullptr;
        while ((box = FindWindowExA(nullptr, box, "#32770", nullptr)) != nullptr) {
            DWORD process = 0;
            GetWindowThreadProcessId(box, &process);
            if (process == benchProcess && GetWindow(box, GW_OWNER) == wnd && IsWindowVisible(box)) break;
        }
        if (box != nullptr) {
            PrintEscaped("caption", TextOf(box));
            // The message is the box's static control with the id the system gives it.
            PrintEscaped("text", TextOf(GetDlgItem(box, 0xFFFF)));
            HWND ok = GetDlgItem(box, IDOK);
            std::printf("ok-button %s\n", ok != nullptr ? "yes" : "no");
            std::fflush(stdout);
            if (ok != nullptr) SendMessageA(ok, BM_CLICK, 0, 0);
            // The box goes once OK is pressed.
            for (int j = 0; j < 100 && IsWindow(box); ++j)
                Sleep(50);
            std::printf("box-closed %s\n", IsWindow(box) ? "no" : "yes");
            return 0;
        }
        Sleep(50);
    }
    std::printf("missing box\n");
    return 1;
}

// Where the bench's keyboard focus is, read from its own thread, and the device list's selection.
int Focus() {
    HWND wnd = WaitForBench(10);
    HWND combo = nullptr;
    if (wnd != nullptr) EnumChildWindows(wnd, FindCombo, reinterpret_cast<LPARAM>(&combo));
    if (combo == nullptr) {
        std::printf("missing window\n");
        return 1;
    }
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof(gui);
    const bool known = GetGUIThreadInfo(GetWindowThreadProcessId(wnd, nullptr), &gui) != 0;
    const char* where = !known || gui.hwndFocus == nullptr                        ? "none"
                        : gui.hwndFocus == combo || IsChild(combo, gui.hwndFocus) ? "device-list"
                                                                                  : "elsewhere";
    std::printf("focus %s\n", where);
    std::printf("selected %ld\n", long(SendMessageA(combo, CB_GETCURSEL, 0, 0)));
    return 0;
}

int OpenResult(UINT Device) {
    WAVEFORMATEX format = CaptureFormat();
    std::printf("devices %u\n", waveInGetNumDevs());
    HWAVEIN in = nullptr;
    const MMRESULT r = waveInOpen(&in, Device, &format, 0, 0, CALLBACK_NULL);
    if (r == MMSYSERR_NOERROR) waveInClose(in);
    std::printf("open-result %u\n", r);
    PrintEscaped("open-text", GetMMErrorText(r));
    return 0;
}

int ErrorTexts() {
    const std::string fallback = GetMMErrorText(0xFFFF);
    for (UINT code = MMSYSERR_ERROR; code <= WAVERR_LASTERROR; ++code) {
        const char* text = GetMMErrorText(code);
        if (text != fallback) PrintEscaped(("error-text " + std::to_string(code)).c_str(), text);
    }
    return 0;
}

int OpenFailedText() {
    PrintEscaped("open-failed-text", TMainNoltForm::OpenFailedText);
    return 0;
}

// A window whose thread is stuck in a call answers nothing: a sent message is handled only when the thread
// gets back to its message loop (or to a wait that handles sent messages).
int Answer(double Seconds) {
    HWND wnd = WaitForBench(10);
    if (wnd == nullptr) {
        std::printf("missing window\n");
        return 1;
    }
    const DWORD t0 = GetTickCount();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(wnd, WM_NULL, 0, 0, SMTO_NORMAL, UINT(Seconds * 1000), &result)) {
        std::printf("no-answer %lu\n", GetTickCount() - t0);
        return 1;
    }
    std::printf("answered %lu\n", GetTickCount() - t0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    int status = 2;
    if (what == "window")
        status = Window(seconds);
    else if (what == "box")
        status = Box(seconds);
    else if (what == "open-result")
        status = OpenResult(argc > 2 ? UINT(std::atoi(argv[2])) : 0);
    else if (what == "dropped")
        status = Dropped();
    else if (what == "error-texts")
        status = ErrorTexts();
    else if (what == "open-failed-text")
        status = OpenFailedText();
    else if (what == "answer")
        status = Answer(seconds);
    else if (what == "focus")
        status = Focus();
    else
        std::fprintf(stderr, "usage: bench-probe window|box|answer [SECONDS] | open-result [N] | dropped | "
                             "error-texts | open-failed-text | focus\n");
    std::fflush(stdout);
    return status;
}
