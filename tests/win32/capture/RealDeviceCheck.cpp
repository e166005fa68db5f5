// Records from the system's wave-in device 0 through winmm, the way the bench window does: two handles
// with window callbacks, four 16384-byte buffers circulating on the first, then a stop by reset and
// close. The calling script plays a tone of the frequency given as the argument into the device.
// Prints what it sees and exits 0 when every step behaved; 1, with a FAIL line, when one did not.
#include "MessageRecorder.h"
#include "WaveIn.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const double toneHz = argc > 1 ? std::atof(argv[1]) : 1000.0;

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = SampleRateHz;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = SampleRateHz * 2;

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
