#include "TXMain.h"

#include "Dialogs.h"
#include "ThreadSleep.h"
#include "mmErrMsg.h"

#include <cstring>
#include <string>
#include <vector>

TMainNoltForm* MainNoltForm = nullptr;

namespace {
constexpr int32_t StopWaitLimit = 2000;   // iterations of a stop's wait for the close messages
constexpr int32_t SwitchWaitLimit = 3000; // the same for a device change and a close request
// How much of a device name the list shows: the capabilities record holds at most 32 characters.
constexpr size_t DeviceNameChars = sizeof(WAVEINCAPSA::szPname);
// The detector bars' fields, named VaskLed1 to VaskLed16 in the layout.
TVaskLed* TMainNoltForm::*const DetectorBarFields[TMainNoltForm::DetectorBarCount] = {
    &TMainNoltForm::VaskLed1,  &TMainNoltForm::VaskLed2,  &TMainNoltForm::VaskLed3,
    &TMainNoltForm::VaskLed4,  &TMainNoltForm::VaskLed5,  &TMainNoltForm::VaskLed6,
    &TMainNoltForm::VaskLed7,  &TMainNoltForm::VaskLed8,  &TMainNoltForm::VaskLed9,
    &TMainNoltForm::VaskLed10, &TMainNoltForm::VaskLed11, &TMainNoltForm::VaskLed12,
    &TMainNoltForm::VaskLed13, &TMainNoltForm::VaskLed14, &TMainNoltForm::VaskLed15,
    &TMainNoltForm::VaskLed16};
} // namespace

TVaskLed* TMainNoltForm::DetectorBar(int Index) const {
    return this->*DetectorBarFields[Index];
}

TMainNoltForm::TMainNoltForm(TComponent* AOwner) : TForm(AOwner) {
    PublishComponent("LedDisplay", LedDisplay);
    PublishComponent("ImgScale", ImgScale);
    PublishComponent("Panel1", Panel1);
    PublishComponent("CbWaveInDevice", CbWaveInDevice);
    PublishComponent("Label2", Label2);
    PublishComponent("Label1", Label1);
    for (int i = 0; i < DetectorBarCount; ++i)
        PublishComponent("VaskLed" + std::to_string(i + 1), this->*DetectorBarFields[i]);
    PublishComponent("sbStart", sbStart);
    PublishHandler("CbWaveInDeviceChange", TNotifyEvent([this](TObject* s) { CbWaveInDeviceChange(s); }));
    PublishHandler("FormCreate", TNotifyEvent([this](TObject* s) { FormCreate(s); }));
    PublishHandler("FormCloseQuery", TCloseQueryEvent([this](TObject* s, bool& c) { FormCloseQuery(s, c); }));
    PublishHandler("sbStartClick", TNotifyEvent([this](TObject* s) { sbStartClick(s); }));
    ReadLayout(TXMainLayout, "TMainNoltForm");
}

namespace {
// Windows whose memory a device may still write into: never handed back. The list itself is never
// freed either, as a window may still go during the program's static destruction.
std::vector<const void*>& KeptForDevices() {
    static auto* kept = new std::vector<const void*>;
    return *kept;
}
} // namespace

TMainNoltForm::~TMainNoltForm() {
    // After a wait that ran out, a failed re-queue or a failed second open a handle can still be open
    // and hold buffers: reset it (which hands every buffer back) and close it before they go.
    bool unclosed = false;
    for (HWAVEIN* h : {&FWaveIn, &FWaveIn2})
        if (*h != nullptr) {
            waveInReset(*h);
            if (waveInClose(*h) != MMSYSERR_NOERROR) unclosed = true;
            *h = nullptr;
        }
    // A handle that did not close is still the driver's, with whatever buffers its reset did not hand
    // back, and it may write into them at any time: the buffers and headers must outlive the window, so
    // its memory stays taken to the end of the process (a leak of one window, only after such a failure).
    if (unclosed) KeptForDevices().push_back(this);
}

void* TMainNoltForm::operator new(std::size_t Size) {
    return ::operator new(Size);
}

void TMainNoltForm::operator delete(void* Memory, std::size_t Size) {
    const auto begin = reinterpret_cast<uintptr_t>(Memory);
    for (const void* kept : KeptForDevices())
        if (reinterpret_cast<uintptr_t>(kept) - begin < Size) return; // kept: see the destructor
    ::operator delete(Memory);
}

void TMainNoltForm::FormCreate(TObject*) {
    FWaveFormat = CaptureFormat();

    FRecording = false;
    FStopping = false;
    FOpenCount = 0;
    FWaveIn = nullptr;
    FWaveIn2 = nullptr;

    FillDeviceList();
}

