#include "FakeWaveIn.h"

#include "Messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>

namespace FakeWaveIn {
namespace {

struct TFailure {
    TCall Call;
    MMRESULT Code;
    unsigned Nth;
    bool FromThenOn;
};

struct TPostedMessage {
    TWindowHandle Wnd;
    UINT Msg;
    uintptr_t WParam;
    intptr_t LParam;
};

struct THandle {
    UINT Device = 0;
    DWORD_PTR Callback = 0;
    bool PostsToWindow = false;
    bool Started = false;
    std::deque<WAVEHDR*> Queue; // front is the one being filled
};

constexpr std::size_t CallKinds = 7;

// The whole device in one place, so that Reset really is a fresh start.
struct TState {
    std::vector<TDevice> Devices;
    std::vector<TFailure> Failures;
    std::array<unsigned, CallKinds> Calls{};
    std::map<HWAVEIN, THandle> Handles;
    std::uintptr_t NextHandle = 0x10000;
    std::size_t Lost = 0;
    std::vector<TPosted> Posted;
    std::vector<std::string> Violations;
    std::size_t QueuedRefusals = 0;
    std::function<bool(UINT)> Hold;
    std::vector<TPostedMessage> Held;
};

TState& State() {
    static TState state;
    return state;
}

std::function<void(const TCallRecord&)>& Observer() {
    static std::function<void(const TCallRecord&)> observer;
    return observer;
}

MMRESULT Report(TCall Call, HWAVEIN Handle, const WAVEHDR* Header, MMRESULT Result, bool Query = false) {
    // A copy: the observer may replace itself.
    if (const auto observer = Observer()) observer({Call, Handle, Header, Result, Query});
    return Result;
}

// Counts the call and returns the code it is scripted to fail with, or 0.
MMRESULT Scripted(TCall Call) {
    TState& s = State();
    const unsigned n = ++s.Calls[static_cast<std::size_t>(Call)];
    for (const TFailure& f : s.Failures)
        if (f.Call == Call && (n == f.Nth || (f.FromThenOn && n > f.Nth))) return f.Code;
    return MMSYSERR_NOERROR;
}

// The device a number stands for, or -1 when there is none.
int ResolveDevice(UINT_PTR Id) {
    const TState& s = State();
    if (s.Devices.empty()) return -1;
    // The mapper is -1 as a 32-bit number, and also as a full pointer-sized one.
    if (Id == static_cast<UINT_PTR>(WAVE_MAPPER) || Id == static_cast<UINT_PTR>(-1)) return 0;
    return Id < s.Devices.size() ? static_cast<int>(Id) : -1;
}

bool IsSoundFormat(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels == 0 || f.nSamplesPerSec == 0) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8 &&
           f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

THandle* Find(HWAVEIN Handle) {
    auto it = State().Handles.find(Handle);
    return it == State().Handles.end() ? nullptr : &it->second;
}

void Post(HWAVEIN Handle, const THandle& h, UINT Msg, WAVEHDR* Header) {
    if (!h.PostsToWindow) return;
    TState& s = State();
    s.Posted.push_back({Msg, Handle, Header, Header != nullptr ? Header->dwBytesRecorded : 0});
    const TPostedMessage m{reinterpret_cast<TWindowHandle>(h.Callback), Msg,
                           reinterpret_cast<uintptr_t>(Handle), reinterpret_cast<intptr_t>(Header)};
    if (s.Hold && s.Hold(Msg))
        s.Held.push_back(m);
    else
        PostMessageTo(m.Wnd, m.Msg, m.WParam, m.LParam);
}

// Hands the front header back to its owner, done and no longer queued.
void ReturnFront(HWAVEIN Handle, THandle& h) {
    WAVEHDR* hdr = h.Queue.front();
    h.Queue.pop_front();
    hdr->dwFlags = (hdr->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    Post(Handle, h, MM_WIM_DATA, hdr);
}

bool HeaderArgsValid(const WAVEHDR* Header, UINT Size) {
    return Header != nullptr && Size >= sizeof(WAVEHDR) && Header->lpData != nullptr;
}

} // namespace

void Reset() {
    // Handles keep counting up, so that one taken before the reset never becomes valid again.
    const std::uintptr_t next = State().NextHandle;
    State() = TState{};
    State().NextHandle = next;
}

void SetDevices(const std::vector<TDevice>& Devices) {
    for (const TDevice& d : Devices)
        if (d.Name.size() > MAXPNAMELEN) throw std::length_error("device name longer than 32: " + d.Name);
    State().Devices = Devices;
}

void FailCall(TCall Call, MMRESULT Code, unsigned Nth, bool FromThenOn) {
    // Calls count from 1: a script for call 0 would silently never fire.
    if (Nth == 0) throw std::invalid_argument("FailCall: calls are counted from 1");
    State().Failures.push_back({Call, Code, Nth, FromThenOn});
}

unsigned CallCount(TCall Call) {
    return State().Calls[static_cast<std::size_t>(Call)];
}

void ClearFailures() {
    State().Failures.clear();
}

void OnCall(std::function<void(const TCallRecord&)> Action) {
    Observer() = std::move(Action);
}

void FeedBytes(UINT Device, const void* Bytes, std::size_t Count) {
    TState& s = State();
    for (auto& [handle, h] : s.Handles) {
        if (h.Device != Device || !h.Started) continue;
        const auto* src = static_cast<const unsigned char*>(Bytes);
        std::size_t left = Count;
        while (left > 0) {
            if (h.Queue.empty()) {
                s.Lost += left;
                break;
            }
            WAVEHDR* hdr = h.Queue.front();
            const std::size_t room = hdr->dwBufferLength - hdr->dwBytesRecorded;
            const std::size_t n = std::min(room, left);
            std::memcpy(hdr->lpData + hdr->dwBytesRecorded, src, n);
            hdr->dwBytesRecorded += static_cast<DWORD>(n);
            src += n;
            left -= n;
            if (hdr->dwBytesRecorded == hdr->dwBufferLength) ReturnFront(handle, h);
        }
    }
}

void FeedSamples(UINT Device, const std::int16_t* Samples, std::size_t Count) {
    FeedBytes(Device, Samples, Count * sizeof(std::int16_t));
}

void ReturnPartlyFilled(UINT Device, long ClaimedBytes) {
    for (auto& [handle, h] : State().Handles) {
        if (h.Device != Device || !h.Started || h.Queue.empty()) continue;
        if (ClaimedBytes >= 0) h.Queue.front()->dwBytesRecorded = DWORD(ClaimedBytes);
        ReturnFront(handle, h);
    }
}

std::size_t LostBytes() {
    return State().Lost;
}
std::size_t OpenHandleCount() {
    return State().Handles.size();
}

std::vector<HWAVEIN> OpenHandles() {
    // Handles count up, so the map's order is the opening order.
    std::vector<HWAVEIN> handles;
    for (const auto& entry : State().Handles)
        handles.push_back(entry.first);
    return handles;
}
bool IsOpen(HWAVEIN Handle) {
    return Find(Handle) != nullptr;
}

bool IsStarted(HWAVEIN Handle) {
    const THandle* h = Find(Handle);
    return h != nullptr && h->Started;
}

UINT DeviceOf(HWAVEIN Handle) {
    const THandle* h = Find(Handle);
    return h != nullptr ? h->Device : WAVE_MAPPER;
}

std::size_t QueuedCount(HWAVEIN Handle) {
    const THandle* h = Find(Handle);
    return h != nullptr ? h->Queue.size() : 0;
}

const std::vector<TPosted>& Posted() {
    return State().Posted;
}

HWAVEIN HolderOf(const WAVEHDR* Header) {
    for (const auto& [handle, h] : State().Handles)
        if (std::find(h.Queue.begin(), h.Queue.end(), Header) != h.Queue.end()) return handle;
    return nullptr;
}

bool HoldsMemory(const void* Begin, std::size_t Size) {
    const auto lo = reinterpret_cast<std::uintptr_t>(Begin);
    const std::uintptr_t hi = lo + Size;
    auto overlaps = [&](const void* p, std::size_t n) {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        return a < hi && lo < a + n;
    };
    for (const auto& [handle, h] : State().Handles)
        for (const WAVEHDR* hdr : h.Queue)
            if (overlaps(hdr, sizeof(WAVEHDR)) || overlaps(hdr->lpData, hdr->dwBufferLength)) return true;
    return false;
}

void HoldMessages(std::function<bool(UINT Msg)> Hold) {
    State().Hold = std::move(Hold);
}

void ReleaseHeldMessages() {
    std::vector<TPostedMessage> held;
    held.swap(State().Held);
    for (const TPostedMessage& m : held)
        PostMessageTo(m.Wnd, m.Msg, m.WParam, m.LParam);
}

std::size_t HeldMessageCount() {
    return State().Held.size();
}

const std::vector<std::string>& Violations() {
    return State().Violations;
}

std::size_t QueuedHeaderRefusals() {
    return State().QueuedRefusals;
}

} // namespace FakeWaveIn

using namespace FakeWaveIn;

namespace {

MMRESULT waveInGetDevCapsAImpl(UINT_PTR uDeviceID, LPWAVEINCAPSA pwic, UINT cbwic) {
    if (MMRESULT code = Scripted(TCall::GetDevCaps)) return code;
    const int dev = ResolveDevice(uDeviceID);
    if (dev < 0) return MMSYSERR_BADDEVICEID;
    if (pwic == nullptr) return MMSYSERR_INVALPARAM;
    const TDevice& d = State().Devices[static_cast<std::size_t>(dev)];
    if (d.CapsResult != MMSYSERR_NOERROR) return d.CapsResult;
    WAVEINCAPSA caps{};
    caps.wMid = 1;
    caps.wPid = static_cast<WORD>(100 + dev);
    caps.vDriverVersion = 0x0100;
    // Like the real record: a name of exactly 32 characters fills szPname with no terminating zero.
    std::memcpy(caps.szPname, d.Name.data(), d.Name.size());
    caps.dwFormats = 0xFFFFF;
    caps.wChannels = 2;
    // A caller may ask for less than the whole record; it gets the leading part.
    std::memcpy(pwic, &caps, std::min<std::size_t>(cbwic, sizeof(caps)));
    return MMSYSERR_NOERROR;
}

MMRESULT waveInOpenImpl(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                        DWORD_PTR /*dwInstance*/, DWORD fdwOpen) {
    if (MMRESULT code = Scripted(TCall::Open)) return code;
    TState& s = State();
    // The callback is checked before anything else, format queries included, as Wine does. A null
    // window is taken (nothing is posted); a window that no longer exists is refused.
    const DWORD callback = fdwOpen & CALLBACK_TYPEMASK;
    if (callback != CALLBACK_NULL && callback != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    if (callback == CALLBACK_WINDOW && dwCallback != 0 &&
        !IsLiveWindow(reinterpret_cast<TWindowHandle>(dwCallback)))
        return MMSYSERR_INVALPARAM;
    const int dev = ResolveDevice(uDeviceID);
    if (dev < 0) return MMSYSERR_BADDEVICEID;
    if (pwfx == nullptr) return MMSYSERR_INVALPARAM;
    const TDevice& d = s.Devices[static_cast<std::size_t>(dev)];
    if (d.RefusesFormat || !IsSoundFormat(*pwfx)) return WAVERR_BADFORMAT;
    if (fdwOpen & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    if (phwi == nullptr) return MMSYSERR_INVALPARAM;
    if (d.OpenResult != MMSYSERR_NOERROR) return d.OpenResult;
    const auto onDevice = std::count_if(s.Handles.begin(), s.Handles.end(),
                                        [&](const auto& entry) { return entry.second.Device == UINT(dev); });
    if (d.MaxOpens > 0 && onDevice >= d.MaxOpens) return MMSYSERR_ALLOCATED;

    const auto handle = reinterpret_cast<HWAVEIN>(s.NextHandle);
    s.NextHandle += 0x10;
    THandle& h = s.Handles[handle];
    h.Device = static_cast<UINT>(dev);
    h.Callback = dwCallback;
    h.PostsToWindow = callback == CALLBACK_WINDOW && dwCallback != 0;
    *phwi = handle;
    Post(handle, h, MM_WIM_OPEN, nullptr);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeaderImpl(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    if (MMRESULT code = Scripted(TCall::PrepareHeader)) return code;
    if (Find(hwi) == nullptr) return MMSYSERR_INVALHANDLE;
    if (!HeaderArgsValid(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    // The documented refusal; Wine returns 0 and leaves the header as it is.
    if (pwh->dwFlags & WHDR_INQUEUE) {
        ++State().QueuedRefusals;
        return WAVERR_STILLPLAYING;
    }
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBufferImpl(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    if (MMRESULT code = Scripted(TCall::AddBuffer)) return code;
    THandle* h = Find(hwi);
    if (h == nullptr) return MMSYSERR_INVALHANDLE;
    if (!HeaderArgsValid(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    if (!(pwh->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    // The documented refusal; Wine takes the header again and loses the ones queued behind it.
    if (pwh->dwFlags & WHDR_INQUEUE) {
        ++State().QueuedRefusals;
        return WAVERR_STILLPLAYING;
    }
    // The flags say free, yet a handle still holds it: the caller cleared them under the device's feet.
    // winmm would queue it twice and corrupt both queues; the fake refuses and remembers.
    if (HWAVEIN holder = HolderOf(pwh)) {
        State().Violations.push_back(std::string("header offered to ") +
                                     (holder == hwi ? "its" : "a second") + " handle while still queued");
        return WAVERR_STILLPLAYING;
    }
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    pwh->dwBytesRecorded = 0;
    h->Queue.push_back(pwh);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStartImpl(HWAVEIN hwi) {
    if (MMRESULT code = Scripted(TCall::Start)) return code;
    THandle* h = Find(hwi);
    if (h == nullptr) return MMSYSERR_INVALHANDLE;
    h->Started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInResetImpl(HWAVEIN hwi) {
    if (MMRESULT code = Scripted(TCall::Reset)) return code;
    THandle* h = Find(hwi);
    if (h == nullptr) return MMSYSERR_INVALHANDLE;
    h->Started = false;
    // Every queued header comes back before the call returns: the partly filled one with its count,
    // the ones behind it with 0.
    while (!h->Queue.empty())
        ReturnFront(hwi, *h);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInCloseImpl(HWAVEIN hwi) {
    if (MMRESULT code = Scripted(TCall::Close)) return code;
    auto it = State().Handles.find(hwi);
    if (it == State().Handles.end()) return MMSYSERR_INVALHANDLE;
    // The documented refusal; Wine closes the handle and never hands the queued buffers back.
    if (!it->second.Queue.empty()) return WAVERR_STILLPLAYING;
    const THandle closing = it->second;
    State().Handles.erase(it);
    Post(hwi, closing, MM_WIM_CLOSE, nullptr);
    return MMSYSERR_NOERROR;
}

} // namespace

extern "C" {

UINT WINAPI waveInGetNumDevs() {
    return static_cast<UINT>(State().Devices.size());
}

MMRESULT WINAPI waveInGetDevCapsA(UINT_PTR uDeviceID, LPWAVEINCAPSA pwic, UINT cbwic) {
    return Report(TCall::GetDevCaps, nullptr, nullptr, waveInGetDevCapsAImpl(uDeviceID, pwic, cbwic));
}

MMRESULT WINAPI waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                           DWORD_PTR dwInstance, DWORD fdwOpen) {
    const MMRESULT result = waveInOpenImpl(phwi, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
    const bool query = (fdwOpen & WAVE_FORMAT_QUERY) != 0;
    HWAVEIN opened = result == MMSYSERR_NOERROR && !query && phwi != nullptr ? *phwi : nullptr;
    return Report(TCall::Open, opened, nullptr, result, query);
}

MMRESULT WINAPI waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    return Report(TCall::PrepareHeader, hwi, pwh, waveInPrepareHeaderImpl(hwi, pwh, cbwh));
}

MMRESULT WINAPI waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    return Report(TCall::AddBuffer, hwi, pwh, waveInAddBufferImpl(hwi, pwh, cbwh));
}

MMRESULT WINAPI waveInStart(HWAVEIN hwi) {
    return Report(TCall::Start, hwi, nullptr, waveInStartImpl(hwi));
}

MMRESULT WINAPI waveInReset(HWAVEIN hwi) {
    return Report(TCall::Reset, hwi, nullptr, waveInResetImpl(hwi));
}

MMRESULT WINAPI waveInClose(HWAVEIN hwi) {
    return Report(TCall::Close, hwi, nullptr, waveInCloseImpl(hwi));
}

} // extern "C"
