// Records from the system's wave-in device 0 through winmm, the way the bench window does: two handles
// with window callbacks, four 16384-byte buffers circulating on the first, then a stop by reset and
// close. The calling script plays a tone of the frequency given as the first argument into the device.
// A second argument runs one of the calls that the documented contract refuses and Wine 8 takes, each
// on a handle of its own, and prints what happens:
//   close-queued    waveInClose with buffers still queued (documented: WAVERR_STILLPLAYING)
//   prepare-queued  waveInPrepareHeader on a queued header (documented: refused)
//   add-queued      waveInAddBuffer of a queued header (documented: refused); may break the device's
//                   queue, so it runs in a process of its own that abandons the handle after a
//                   watched reset
// Prints what it sees and exits 0 when every step behaved as one of the two contracts allows; 1, with a
// FAIL line, when one did not.
#include "MessageRecorder.h"
#include "WaveIn.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int BufferCount = 4;
constexpr DWORD BufferBytes = 16384;
constexpr DWORD SampleRateHz = 48000;
constexpr int ToneBuffersWanted = 4;
constexpr DWORD ToneWaitMs = 20000;
constexpr DWORD CloseWaitMs = 3000;
constexpr DWORD HalfBufferMs = 85; // so that the stop finds the front buffer partly filled

int Fail(const char* What, unsigned long Code = 0) {
    std::printf("FAIL: %s (result %lu)\n", What, Code);
    return 1;
}