void TMainNoltForm::FillDeviceList() {
    const UINT count = waveInGetNumDevs();
    if (int64_t(FDeviceIndex) > int64_t(count) - 1) FDeviceIndex = 0;
    if (FDeviceIndex < 0) FDeviceIndex = 0;
    // Item k is device k: a device that cannot be used keeps its place with a marker text.
    for (UINT k = 0; k < count; ++k) {
        WAVEINCAPSA caps;
        std::memset(&caps, 0, sizeof(caps));
        MMRESULT result = waveInGetDevCapsA(k, &caps, sizeof(caps));
        if (result == MMSYSERR_NOERROR)
            result = waveInOpen(nullptr, k, &FWaveFormat, 0, 0, WAVE_FORMAT_QUERY);
        std::string text = std::to_string(k) + " : ";
        if (result == MMSYSERR_NOERROR)
            text.append(caps.szPname, strnlen(caps.szPname, DeviceNameChars)); // 32 characters need no zero
        else
            text += "Unsupported Device";
        CbWaveInDevice->Items()->Add(text);
    }
    CbWaveInDevice->SetItemIndex(FDeviceIndex);
}

void TMainNoltForm::sbStartClick(TObject*) {
    SwitchRecording(sbStart->Down());
}

void TMainNoltForm::SwitchRecording(bool Start) {
    if (Start)
        StartRecording();
    else
        StopRecording();
}

void TMainNoltForm::OpenFailed(MMRESULT Result) {
    ShowMessageBox(std::string(OpenFailedText) + GetMMErrorText(Result), mtWarning);
    FRecording = false;
}

void TMainNoltForm::CallFailed(MMRESULT Result) {
    // A stop handled inside the box may already have come to rest: that rest stands.
    const uint32_t rests = FRests;
    ShowMessageBox(GetMMErrorText(Result), mtWarning);
    if (FRests == rests) FStopping = true;
    FRecording = false;
}

void TMainNoltForm::StartRecording() {
    if (FRecording) return;
    if (!EarlierHandlesClosed()) return;
    const auto callback = reinterpret_cast<DWORD_PTR>(Handle());
    for (HWAVEIN* h : {&FWaveIn, &FWaveIn2}) {
        const MMRESULT result = waveInOpen(h, UINT(FDeviceIndex), &FWaveFormat, callback, 0, CALLBACK_WINDOW);
        if (result != MMSYSERR_NOERROR) {
            *h = nullptr; // a failed open leaves no handle, whatever the driver wrote
            OpenFailed(result);
            return;
        }
    }
    FOpenCount = 0;
    for (int i = 0; i < 4; ++i) {
        WAVEHDR& hdr = FWaveHdr[i];
        hdr.lpData = reinterpret_cast<LPSTR>(FWaveBuf[i]);
        hdr.dwBufferLength = BufferBytes;
        hdr.dwBytesRecorded = 0;
        hdr.dwFlags = 0;
        hdr.dwLoops = 0;
        hdr.lpNext = nullptr;
        hdr.reserved = 0;
        // A failure shows its box and the loop goes on: the header is still offered to the device.
        MMRESULT result = waveInPrepareHeader(FWaveIn, &hdr, sizeof(WAVEHDR));
        if (result != MMSYSERR_NOERROR) CallFailed(result);
        // A close request handled while the box was up has stopped and closed the device: nothing is
        // left to start.
        if (FWaveIn == nullptr) return;
        result = waveInAddBuffer(FWaveIn, &hdr, sizeof(WAVEHDR));
        if (result != MMSYSERR_NOERROR) CallFailed(result);
        if (FWaveIn == nullptr) return;
    }
    const MMRESULT result = waveInStart(FWaveIn);
    if (result != MMSYSERR_NOERROR) CallFailed(result);
}

bool TMainNoltForm::EarlierHandlesClosed() {
    // Handles can still be open here (a failure after a device change left them so), or their close
    // messages still on the way. Their headers must not go to a new handle while they hold them: stop
    // and close them, wait for their closes, and start in the same click once they are in. When they
    // will not close, the click ends in the open-failure box, not in silence.
    if (FWaveIn != nullptr || FWaveIn2 != nullptr) {
        CloseHandles();
        if (FWaveIn != nullptr || FWaveIn2 != nullptr) {
            OpenFailed(FCloseResult);
            return false;
        }
    }
    const uint32_t stops = FStops;
    for (int32_t count = 0; FClosesAwaited > 0 && count <= StopWaitLimit; ++count)
        WaitIteration();
    // What ran inside the wait may have started a capture of its own, or closed the window. A stop asked
    // for meanwhile (a click that raised the button) wins: the start gives up, silently.
    if (FStops != stops || FRecording || FWaveIn != nullptr || FWaveIn2 != nullptr || Closed()) return false;
    if (FClosesAwaited > 0) {
        // The device never said the old handles are closed: they may still hold the buffers.
        OpenFailed(WAVERR_STILLPLAYING);
        return false;
    }
    return true;
}

