// Reads the running bench back through Win32, from a second program in the same Wine session: finds the
// window " Test" and checks its frame, client area, place on the screen, every control's window, the
// device list's items (against the system's own wave-in devices), then closes the window with WM_CLOSE.
// (The device list's font is checked inside the process by the class library's tests: another
// process cannot read a font handle.) Prints a line per check and exits 0 when all held, 1 otherwise.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Failures = 0;

void Check(bool Ok, const std::string& What) {
    std::printf("%s: %s\n", Ok ? "ok" : "FAIL", What.c_str());
    if (!Ok) ++Failures;
}

std::string Rect(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") to (" + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

struct TChild {
    HWND Wnd;
    RECT InClient; // in the main window's client coordinates
    std::string Class;
};

BOOL CALLBACK CollectChild(HWND Wnd, LPARAM Param) {
    auto* list = reinterpret_cast<std::vector<TChild>*>(Param);
    char cls[64] = {};
    GetClassNameA(Wnd, cls, sizeof(cls));
    list->push_back({Wnd, {}, cls});
    return TRUE;
}

} // namespace

int main() {
    // The bench may still be starting: look for its window for a while.
    HWND wnd = nullptr;
    for (int i = 0; i < 300 && wnd == nullptr; ++i) {
        wnd = FindWindowA(nullptr, " Test");
        if (wnd == nullptr) Sleep(100);
    }
    Check(wnd != nullptr, "a window captioned \" Test\" appears");
    if (wnd == nullptr) return 1;
    Sleep(500); // let it paint and settle

    char caption[64] = {};
    GetWindowTextA(wnd, caption, sizeof(caption));
    Check(std::strcmp(caption, " Test") == 0, std::string("caption '") + caption + "'");

    RECT client;
    GetClientRect(wnd, &client);
    Check(client.right == 198 && client.bottom == 222, "client area " + Rect(client));

    const LONG style = GetWindowLongA(wnd, GWL_STYLE);
    Check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU), "a title bar with a close button");
    Check(!(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)),
          "not resizable, no minimise or maximise");

    RECT outer;
    GetWindowRect(wnd, &outer);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const int dx = (outer.left + outer.right) - sw, dy = (outer.top + outer.bottom) - sh;
    Check(dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2,
          "centred on the " + std::to_string(sw) + " x " + std::to_string(sh) + " screen: " + Rect(outer));

    // Every control is a window of its own; their places in the window's client coordinates.
    std::vector<TChild> children;
    EnumChildWindows(wnd, CollectChild, reinterpret_cast<LPARAM>(&children));
    std::vector<RECT> found;
    HWND combo = nullptr;
    for (TChild& c : children) {
        if (GetParent(c.Wnd) != wnd && GetParent(GetParent(c.Wnd)) != wnd) continue; // the combo's own edit
        RECT r;
        GetWindowRect(c.Wnd, &r);
        MapWindowPoints(HWND_DESKTOP, wnd, reinterpret_cast<POINT*>(&r), 2);
        if (c.Class == "ComboBox") combo = c.Wnd;
        if (_stricmp(c.Class.c_str(), "Edit") == 0) continue;
        found.push_back(r);
    }
    std::vector<RECT> want = {
        {12, 116, 176, 128}, {128, 80, 167, 93},  {24, 80, 57, 93},   {11, 107, 161, 115},
        {0, 152, 198, 222},  {24, 192, 169, 217}, {8, 160, 193, 181},
    };
    for (int n = 1; n <= 16; ++n) {
        const int left = n <= 8 ? 16 + 8 * (n - 1) : 120 + 8 * (n - 9);
        want.push_back({left, 23, left + 3, 73});
    }
    for (const RECT& w : want) {
        bool there = false;
        for (const RECT& f : found)
            there = there || EqualRect(&f, &w);
        Check(there, "a control at " + Rect(w));
    }
    Check(found.size() == want.size(), std::to_string(found.size()) + " control windows");

    Check(combo != nullptr, "the device list is a system combo box");
    if (combo != nullptr) {
        Check((GetWindowLongA(combo, GWL_STYLE) & 3) == CBS_DROPDOWN,
              "a drop-down list with an editable field");
        // Item k is device k of the system's own wave-in devices.
        const UINT devices = waveInGetNumDevs();
        const LRESULT items = SendMessageA(combo, CB_GETCOUNT, 0, 0);
        Check(items == LRESULT(devices),
              std::to_string(items) + " items for " + std::to_string(devices) + " devices");
        for (UINT k = 0; k < devices && LRESULT(k) < items; ++k) {
            // Across processes Wine hands over a combo box's item text whole only as UTF-16.
            wchar_t wide[128] = {};
            SendMessageW(combo, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(wide));
            char text[256] = {};
            WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof(text), nullptr, nullptr);
            WAVEINCAPSA caps = {};
            std::string name = "Unsupported Device";
            if (waveInGetDevCapsA(k, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
                name.assign(caps.szPname, strnlen(caps.szPname, 32));
            Check(text == std::to_string(k) + " : " + name, std::string("item '") + text + "'");
        }
        Check(SendMessageA(combo, CB_GETCURSEL, 0, 0) == (devices > 0 ? 0 : CB_ERR), "item 0 selected");
    }

    // The keyboard focus is in the device list (its field, a window inside it), read from the bench's
    // own thread.
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    const DWORD thread = GetWindowThreadProcessId(wnd, nullptr);
    const bool haveFocus = GetGUIThreadInfo(thread, &gui) && gui.hwndFocus != nullptr;
    Check(haveFocus && combo != nullptr && (gui.hwndFocus == combo || IsChild(combo, gui.hwndFocus)),
          "the keyboard focus is in the device list");

    // The task-bar button, by the platform's rules: the window is owned, so it gets none; its owner is
    // shown, unowned, no tool window and of no size, titled "Test", with the program's icon.
    HWND owner = GetWindow(wnd, GW_OWNER);
    char title[64] = {};
    if (owner != nullptr) GetWindowTextA(owner, title, sizeof(title));
    RECT ownerRect{};
    if (owner != nullptr) GetWindowRect(owner, &ownerRect);
    Check(owner != nullptr && IsWindowVisible(owner) && GetWindow(owner, GW_OWNER) == nullptr &&
              !(GetWindowLongA(owner, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) && IsRectEmpty(&ownerRect),
          "the window's owner is shown with no size, unowned, not a tool window");
    Check(std::strcmp(title, "Test") == 0, std::string("the owner's title '") + title + "'");
    // (Wine hands another process no usable icon handle: the end-to-end desktop case compares the task
    // bar's icon with the program's, pixel for pixel, through X.)

    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageA(wnd, WM_CLOSE, 0, 0);
    const bool ended = process != nullptr && WaitForSingleObject(process, 15000) == WAIT_OBJECT_0;
    Check(ended, "WM_CLOSE ends the program");
    if (process != nullptr) CloseHandle(process);
    std::printf("%d check(s) failed\n", Failures);
    return Failures == 0 ? 0 : 1;
}
