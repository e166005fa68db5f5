/*
 * Tests a fake of the waveIn capture API through the calls a capturing program makes: device
 * listing, opens and format queries, preparing and queueing headers, start, bytes fed in by the
 * test, reset, close, scripted failures, and the messages posted to a callback window. The fixture
 * resets the fake and installs two devices before each test, and resets it again afterwards. The
 * fake holds queued headers by address, so buffers live in a deque. A recorder window appends each
 * message it is handed to Seen, so the tests compare Seen only after ProcessPendingMessages has
 * delivered what was posted. Posted() shows messages that were posted but not yet delivered.
 */
#include "FakeWaveIn.h"
#include "MessageRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace FakeWaveIn;

namespace {

// Buffers with a guard zone behind the part handed to the device, to catch writes past dwBufferLength.
constexpr std::size_t GuardBytes = 16;
// Fill value for the guard zone; GuardIntact compares every byte from dwBufferLength to the end
// against it, so a single stray write past the handed length shows up.
constexpr char Guard = 0x5A;

struct TBuffer {
    WAVEHDR Header{};
    std::vector<char> Data;
    // For Length 100 the vector holds 116 bytes, all Guard; the header points at the start but
    // hands over only the first 100.
    TBuffer(std::size_t Length) : Data(Length + GuardBytes, Guard) {
        Header.lpData = Data.data();
        Header.dwBufferLength = static_cast<DWORD>(Length);
    }
    // Scans from dwBufferLength rather than from the original Length, so it relies on the fake
    // leaving dwBufferLength as given.
    bool GuardIntact() const {
        for (std::size_t i = Header.dwBufferLength; i < Data.size(); ++i)
            if (Data[i] != Guard) return false;
        return true;
    }
};

// Messages as seen by the window: number, and for data the header and its count at handling time.
struct TSeen {
    UINT Msg;
    uintptr_t WParam;
    WAVEHDR* Header;
    // Copied from dwBytesRecorded when the message is handled, because the same header may be
    // refilled or re-queued later and reading it at compare time would show its later count.
    DWORD Bytes;
    // All four fields must match, so EXPECT_EQ on vectors of TSeen checks message kind, handle,
    // header and count together.
    bool operator==(const TSeen& o) const {
        return Msg == o.Msg && WParam == o.WParam && Header == o.Header && Bytes == o.Bytes;
    }
};

class FakeWaveInTest : public ::testing::Test {
protected:
    // Two devices make index 1 the last valid one and index 2 out of range.
    void SetUp() override {
        Reset();
        SetDevices({{"Line In"}, {"Microphone"}});
    }
    void TearDown() override { Reset(); }

    // On a refused open the fake leaves the caller's handle as it was, so this returns nullptr
    // then.
    HWAVEIN Open(UINT Device = 0, MMRESULT Expected = MMSYSERR_NOERROR) {
        HWAVEIN h = nullptr;
        const WAVEFORMATEX f = CaptureFormat();
        EXPECT_EQ(
            waveInOpen(&h, Device, &f, reinterpret_cast<DWORD_PTR>(Window.Handle()), 0, CALLBACK_WINDOW),
            Expected);
        return h;
    }