void TMainNoltForm::CloseWaveIn(HWAVEIN& Handle) {
    if (Handle == nullptr) return;
    // A reset hands every queued buffer back; a close that succeeds brings one close message. A handle
    // that does not close (after a failed reset it still holds buffers) is kept, so that the next stop
    // or the window's end closes it: forgotten, it would hold the buffers on.
    waveInReset(Handle);
    const MMRESULT result = waveInClose(Handle);
    if (result != MMSYSERR_NOERROR) {
        FCloseResult = result;
        return;
    }
    ++FClosesAwaited;
    Handle = nullptr;
}

void TMainNoltForm::StopRecording() {
    ++FStops;
    CloseHandles();
    WaitForClose(StopWaitLimit);
}

void TMainNoltForm::CloseHandles() {
    FStopping = true;
    CloseWaveIn(FWaveIn);
    CloseWaveIn(FWaveIn2);
    // A handle left open leaves the capture stopped but not at rest, as after a failed re-queue.
    if (FWaveIn != nullptr || FWaveIn2 != nullptr)
        FRecording = false;
    else if (FClosesAwaited == 0)
        ComeToRest();
}

void TMainNoltForm::ComeToRest() {
    ++FRests;
    FRecording = false;
    FStopping = false;
    LedDisplay->SetPosition(0);
}

void TMainNoltForm::WaitIteration() {
    Application->ProcessMessages();
    ThreadSleep(1);
}

void TMainNoltForm::WaitForClose(int32_t Limit) {
    for (int32_t count = 0;;) {
        WaitIteration();
        ++count;
        if (!FRecording || count > Limit) break;
    }
}

void TMainNoltForm::CbWaveInDeviceChange(TObject*) {
    // While idle a pick is taken over at once, so that the next start opens the device the list shows.
    // An edit of the field leaves no item selected: it keeps the device, rather than the wave mapper.
    if (!FRecording) {
        const int picked = CbWaveInDevice->ItemIndex();
        if (picked >= 0) FDeviceIndex = picked;
        return;
    }
    SwitchRecording(false);
    WaitForClose(SwitchWaitLimit);
    FDeviceIndex = CbWaveInDevice->ItemIndex();
    SwitchRecording(true);
}

void TMainNoltForm::FormCloseQuery(TObject*, bool& CanClose) {
    if (FRecording) {
        SwitchRecording(false);
        Application->ProcessMessages();
    }
    WaitForClose(SwitchWaitLimit);
    CanClose = true;
}

bool TMainNoltForm::IsOwnHeader(const WAVEHDR* Header) const {
    for (const WAVEHDR& h : FWaveHdr)
        if (Header == &h) return true;
    return false;
}

void TMainNoltForm::WndProc(TMessage& Message) {
    switch (Message.Msg) {
    case MM_WIM_OPEN:
        ++FOpenCount;
        if (FOpenCount == 1) {
            FRecording = true;
            FOpenCount = 0;
        }
        break;
    case MM_WIM_DATA: {
        // Any program can post to a window: only one of our own headers is taken as a returned buffer.
        auto* hdr = reinterpret_cast<WAVEHDR*>(Message.LParam);
        if (!IsOwnHeader(hdr)) break;
        if (!FStopping) AnalyseBuffer(*hdr);
        if (FWaveIn != nullptr) {
            const MMRESULT result = waveInAddBuffer(FWaveIn, hdr, sizeof(WAVEHDR));
            if (result != MMSYSERR_NOERROR) CallFailed(result);
        }
        break;
    }
    case MM_WIM_CLOSE:
        // At rest only once nothing is left open.
        if (FClosesAwaited > 0 && --FClosesAwaited == 0 && FWaveIn == nullptr && FWaveIn2 == nullptr)
            ComeToRest();
        break;
    default:
        break;
    }
    TForm::WndProc(Message);
}

void TMainNoltForm::AnalyseBuffer(const WAVEHDR& Header) {
    // Never more than a buffer's length, whatever the header says.
    const size_t bytes =
        Header.dwBytesRecorded < DWORD(BufferBytes) ? Header.dwBytesRecorded : size_t(BufferBytes);
    std::memcpy(FSamples, Header.lpData, bytes);
    LedDisplay->SetPosition(BlockPeak(FSamples));
    // All sixteen levels are known before the first detector bar moves.
    const TDetectorResults results = BlockDetectorResults(FSamples);
    int32_t sinSos[DtmfFreqCount], goertzel[DtmfFreqCount];
    for (int k = 0; k < DtmfFreqCount; ++k) {
        sinSos[k] = LevelOf(results.SinSos[k]);
        goertzel[k] = LevelOf(results.Goertzel[k]);
    }
    for (int k = 0; k < DtmfFreqCount; ++k)
        DetectorBar(k)->SetPosition(sinSos[k]);
    for (int k = 0; k < DtmfFreqCount; ++k)
        DetectorBar(DtmfFreqCount + k)->SetPosition(goertzel[k]);
}