// The tone is there when the buffer is loud and its zero crossings give the played frequency.
bool HoldsTone(const WAVEHDR& Hdr, double ToneHz, double* MeasuredHz, int* Peak) {
    const auto* s = reinterpret_cast<const std::int16_t*>(Hdr.lpData);
    const std::size_t n = Hdr.dwBytesRecorded / 2;
    int peak = 0, crossings = 0;
    for (std::size_t i = 0; i < n; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
        if (i > 0 && (s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    }
    *Peak = peak;
    *MeasuredHz = n > 0 ? crossings / 2.0 * SampleRateHz / static_cast<double>(n) : 0;
    return peak > 3000 && *MeasuredHz > ToneHz * 0.97 && *MeasuredHz < ToneHz * 1.03;
}

// Processes messages for up to Ms milliseconds, or until Done says so.
template <typename TDone> void Pump(DWORD Ms, TDone Done) {
    const DWORD start = GetTickCount();
    while (!Done() && GetTickCount() - start < Ms) {
        ProcessPendingMessages();
        Sleep(1);
    }
}

// Stops whatever is still open when the check ends early, so that no device writes into the buffers
// while the program exits.
struct TStopOnExit {
    HWAVEIN& First;
    HWAVEIN& Second;
    ~TStopOnExit() {
        for (HWAVEIN h : {First, Second})
            if (h != nullptr) {
                waveInReset(h);
                waveInClose(h);
            }
        if (First != nullptr || Second != nullptr) Pump(CloseWaitMs / 10, [] { return false; });
    }
};

// The bench window's capture cycle on a real device.
int RecordingCheck(double toneHz) {
    const WAVEFORMATEX format = CaptureFormat();
    const UINT devices = waveInGetNumDevs();
    std::printf("wave-in devices: %u\n", devices);
    for (UINT i = 0; i < devices; ++i) {
        WAVEINCAPSA caps{};
        const MMRESULT capsResult = waveInGetDevCapsA(i, &caps, sizeof caps);
        const MMRESULT query = waveInOpen(nullptr, i, &format, 0, 0, WAVE_FORMAT_QUERY);
        std::printf("device %u: \"%.32s\" caps %u, query 48000 Hz 16-bit mono %u\n", i, caps.szPname,
                    capsResult, query);
        if (i == 0 && capsResult != MMSYSERR_NOERROR) return Fail("caps of device 0", capsResult);
        if (i == 0 && query != MMSYSERR_NOERROR) return Fail("format query on device 0", query);
    }
    if (devices == 0) return Fail("no wave-in device");

    // Wine refuses a callback window that no longer exists and leaves the handle alone; the fake
    // device of the unit tests does the same.
    {
        TWindowHandle gone = nullptr;
        {
            TMessageRecorder doomed;
            gone = doomed.Handle();
        }
        const auto untouched = reinterpret_cast<HWAVEIN>(0x5A5A0);
        HWAVEIN h = untouched;
        const MMRESULT r = waveInOpen(&h, 0, &format, reinterpret_cast<DWORD_PTR>(gone), 0, CALLBACK_WINDOW);
        std::printf("open with a destroyed callback window: result %u, handle %s\n", r,
                    h == untouched ? "untouched" : "written");
        if (r == MMSYSERR_NOERROR) waveInClose(h);
        if (r != MMSYSERR_INVALPARAM || h != untouched)
            return Fail("an open with a destroyed callback window is refused, the handle untouched", r);
    }

    // The buffers and headers belong to main; the device holds them from add until they come back.
    static std::array<std::array<char, BufferBytes>, BufferCount> buffers;
    static std::array<WAVEHDR, BufferCount> headers;
    HWAVEIN first = nullptr, second = nullptr;
    bool stopping = false;
    int fullBuffers = 0, toneBuffers = 0;
    MMRESULT requeue = MMSYSERR_NOERROR;
    TMessageRecorder window([&](const TMessage& m) {
        if (m.Msg != MM_WIM_DATA || stopping) return;
        auto* hdr = reinterpret_cast<WAVEHDR*>(m.LParam);
        if (hdr->dwBytesRecorded == BufferBytes) {
            ++fullBuffers;
            double hz = 0;
            int peak = 0;
            const bool tone = HoldsTone(*hdr, toneHz, &hz, &peak);
            toneBuffers = tone ? toneBuffers + 1 : 0;
            std::printf("full buffer %d: peak %d, %.1f Hz%s\n", fullBuffers, peak, hz, tone ? ", tone" : "");
        }
        const MMRESULT r = waveInAddBuffer(first, hdr, sizeof(WAVEHDR));
        if (r != MMSYSERR_NOERROR) requeue = r;
    });
    const auto callback = reinterpret_cast<DWORD_PTR>(window.Handle());
    TStopOnExit stopOnExit{first, second};

    MMRESULT r = waveInOpen(&first, 0, &format, callback, 0, CALLBACK_WINDOW);
    if (r != MMSYSERR_NOERROR) return Fail("first open of device 0", r);
    r = waveInOpen(&second, 0, &format, callback, 0, CALLBACK_WINDOW);
    if (r != MMSYSERR_NOERROR) return Fail("second open of device 0", r);
    for (int i = 0; i < BufferCount; ++i) {
        headers[i] = WAVEHDR{};
        headers[i].lpData = buffers[i].data();
        headers[i].dwBufferLength = BufferBytes;
        if ((r = waveInPrepareHeader(first, &headers[i], sizeof(WAVEHDR))) != MMSYSERR_NOERROR)
            return Fail("prepare", r);
        if ((r = waveInAddBuffer(first, &headers[i], sizeof(WAVEHDR))) != MMSYSERR_NOERROR)
            return Fail("add", r);
    }
    if ((r = waveInStart(first)) != MMSYSERR_NOERROR) return Fail("start", r);

    Pump(ToneWaitMs, [&] { return toneBuffers >= ToneBuffersWanted || requeue != MMSYSERR_NOERROR; });
    if (requeue != MMSYSERR_NOERROR) return Fail("re-queue of a returned buffer", requeue);
    if (toneBuffers < ToneBuffersWanted) return Fail("no run of full buffers with the tone");
    const int opens = [&] {
        int n = 0;
        for (const TMessage& m : window.Messages())
            n += m.Msg == MM_WIM_OPEN;
        return n;
    }();
    if (opens != 2) return Fail("open messages", static_cast<unsigned long>(opens));

    Pump(HalfBufferMs, [] { return false; });
    ProcessPendingMessages();
    stopping = true;
    const std::size_t mark = window.Messages().size();
    const HWAVEIN firstHandle = first, secondHandle = second;
    for (HWAVEIN h : {first, second}) {
        waveInReset(h);
        if ((r = waveInClose(h)) != MMSYSERR_NOERROR) return Fail("close after reset", r);
    }
    first = second = nullptr;
    int closes = 0;
    Pump(CloseWaitMs, [&] {
        closes = 0;
        for (std::size_t i = mark; i < window.Messages().size(); ++i)
            closes += window.Messages()[i].Msg == MM_WIM_CLOSE;
        return closes == 2;
    });

    // After the stop: data messages that were already on their way (full), the partly filled buffer,
    // the empty ones, and the two close messages, first handle's first.
    std::vector<const TMessage*> after;
    for (std::size_t i = mark; i < window.Messages().size(); ++i)
        after.push_back(&window.Messages()[i]);
    std::size_t at = 0;
    std::vector<const WAVEHDR*> returned;
    auto data = [&](std::size_t i) {
        return i < after.size() && after[i]->Msg == MM_WIM_DATA
                   ? reinterpret_cast<const WAVEHDR*>(after[i]->LParam)
                   : nullptr;
    };
    while (data(at) != nullptr && data(at)->dwBytesRecorded == BufferBytes)
        returned.push_back(data(at++));
    const WAVEHDR* partial = data(at);
    if (partial == nullptr || partial->dwBytesRecorded == 0 || partial->dwBytesRecorded >= BufferBytes)
        return Fail("the first buffer after the reset is not the partly filled one");
    std::printf("after reset: partly filled buffer with %lu bytes\n",
                static_cast<unsigned long>(partial->dwBytesRecorded));
    returned.push_back(data(at++));
    while (data(at) != nullptr) {
        if (data(at)->dwBytesRecorded != 0) return Fail("a buffer behind the partly filled one has data");
        returned.push_back(data(at++));
    }
    std::printf("after reset: %zu buffers back, then %zu messages\n", returned.size(), after.size() - at);
    for (int i = 0; i < BufferCount; ++i)
        if (std::count(returned.begin(), returned.end(), &headers[i]) != 1)
            return Fail("every buffer comes back exactly once", static_cast<unsigned long>(i));
    if (after.size() - at != 2 || after[at]->Msg != MM_WIM_CLOSE || after[at + 1]->Msg != MM_WIM_CLOSE)
        return Fail("two close messages after the buffers");
    if (after[at]->WParam != reinterpret_cast<uintptr_t>(firstHandle) ||
        after[at + 1]->WParam != reinterpret_cast<uintptr_t>(secondHandle))
        return Fail("close messages out of order");
    std::printf("PASS: %d full buffers, %d with the tone in a row, reset and close in order\n", fullBuffers,
                toneBuffers);
    return 0;
}

// The calls that the documented contract refuses and Wine 8 takes. Each case has a handle of its own
// on device 0 with CaseBuffers headers queued, their buffers filled with a pattern so that a write by
// the device shows.
constexpr int CaseBuffers = 3;
constexpr char Pattern = 0x5A;
constexpr DWORD AfterCloseMs = 1000; // several buffers' worth: a device still recording would show
constexpr DWORD ResetWatchMs = 3000;

struct TCaseHandle {
    TMessageRecorder Window;
    HWAVEIN Handle = nullptr; // null once closed or abandoned
    std::vector<char> Data = std::vector<char>(CaseBuffers * BufferBytes, Pattern);
    std::array<WAVEHDR, CaseBuffers> Headers{};

    TCaseHandle() = default;
    TCaseHandle(const TCaseHandle&) = delete;
    TCaseHandle& operator=(const TCaseHandle&) = delete;
    ~TCaseHandle() {
        if (Handle == nullptr) return;
        waveInReset(Handle);
        waveInClose(Handle);
        Pump(CloseWaitMs / 10, [] { return false; });
    }

    MMRESULT OpenAndQueue() {
        const WAVEFORMATEX format = CaptureFormat();
        MMRESULT r =
            waveInOpen(&Handle, 0, &format, reinterpret_cast<DWORD_PTR>(Window.Handle()), 0, CALLBACK_WINDOW);
        if (r != MMSYSERR_NOERROR) Handle = nullptr;
        for (int i = 0; i < CaseBuffers && r == MMSYSERR_NOERROR; ++i) {
            Headers[i].lpData = Data.data() + i * BufferBytes;
            Headers[i].dwBufferLength = BufferBytes;
            r = waveInPrepareHeader(Handle, &Headers[i], sizeof(WAVEHDR));
            if (r == MMSYSERR_NOERROR) r = waveInAddBuffer(Handle, &Headers[i], sizeof(WAVEHDR));
        }
        return r;
    }

    int Returned(int I) const {
        int n = 0;
        for (const TMessage& m : Window.Messages())
            n += m.Msg == MM_WIM_DATA && m.LParam == reinterpret_cast<intptr_t>(&Headers[I]);
        return n;
    }
    int ReturnedAll() const {
        int n = 0;
        for (int i = 0; i < CaseBuffers; ++i)
            n += Returned(i);
        return n;
    }
    bool Closed() const {
        for (const TMessage& m : Window.Messages())
            if (m.Msg == MM_WIM_CLOSE) return true;
        return false;
    }

    // The headers are A, B, C in queueing order.
    std::string Name(const WAVEHDR* H) const {
        for (int i = 0; i < CaseBuffers; ++i)
            if (H == &Headers[i]) return std::string(1, static_cast<char>('A' + i));
        return H == nullptr ? "none" : "elsewhere";
    }
    // The device's own links between queued headers, as it left them.
    std::string Links() const {
        std::string s;
        for (int i = 0; i < CaseBuffers; ++i)
            s += (i ? " " : "") + Name(&Headers[i]) + "->" + Name(Headers[i].lpNext);
        return s;
    }
    std::string State() const {
        std::string s;
        char one[64];
        for (int i = 0; i < CaseBuffers; ++i) {
            std::snprintf(one, sizeof one, "%s%c flags 0x%lx back %d", i ? ", " : "", 'A' + i,
                          static_cast<unsigned long>(Headers[i].dwFlags), Returned(i));
            s += one;
        }
        return s;
    }
};

// The documented way out, and what a refused call must leave intact: the reset hands every queued
// buffer back exactly once, then the handle closes.
int ResetAndClose(TCaseHandle& C) {
    MMRESULT r = waveInReset(C.Handle);
    if (r != MMSYSERR_NOERROR) return Fail("reset", r);
    Pump(CloseWaitMs, [&] { return C.ReturnedAll() >= CaseBuffers; });
    std::printf("after the reset: %s\n", C.State().c_str());
    for (int i = 0; i < CaseBuffers; ++i)
        if (C.Returned(i) != 1)
            return Fail("every queued buffer comes back once", static_cast<unsigned long>(i));
    if ((r = waveInClose(C.Handle)) != MMSYSERR_NOERROR) return Fail("close after the reset", r);
    C.Handle = nullptr;
    Pump(CloseWaitMs, [&] { return C.Closed(); });
    if (!C.Closed()) return Fail("no close message");
    return 0;
}

// Documented: the close fails and the handle stays open. Wine: the handle closes, and the queued
// buffers stay marked queued, never handed back. Either way the device must stop writing into them.
int CloseQueued() {
    TCaseHandle c;
    MMRESULT r = c.OpenAndQueue();
    if (r != MMSYSERR_NOERROR) return Fail("open and queue", r);
    if ((r = waveInStart(c.Handle)) != MMSYSERR_NOERROR) return Fail("start", r);
    Pump(HalfBufferMs, [] { return false; });
    r = waveInClose(c.Handle);
    std::printf("close while recording with %d buffers queued: result %u\n", CaseBuffers, r);
    if (r == WAVERR_STILLPLAYING) {
        if (int failed = ResetAndClose(c)) return failed;
        std::printf("PASS: documented contract: the close is refused, the handle stays usable\n");
        return 0;
    }
    if (r != MMSYSERR_NOERROR) return Fail("a close with buffers queued neither refused nor done", r);
    const std::vector<char> atClose = c.Data;
    const HWAVEIN closed = c.Handle;
    c.Handle = nullptr;
    Pump(AfterCloseMs, [] { return false; });
    const bool written = c.Data != atClose;
    const MMRESULT again = waveInReset(closed);
    std::printf("after the close: %s; close message %s; buffers %s since; reset on the handle %u\n",
                c.State().c_str(), c.Closed() ? "sent" : "not sent", written ? "written" : "untouched",
                again);
    if (again != MMSYSERR_INVALHANDLE) {
        c.Handle = closed; // still open after all: the destructor stops it
        return Fail("a close that returned 0 left the handle open", again);
    }
    if (!c.Closed()) return Fail("a close that returned 0 sent no close message");
    if (written) return Fail("the device wrote into buffers after a close that returned 0");
    std::printf("PASS: Wine's contract: the close succeeds and %d of %d queued buffers came back\n",
                c.ReturnedAll(), CaseBuffers);
    return 0;
}

// Documented: refused. Wine: 0. Neither may change the header or the queue.
int PrepareQueued() {
    TCaseHandle c;
    MMRESULT r = c.OpenAndQueue();
    if (r != MMSYSERR_NOERROR) return Fail("open and queue", r);
    const DWORD before = c.Headers[0].dwFlags;
    r = waveInPrepareHeader(c.Handle, &c.Headers[0], sizeof(WAVEHDR));
    std::printf("prepare of the queued header A: result %u, flags 0x%lx before, 0x%lx after\n", r,
                static_cast<unsigned long>(before), static_cast<unsigned long>(c.Headers[0].dwFlags));
    if (r != WAVERR_STILLPLAYING && r != MMSYSERR_NOERROR)
        return Fail("a prepare of a queued header neither refused nor taken", r);
    if (c.Headers[0].dwFlags != before) return Fail("a prepare of a queued header changed its flags");
    if (int failed = ResetAndClose(c)) return failed;
    std::printf("PASS: %s: the prepare %s, the queue intact\n",
                r == MMSYSERR_NOERROR ? "Wine's contract" : "documented contract",
                r == MMSYSERR_NOERROR ? "returns 0" : "is refused");
    return 0;
}

DWORD WINAPI ResetOnItsOwnThread(LPVOID Handle) {
    return waveInReset(static_cast<HWAVEIN>(Handle));
}

// Documented: refused. Wine takes the header again, and its queue may no longer end or hold every
// header. So the reset that follows runs on a thread of its own under a watch, and the process then
// ends without another call on the handle, and without the exit-time cleanup that might walk it.
int AddQueued() {
    TCaseHandle c;
    MMRESULT r = c.OpenAndQueue();
    if (r != MMSYSERR_NOERROR) return Fail("open and queue", r);
    std::printf("queued A, B, C: links %s\n", c.Links().c_str());
    r = waveInAddBuffer(c.Handle, &c.Headers[0], sizeof(WAVEHDR));
    std::printf("add of the queued header A again: result %u, links %s\n", r, c.Links().c_str());
    if (r == WAVERR_STILLPLAYING) {
        if (int failed = ResetAndClose(c)) return failed;
        std::printf("PASS: documented contract: the add is refused, the queue intact\n");
        return 0;
    }
    UINT code = 0;
    if (r == MMSYSERR_NOERROR) {
        DWORD resetResult = 0;
        HANDLE reset = CreateThread(nullptr, 0, ResetOnItsOwnThread, c.Handle, 0, nullptr);
        Pump(ResetWatchMs, [&] { return WaitForSingleObject(reset, 0) == WAIT_OBJECT_0; });
        Pump(CloseWaitMs / 10, [] { return false; });
        if (WaitForSingleObject(reset, 0) == WAIT_OBJECT_0 && GetExitCodeThread(reset, &resetResult))
            std::printf("reset after it: result %lu; %s\n", static_cast<unsigned long>(resetResult),
                        c.State().c_str());
        else
            std::printf("reset after it: still running after %lu ms; %s\n",
                        static_cast<unsigned long>(ResetWatchMs), c.State().c_str());
        std::printf("PASS: Wine's contract: the add returns 0; the handle is abandoned\n");
    } else {
        code = Fail("an add of a queued header neither refused nor taken", r);
    }
    TerminateProcess(GetCurrentProcess(), code);
    return static_cast<int>(code);
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const double toneHz = argc > 1 ? std::atof(argv[1]) : 1000.0;
    const std::string mode = argc > 2 ? argv[2] : "";
    if (mode.empty()) return RecordingCheck(toneHz);
    if (mode == "close-queued") return CloseQueued();
    if (mode == "prepare-queued") return PrepareQueued();
    if (mode == "add-queued") return AddQueued();
    std::printf("usage: RealDeviceCheck TONE-HZ [close-queued|prepare-queued|add-queued]\n");
    return 2;
}