    // Prepare comes before add because the add refuses an unprepared header with
    // WAVERR_UNPREPARED; emplace_back on a deque keeps earlier references valid, so returned
    // references stay usable.
    TBuffer& Queue(HWAVEIN h, std::size_t Length) {
        TBuffer& b = Buffers.emplace_back(Length);
        EXPECT_EQ(waveInPrepareHeader(h, &b.Header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInAddBuffer(h, &b.Header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        return b;
    }

    // Declared before Window, so it is built before the lambda that appends to it can run and
    // outlives it.
    std::vector<TSeen> Seen;
    TMessageRecorder Window{[this](const TMessage& m) {
        // Only MM_WIM_DATA carries a header in LParam; other messages are recorded with a null
        // header and a count of 0.
        auto* hdr = m.Msg == MM_WIM_DATA ? reinterpret_cast<WAVEHDR*>(m.LParam) : nullptr;
        Seen.push_back({m.Msg, m.WParam, hdr, hdr != nullptr ? hdr->dwBytesRecorded : 0});
    }};
    std::deque<TBuffer> Buffers; // stable addresses: the device holds them by address

    // Expected-message builders; open and close carry only the handle, so header and count are
    // null and 0.
    static TSeen OpenMsg(HWAVEIN h) { return {MM_WIM_OPEN, reinterpret_cast<uintptr_t>(h), nullptr, 0}; }
    static TSeen CloseMsg(HWAVEIN h) { return {MM_WIM_CLOSE, reinterpret_cast<uintptr_t>(h), nullptr, 0}; }
    static TSeen DataMsg(HWAVEIN h, TBuffer& b, DWORD n) {
        return {MM_WIM_DATA, reinterpret_cast<uintptr_t>(h), &b.Header, n};
    }
};

// Lets a failed comparison of TSeen vectors print each message number in hex.
std::ostream& operator<<(std::ostream& os, const TSeen& s) {
    return os << "{msg 0x" << std::hex << s.Msg << std::dec << " header " << s.Header << " bytes " << s.Bytes
              << "}";
}

TEST_F(FakeWaveInTest, DeviceNamesUpTo32CharactersAndTheUnterminatedFullName) {
    // Names of 0, 1, 31 and 32 characters; the 32-character one fills szPname (MAXPNAMELEN chars)
    // with no room for a terminator.
    const std::vector<std::string> names = {"", "A", std::string(31, 'x'),
                                            "0123456789abcdefghijklmnopqrstuv"};
    ASSERT_EQ(names.back().size(), 32u);
    std::vector<TDevice> devices;
    for (const std::string& n : names)
        devices.push_back({n});
    SetDevices(devices);
    ASSERT_EQ(waveInGetNumDevs(), names.size());
    for (UINT i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        WAVEINCAPSA caps;
        // Filling with 0x7F makes any byte the fake left unwritten visible; strnlen stops at
        // MAXPNAMELEN, so the unterminated full name still compares.
        std::memset(&caps, 0x7F, sizeof caps);
        ASSERT_EQ(waveInGetDevCapsA(i, &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_EQ(std::string(caps.szPname, strnlen(caps.szPname, MAXPNAMELEN)), names[i]);
        // A terminator is only required where the name leaves room for one.
        if (names[i].size() < MAXPNAMELEN) {
            EXPECT_EQ(caps.szPname[names[i].size()], '\0');
        }
    }
    // A 33-character name cannot fit szPname even unterminated, so SetDevices itself throws.
    EXPECT_THROW(SetDevices({{std::string(33, 'y')}}), std::length_error);
}

TEST_F(FakeWaveInTest, DeviceNumbersOutsideTheListAndNoDevicesAtAll) {
    WAVEINCAPSA caps{};
    // Index 2 is one past the two devices installed by SetUp.
    EXPECT_EQ(waveInGetDevCapsA(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    Open(2, MMSYSERR_BADDEVICEID);
    SetDevices({});
    EXPECT_EQ(waveInGetNumDevs(), 0u);
    EXPECT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    Open(0, MMSYSERR_BADDEVICEID);
    // With an empty list the mapper has no device 0 to fall back on either.
    Open(WAVE_MAPPER, MMSYSERR_BADDEVICEID);
    EXPECT_EQ(OpenHandleCount(), 0u);
}

TEST_F(FakeWaveInTest, ADeviceWhoseCapabilitiesCannotBeReadLeavesTheRecordAlone) {
    SetDevices({{"Broken", MMSYSERR_NODRIVER}});
    WAVEINCAPSA caps;
    std::memset(&caps, 0x7F, sizeof caps);
    EXPECT_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NODRIVER);
    // The 0x7F fill is still there, so the failing call wrote nothing into the record.
    EXPECT_EQ(caps.szPname[0], 0x7F);
}

TEST_F(FakeWaveInTest, FormatQueriesOpenNothingAndRefuseWhatTheDeviceCannotTake) {
    TDevice refusing{"Refuses"};
    refusing.RefusesFormat = true;
    SetDevices({{"Takes it"}, refusing});
    WAVEFORMATEX odd = CaptureFormat();
    odd.nBlockAlign = 0; // a format whose derived fields were never filled in
    struct TCase {
        UINT Device;
        WAVEFORMATEX Format;
        MMRESULT Expected;
    } cases[] = {
        {0, CaptureFormat(), MMSYSERR_NOERROR},
        {1, CaptureFormat(), WAVERR_BADFORMAT},
        {0, odd, WAVERR_BADFORMAT},
        {WAVE_MAPPER, CaptureFormat(), MMSYSERR_NOERROR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Device);
        // A query passes no handle and WAVE_FORMAT_QUERY; the mapper answers like device 0.
        EXPECT_EQ(waveInOpen(nullptr, c.Device, &c.Format, 0, 0, WAVE_FORMAT_QUERY), c.Expected);
    }
    // A real open of the refusing device fails the same way and leaves no handle and no message
    // behind.
    Open(1, WAVERR_BADFORMAT);
    ProcessPendingMessages();
    EXPECT_EQ(OpenHandleCount(), 0u);
    EXPECT_TRUE(Seen.empty());
}

// Wine checks the callback window before the device and the format, and a refused open leaves the
// caller's handle as it was. A null window is taken: nothing is posted then.
TEST_F(FakeWaveInTest, AnOpenRefusesACallbackWindowThatNoLongerExistsAndLeavesTheHandleAlone) {
    // Both windows are destroyed when the inner scope ends, so these handles are stale by the time
    // they are passed to waveInOpen.
    TWindowHandle destroyedRecorder = nullptr, destroyedWindow = nullptr;
    {
        TMessageRecorder recorder;
        TMessageWindow window([](TMessage&) {});
        destroyedRecorder = recorder.Handle();
        destroyedWindow = window.Handle();
    }
    const WAVEFORMATEX good = CaptureFormat();
    WAVEFORMATEX odd = CaptureFormat();
    odd.nBlockAlign = 0;
    // Sentinel handle value; if h still equals it after the call, the open did not write the
    // caller's handle.
    const auto kept = reinterpret_cast<HWAVEIN>(0x5A5A0);
    struct TCase {
        const char* Name;
        TWindowHandle Window;
        UINT Device;
        const WAVEFORMATEX* Format;
        DWORD Flags;
        MMRESULT Expected;
    } cases[] = {
        {"destroyed recorder", destroyedRecorder, 0, &good, CALLBACK_WINDOW, MMSYSERR_INVALPARAM},
        {"destroyed message window", destroyedWindow, 1, &good, CALLBACK_WINDOW, MMSYSERR_INVALPARAM},
        {"before a bad device", destroyedRecorder, 7, &good, CALLBACK_WINDOW, MMSYSERR_INVALPARAM},
        {"before a bad format", destroyedRecorder, 0, &odd, CALLBACK_WINDOW, MMSYSERR_INVALPARAM},
        {"format query", destroyedRecorder, 0, &good, CALLBACK_WINDOW | WAVE_FORMAT_QUERY,
         MMSYSERR_INVALPARAM},
        {"not a callback window", destroyedRecorder, 0, &good, CALLBACK_NULL, MMSYSERR_NOERROR},
        {"null window", nullptr, 0, &good, CALLBACK_WINDOW, MMSYSERR_NOERROR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        SetDevices({{"Line In"}, {"Microphone"}});
        HWAVEIN h = kept;
        // A query takes no handle, so it passes null, as a real caller would.
        HWAVEIN* out = (c.Flags & WAVE_FORMAT_QUERY) ? nullptr : &h;
        EXPECT_EQ(waveInOpen(out, c.Device, c.Format, reinterpret_cast<DWORD_PTR>(c.Window), 0, c.Flags),
                  c.Expected);
        // Only a successful open that is not a query creates a handle and overwrites h.
        const bool opens = c.Expected == MMSYSERR_NOERROR && out != nullptr;
        EXPECT_EQ(h != kept, opens);
        EXPECT_EQ(OpenHandleCount(), opens ? 1u : 0u);
        // Nothing is posted even by the successful cases, since they name no usable window.
        EXPECT_TRUE(Posted().empty());
    }
    ProcessPendingMessages();
    EXPECT_TRUE(Seen.empty());
}

TEST_F(FakeWaveInTest, ADeviceThatAcceptsASingleOpen) {
    TDevice single{"Single"};
    // MaxOpens 1: the second open of the device is refused with MMSYSERR_ALLOCATED until the first
    // handle closes.
    single.MaxOpens = 1;
    SetDevices({single});
    HWAVEIN first = Open(0);
    HWAVEIN second = Open(0, MMSYSERR_ALLOCATED);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(waveInClose(first), MMSYSERR_NOERROR);
    EXPECT_NE(Open(0), nullptr);
}

TEST_F(FakeWaveInTest, ADeviceThatCannotBeOpenedStillAnswersTheFormatQuery) {
    TDevice locked{"Locked"};
    locked.OpenResult = MMSYSERR_ALLOCATED;
    SetDevices({locked});
    const WAVEFORMATEX f = CaptureFormat();
    // OpenResult affects real opens only; the format query still succeeds.
    EXPECT_EQ(waveInOpen(nullptr, 0, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(Open(0, MMSYSERR_ALLOCATED), nullptr);
    ProcessPendingMessages();
    EXPECT_EQ(OpenHandleCount(), 0u);
    EXPECT_TRUE(Seen.empty());
}

TEST_F(FakeWaveInTest, TheMapperOpensDeviceZero) {
    HWAVEIN h = Open(WAVE_MAPPER);
    ASSERT_TRUE(IsOpen(h));
    EXPECT_EQ(DeviceOf(h), 0u);
    WAVEINCAPSA caps{};
    // Cast to UINT_PTR, -1 is the mapper id here; the capabilities returned are those of device 0.
    ASSERT_EQ(waveInGetDevCapsA(static_cast<UINT_PTR>(-1), &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Line In");
}

// Any call, failed on cue: once on the chosen call, or from it on; a scripted failure has no effect.
TEST_F(FakeWaveInTest, EveryCallFailsOnCueWithAnyCodeAndWithoutEffect) {
    struct TCase {
        TCall Call;
        MMRESULT Code;
        // When true, the chosen call fails and so does every later call of that kind; otherwise
        // only the chosen one fails.
        bool FromThenOn;
    } cases[] = {
        {TCall::GetDevCaps, MMSYSERR_NODRIVER, false},
        {TCall::Open, MMSYSERR_ALLOCATED, true},
        {TCall::Open, 0x1234, false},
        {TCall::PrepareHeader, MMSYSERR_NOMEM, false},
        {TCall::AddBuffer, WAVERR_UNPREPARED, true},
        {TCall::Start, MMSYSERR_ERROR, false},
        {TCall::Reset, MMSYSERR_INVALHANDLE, true},
        {TCall::Close, WAVERR_STILLPLAYING, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Call));
        Reset();
        SetDevices({{"Line In"}});
        Buffers.clear();
        HWAVEIN h = Open(0);
        // The scripted call is the next-but-one of its kind. For Open, the fixture's open makes
        // CallCount 1, so call 3 fails: the loop's first call (call 2) succeeds and its second
        // fails, matching the expected results below.
        FailCall(c.Call, c.Code, 2 + CallCount(c.Call), c.FromThenOn);
        std::function<MMRESULT()> call;
        switch (c.Call) {
        case TCall::GetDevCaps:
            call = [] {
                WAVEINCAPSA caps{};
                return waveInGetDevCapsA(0, &caps, sizeof caps);
            };
            break;
        case TCall::Open:
            call = [this] {
                HWAVEIN opened = nullptr;
                const WAVEFORMATEX f = CaptureFormat();
                return waveInOpen(&opened, 0, &f, reinterpret_cast<DWORD_PTR>(Window.Handle()), 0,
                                  CALLBACK_WINDOW);
            };
            break;
        case TCall::PrepareHeader:
            call = [this, h] {
                return waveInPrepareHeader(h, &Buffers.emplace_back(64).Header, sizeof(WAVEHDR));
            };
            break;
        case TCall::AddBuffer:
            call = [this, h] {
                // The flag is set by hand instead of calling waveInPrepareHeader, so the
                // PrepareHeader count stays untouched and the add is not refused as unprepared.
                WAVEHDR* hdr = &Buffers.emplace_back(64).Header;
                hdr->dwFlags = WHDR_PREPARED;
                return waveInAddBuffer(h, hdr, sizeof(WAVEHDR));
            };
            break;
        case TCall::Start:
            call = [h] { return waveInStart(h); };
            break;
        case TCall::Reset:
            call = [h] { return waveInReset(h); };
            break;
        case TCall::Close:
            call = [this] {
                // Each try opens a fresh handle so that the close has one to close; the open's own
                // result is ignored.
                HWAVEIN extra = nullptr;
                const WAVEFORMATEX f = CaptureFormat();
                waveInOpen(&extra, 0, &f, 0, 0, CALLBACK_NULL);
                return waveInClose(extra);
            };
            break;
        }
        std::vector<MMRESULT> results;
        for (int i = 0; i < 4; ++i) {
            const std::size_t handles = OpenHandleCount(), queued = QueuedCount(h), posted = Posted().size();
            results.push_back(call());
            // Close is left out because its lambda opens a handle first, so the handle count
            // changes even when the close fails.
            if (results.back() != MMSYSERR_NOERROR && c.Call != TCall::Close) {
                EXPECT_EQ(OpenHandleCount(), handles);
                EXPECT_EQ(QueuedCount(h), queued);
                EXPECT_EQ(Posted().size(), posted);
            }
        }
        // Results are success, then the code, then either the code again or success again.
        const MMRESULT later = c.FromThenOn ? c.Code : MMSYSERR_NOERROR;
        EXPECT_EQ(results, (std::vector<MMRESULT>{MMSYSERR_NOERROR, c.Code, later, later}));
    }
}

TEST_F(FakeWaveInTest, MessagesReachTheWindowGivenAtOpenOnlyWhenMessagesAreProcessed) {
    HWAVEIN h = Open(0);
    TBuffer& b = Queue(h, 64);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    const std::vector<char> sound(64, 'S');
    FeedBytes(0, sound.data(), sound.size());
    ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    TMessageRecorder otherWindow;
    HWAVEIN other = nullptr;
    const WAVEFORMATEX f = CaptureFormat();
    ASSERT_EQ(
        waveInOpen(&other, 1, &f, reinterpret_cast<DWORD_PTR>(otherWindow.Handle()), 0, CALLBACK_WINDOW),
        MMSYSERR_NOERROR);
    // Open, data and close were all posted to the first window, but none is delivered before
    // messages are processed.
    EXPECT_TRUE(Seen.empty());
    ProcessPendingMessages();
    EXPECT_EQ(Seen, (std::vector<TSeen>{OpenMsg(h), DataMsg(h, b, 64), CloseMsg(h)}));
    ASSERT_EQ(otherWindow.Messages().size(), 1u);
    EXPECT_EQ(otherWindow.Messages()[0].Msg, MM_WIM_OPEN);
    EXPECT_EQ(otherWindow.Messages()[0].WParam, reinterpret_cast<uintptr_t>(other));
    // After the reset the buffer is marked done and no longer in the queue.
    EXPECT_EQ(b.Header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
}

TEST_F(FakeWaveInTest, BuffersFillInOrderNeverBeyondTheirLengthAndWhatFindsNoBufferIsLost) {
    HWAVEIN h = Open(0);
    HWAVEIN other = Open(1);
    TBuffer& a = Queue(h, 100);
    TBuffer& b = Queue(h, 60);
    TBuffer& elsewhere = Queue(other, 60);
    ASSERT_EQ(waveInStart(other), MMSYSERR_NOERROR);
    std::vector<char> sound(200);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<char>(i);

    FeedBytes(0, sound.data(), 50); // not started yet: nothing is recorded, nothing lost
    EXPECT_EQ(a.Header.dwBytesRecorded, 0u);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    // Ten feeds of 13 bytes give 130: the first 100 fill a, the other 30 go into b.
    for (std::size_t at = 0; at < 130; at += 13)
        FeedBytes(0, sound.data() + at, 13);
    EXPECT_EQ(a.Header.dwBytesRecorded, 100u);
    EXPECT_EQ(b.Header.dwBytesRecorded, 30u);
    EXPECT_EQ(QueuedCount(h), 1u);
    EXPECT_EQ(LostBytes(), 0u);
    FeedBytes(0, sound.data() + 130, 40); // 30 fill b, 10 find nothing queued
    EXPECT_EQ(LostBytes(), 10u);
    EXPECT_EQ(elsewhere.Header.dwBytesRecorded, 0u); // another device's sound stays there

    EXPECT_EQ(std::memcmp(a.Data.data(), sound.data(), 100), 0);
    EXPECT_EQ(std::memcmp(b.Data.data(), sound.data() + 100, 60), 0);
    // Each buffer received exactly its length and nothing went into its guard zone.
    EXPECT_TRUE(a.GuardIntact());
    EXPECT_TRUE(b.GuardIntact());
    ProcessPendingMessages();
    // Both handles share the fixture window, so the second handle's open message appears here; a
    // is posted when it reaches 100 bytes, b when it reaches 60.
    EXPECT_EQ(Seen, (std::vector<TSeen>{OpenMsg(h), OpenMsg(other), DataMsg(h, a, 100), DataMsg(h, b, 60)}));
}

TEST_F(FakeWaveInTest, HeaderCallsRefuseASizeBelowTheRecordAndAMissingHeader) {
    HWAVEIN h = Open(0);
    TBuffer& b = Buffers.emplace_back(64);
    // A caller that hard-codes the 32-bit size is caught where pointers are wider.
    for (UINT size : {UINT(sizeof(WAVEHDR) - 1), UINT(0)}) {
        EXPECT_EQ(waveInPrepareHeader(h, &b.Header, size), MMSYSERR_INVALPARAM) << size;
        // Marked prepared so the add fails because of the size and not because the header is
        // unprepared.
        b.Header.dwFlags = WHDR_PREPARED;
        EXPECT_EQ(waveInAddBuffer(h, &b.Header, size), MMSYSERR_INVALPARAM) << size;
    }
    EXPECT_EQ(waveInPrepareHeader(h, nullptr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveInAddBuffer(h, nullptr, sizeof(WAVEHDR)), MMSYSERR_INVALPARAM);
    EXPECT_EQ(QueuedCount(h), 0u);
}

TEST_F(FakeWaveInTest, AddBufferRefusesUnpreparedAndAlreadyQueuedHeaders) {
    HWAVEIN h = Open(0);
    TBuffer& unprepared = Buffers.emplace_back(64);
    EXPECT_EQ(waveInAddBuffer(h, &unprepared.Header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    TBuffer& queued = Queue(h, 64);
    EXPECT_EQ(waveInAddBuffer(h, &queued.Header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(QueuedCount(h), 1u);
    // These plain refusals are not counted as violations, unlike the header held by another handle
    // below.
    EXPECT_TRUE(Violations().empty());
}

TEST_F(FakeWaveInTest, ResetStopsRecordingAndReturnsEveryQueuedBufferBeforeItReturns) {
    HWAVEIN h = Open(0);
    std::array<TBuffer*, 3> b{&Queue(h, 100), &Queue(h, 100), &Queue(h, 100)};
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    const std::vector<char> sound(140, 'x');
    // 140 bytes: 100 fill b[0], which is posted when full, and 40 go into b[1]; b[2] stays empty.
    FeedBytes(0, sound.data(), sound.size());
    ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    EXPECT_EQ(QueuedCount(h), 0u);
    EXPECT_FALSE(IsStarted(h));
    // Already posted when the call returned, in queue order, with the counts they had.
    std::vector<std::pair<WAVEHDR*, DWORD>> returned;
    for (const TPosted& p : Posted())
        if (p.Msg == MM_WIM_DATA) returned.push_back({p.Header, p.BytesRecorded});
    EXPECT_EQ(returned, (std::vector<std::pair<WAVEHDR*, DWORD>>{
                            {&b[0]->Header, 100}, {&b[1]->Header, 40}, {&b[2]->Header, 0}}));
    // After the reset the handle is stopped, so fed bytes reach no buffer and, as before a start,
    // are not counted as lost.
    FeedBytes(0, sound.data(), sound.size());
    EXPECT_EQ(b[1]->Header.dwBytesRecorded, 40u);
    EXPECT_EQ(LostBytes(), 0u);
}

// Outside a reset: the buffer being filled goes back with what it holds, or with the count a test claims;
// a handle that is not started, or has nothing queued, hands nothing back.
TEST_F(FakeWaveInTest, APartlyFilledBufferGoesBackOnCueOutsideAReset) {
    HWAVEIN h = Open(0);
    HWAVEIN idle = Open(0);
    TBuffer& a = Queue(h, 100);
    TBuffer& b = Queue(h, 100);
    Queue(idle, 100);
    ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
    const std::vector<char> sound(9, 'x');
    FeedBytes(0, sound.data(), sound.size());
    // Returns a with the 9 bytes it holds; the next call returns b with a claimed count of 70000,
    // beyond its 100-byte length.
    ReturnPartlyFilled(0);
    ReturnPartlyFilled(0, 70000);
    ReturnPartlyFilled(0); // nothing queued any more
    EXPECT_TRUE(IsStarted(h)) << "unlike a reset, recording goes on";
    // The idle handle was never started, so its buffer stays queued.
    EXPECT_EQ(QueuedCount(idle), 1u);
    ProcessPendingMessages();
    EXPECT_EQ(Seen, (std::vector<TSeen>{OpenMsg(h), OpenMsg(idle), DataMsg(h, a, 9), DataMsg(h, b, 70000)}));
    EXPECT_TRUE(a.Header.dwFlags & WHDR_DONE);
}

TEST_F(FakeWaveInTest, CloseRefusesWhileBuffersAreQueuedAndAClosedHandleIsInvalid) {
    HWAVEIN h = Open(0);
    TBuffer& b = Queue(h, 64);
    // A close is refused while a buffer is queued; the reset empties the queue so the close then
    // succeeds.
    EXPECT_EQ(waveInClose(h), WAVERR_STILLPLAYING);
    EXPECT_TRUE(IsOpen(h));
    ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    const std::vector<std::pair<const char*, std::function<MMRESULT()>>> calls = {
        {"prepare", [&] { return waveInPrepareHeader(h, &b.Header, sizeof(WAVEHDR)); }},
        {"add", [&] { return waveInAddBuffer(h, &b.Header, sizeof(WAVEHDR)); }},
        {"start", [&] { return waveInStart(h); }},
        {"reset", [&] { return waveInReset(h); }},
        {"close", [&] { return waveInClose(h); }},
    };
    // Every call on the closed handle gives MMSYSERR_INVALHANDLE, close included.
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), MMSYSERR_INVALHANDLE) << name;
}

// A handle taken before the fake is reset stays invalid: a fresh open gets another one.
TEST_F(FakeWaveInTest, HandlesFromBeforeAResetStayInvalid) {
    HWAVEIN before = Open(0);
    Reset();
    SetDevices({{"Line In"}});
    EXPECT_EQ(waveInStart(before), MMSYSERR_INVALHANDLE);
    HWAVEIN after = Open(0);
    // The fresh handle differs from the old one, and the old one is still refused afterwards.
    EXPECT_NE(after, before);
    EXPECT_EQ(waveInStart(before), MMSYSERR_INVALHANDLE);
}

TEST_F(FakeWaveInTest, AScriptForCallZeroIsRefused) {
    EXPECT_THROW(FailCall(TCall::Open, MMSYSERR_ERROR, 0), std::invalid_argument);
}

TEST_F(FakeWaveInTest, RecordsWhoHoldsEachHeaderAndRefusesOneHeldByAnotherHandle) {
    HWAVEIN first = Open(0);
    HWAVEIN second = Open(0);
    TBuffer& b = Queue(first, 64);
    EXPECT_EQ(HolderOf(&b.Header), first);
    // The fake holds the header and the data up to dwBufferLength; the guard zone behind it is not
    // held.
    EXPECT_TRUE(HoldsMemory(b.Data.data() + 10, 1));
    EXPECT_TRUE(HoldsMemory(&b.Header, sizeof(WAVEHDR)));
    EXPECT_FALSE(HoldsMemory(b.Data.data() + 64, GuardBytes));

    // A new start clears the flags of a header that the old handle still holds.
    b.Header.dwFlags = 0;
    ASSERT_EQ(waveInPrepareHeader(second, &b.Header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    // The second handle's add is refused with WAVERR_STILLPLAYING, the header stays with the first
    // handle, and one violation is recorded.
    EXPECT_EQ(waveInAddBuffer(second, &b.Header, sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(HolderOf(&b.Header), first);
    EXPECT_EQ(Violations().size(), 1u);

    // The reset hands the buffer back, so no handle holds the header or any of its memory any
    // more.
    ASSERT_EQ(waveInReset(first), MMSYSERR_NOERROR);
    EXPECT_EQ(HolderOf(&b.Header), nullptr);
    EXPECT_FALSE(HoldsMemory(b.Data.data(), b.Data.size()));
}

// The capture cycle with two handles on one device, the way the window runs it: the data handler
// queues each buffer again while running, and the reset hands back the partly filled one first.
TEST_F(FakeWaveInTest, TwoHandleCaptureCycleInOrderWithNothingLost) {
    // 16384 bytes are 8192 16-bit samples per buffer.
    constexpr std::size_t BufferBytes = 16384;
    HWAVEIN first = nullptr;
    bool stopping = false;
    TMessageRecorder window([&](const TMessage& m) {
        // While running, each returned buffer is queued again at once, so four buffers carry the
        // whole stream.
        if (m.Msg == MM_WIM_DATA && !stopping) {
            EXPECT_EQ(waveInAddBuffer(first, reinterpret_cast<WAVEHDR*>(m.LParam), sizeof(WAVEHDR)),
                      MMSYSERR_NOERROR);
        }
    });
    const WAVEFORMATEX f = CaptureFormat();
    const auto cb = reinterpret_cast<DWORD_PTR>(window.Handle());
    HWAVEIN second = nullptr;
    ASSERT_EQ(waveInOpen(&first, 0, &f, cb, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInOpen(&second, 0, &f, cb, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    std::array<TBuffer*, 4> b{};
    for (TBuffer*& p : b)
        p = &Queue(first, BufferBytes);
    ASSERT_EQ(waveInStart(first), MMSYSERR_NOERROR);

    std::vector<std::int16_t> tone(BufferBytes / 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(i * 7);
    for (int n = 0; n < 10; ++n) { // ten buffers' worth: more than four, so re-queueing is needed
        FeedSamples(0, tone.data(), tone.size());
        ProcessPendingMessages();
    }
    // Half a buffer more: 8192 bytes go into the buffer next in line.
    FeedSamples(0, tone.data(), tone.size() / 2);
    EXPECT_EQ(LostBytes(), 0u);

    // Stopping keeps the reset's returned buffers from being queued again; Clear drops the
    // messages of the running phase so only the shutdown is compared.
    stopping = true;
    window.Clear();
    for (HWAVEIN h : {first, second}) {
        EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
    }
    ProcessPendingMessages();
    // Ten full buffers went round b[0..3] in order, so b[2] is the partly filled one.
    std::vector<std::pair<UINT, intptr_t>> expected = {
        {MM_WIM_DATA, reinterpret_cast<intptr_t>(&b[2]->Header)},
        {MM_WIM_DATA, reinterpret_cast<intptr_t>(&b[3]->Header)},
        {MM_WIM_DATA, reinterpret_cast<intptr_t>(&b[0]->Header)},
        {MM_WIM_DATA, reinterpret_cast<intptr_t>(&b[1]->Header)},
        {MM_WIM_CLOSE, 0},
        {MM_WIM_CLOSE, 0},
    };
    std::vector<std::pair<UINT, intptr_t>> got;
    for (const TMessage& m : window.Messages())
        got.push_back({m.Msg, m.LParam});
    EXPECT_EQ(got, expected);
    // Only the partly filled buffer holds data; the three behind it come back empty.
    EXPECT_EQ(b[2]->Header.dwBytesRecorded, BufferBytes / 2);
    for (int i : {3, 0, 1})
        EXPECT_EQ(b[i]->Header.dwBytesRecorded, 0u) << i;
    // Close messages carry their handle in WParam; the second handle had no buffers, so it posts
    // only its close.
    EXPECT_EQ(window.Messages()[4].WParam, reinterpret_cast<uintptr_t>(first));
    EXPECT_EQ(window.Messages()[5].WParam, reinterpret_cast<uintptr_t>(second));
    EXPECT_EQ(OpenHandleCount(), 0u);
    EXPECT_TRUE(Violations().empty());
}

} // namespace
