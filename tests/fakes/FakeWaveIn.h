// A scriptable wave-in device for tests. It defines the eight wave-in functions of the capture layer,
// so a test binary that links dtmf_fakedevice instead of winmm drives the same code without sound
// hardware. Its messages go through the class library's queue, to the window given at open, and are
// handled wherever the test processes messages. Everything is deterministic and single-threaded.
//
// Ownership: the device never owns headers or buffers. It works on the caller's WAVEHDR by address
// from waveInAddBuffer until it hands the header back (a data message), and records who holds what so
// that tests can assert on it.
//
// Contract: the documented winmm one, where Wine 8 is laxer in three places. Closing a handle that
// still has buffers queued fails with WAVERR_STILLPLAYING (Wine closes it and never returns them);
// adding a header that is still queued is refused with WAVERR_STILLPLAYING (Wine takes it and breaks
// its queue); preparing a header that is still queued is refused likewise (Wine returns 0). Code that
// passes here never makes those calls, so it is right under both; tests/win32/capture's real-device
// check prints what Wine does. Like Wine, an open refuses a callback window that no longer exists
// with MMSYSERR_INVALPARAM and leaves the caller's handle untouched.
#pragma once

#include "WaveIn.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace FakeWaveIn {

struct TDevice {
    std::string Name;                       // up to 32 characters; exactly 32 leaves szPname unterminated
    MMRESULT CapsResult = MMSYSERR_NOERROR; // non-zero: waveInGetDevCapsA fails with it
    bool RefusesFormat = false;             // format queries and opens fail with WAVERR_BADFORMAT
    int MaxOpens = 0;                       // handles open at once; 0 is no limit (1: a single open)
    MMRESULT OpenResult = MMSYSERR_NOERROR; // non-zero: every open fails with it (format queries pass)
};

// The calls that can be made to fail on cue.
enum class TCall { GetDevCaps, Open, PrepareHeader, AddBuffer, Start, Reset, Close };

// One event that the device posted, in posting order; for tests that check the order across handles.
struct TPosted {
    UINT Msg;
    HWAVEIN Handle;
    WAVEHDR* Header;     // MM_WIM_DATA only
    DWORD BytesRecorded; // MM_WIM_DATA only: the count when it was handed back
};

// Back to the start: no devices, no handles, no failures, counters 0. Call it first in every test.
// Handles still open are dropped without messages.
void Reset();

// The devices numbered 0 to n - 1. WAVE_MAPPER (-1) stands for device 0 when there is one.
// A name longer than 32 characters is a test error and throws std::length_error.
void SetDevices(const std::vector<TDevice>& Devices);

// Makes call number Nth (1-based, counted per function since Reset, failed calls included) fail with
// Code; with FromThenOn, that call and every later one. A failing call has no other effect.
void FailCall(TCall Call, MMRESULT Code, unsigned Nth, bool FromThenOn = false);
unsigned CallCount(TCall Call);
// Drops every failure scripted so far; the call counts go on.
void ClearFailures();

// One call as the caller saw it, reported once it has returned. Handle is the handle the call was
// made on, or for an open the handle it gave (null when it failed); Query marks a format query.
struct TCallRecord {
    TCall Call;
    HWAVEIN Handle;
    const WAVEHDR* Header; // prepare and add only
    MMRESULT Result;
    bool Query;
};
// Runs after every wave-in call that can fail; null stops it. Reset keeps it.
void OnCall(std::function<void(const TCallRecord&)> Observer);

// Feeds sound into a device, as bytes of 16-bit samples. Every started handle on that device fills its
// queued buffers in order, never beyond dwBufferLength, and hands each full one back. What arrives while
// a started handle has nothing queued is lost and counted.
void FeedBytes(UINT Device, const void* Bytes, std::size_t Count);
void FeedSamples(UINT Device, const std::int16_t* Samples, std::size_t Count);
std::size_t LostBytes();
// Hands the buffer being filled back now, as it stands, on every started handle of Device: a driver
// may return a partly filled buffer at any time, not only in a reset. With ClaimedBytes set, the header
// says that many bytes were recorded, whatever was filled (a driver that overstates its count).
void ReturnPartlyFilled(UINT Device, long ClaimedBytes = -1);

// The state of the handles, for assertions.
std::size_t OpenHandleCount();
std::vector<HWAVEIN> OpenHandles(); // in the order they were opened
bool IsOpen(HWAVEIN Handle);
bool IsStarted(HWAVEIN Handle);
UINT DeviceOf(HWAVEIN Handle); // WAVE_MAPPER-opened handles report the device they resolved to
std::size_t QueuedCount(HWAVEIN Handle);
const std::vector<TPosted>& Posted();

// Header ownership: the handle that has the header queued, or null. HoldsMemory tells whether any
// queued header, or the buffer it describes, overlaps [Begin, Begin + Size): memory must not be freed
// while that holds.
HWAVEIN HolderOf(const WAVEHDR* Header);
bool HoldsMemory(const void* Begin, std::size_t Size);

// A device whose messages come late: the messages Hold picks are kept back, in order, until
// ReleaseHeldMessages posts them. A null Hold keeps nothing more back.
void HoldMessages(std::function<bool(UINT Msg)> Hold);
void ReleaseHeldMessages();
std::size_t HeldMessageCount();

// Misuse the device noticed that winmm would not report: a header offered to a second handle while
// another holds it. Each entry says what happened; tests expect the list to stay empty.
const std::vector<std::string>& Violations();
// Prepares and adds refused because the header was still queued (the documented refusal, which Wine
// does not make): no caller that keeps track of its headers makes them.
std::size_t QueuedHeaderRefusals();

} // namespace FakeWaveIn
