// The bench window: the device list, the start/stop button, the level bar with its dB scale and the
// sixteen detector bars, and the capture that feeds them.
//
// Ownership: the window object owns, for its whole life, the four capture buffers and their headers,
// the analysis copy and both device handles. A device works on a header and its buffer by address from
// the moment it is queued until the device hands it back in a data message (or a reset returns it);
// the window never frees or re-prepares a header that a device still holds, and closes every handle
// still open before the buffers go. A handle that will not close then may still write into them: the
// object's memory is then never freed.
#pragma once

#include "BlockLevels.h"
#include "Buttons.h"
#include "Cmp_LedDisplay.h"
#include "Cmp_VaskLed.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "WaveIn.h"

#include <cstddef>
#include <cstdint>

// The stored layout of the window, compiled into the program.
extern const char* const TXMainLayout;

class TMainNoltForm : public TForm {
public:
    // Made from the layout; the controls are the window's, freed with it.
    TLedDisplay* LedDisplay = nullptr;
    TImage* ImgScale = nullptr;
    TPanel* Panel1 = nullptr;
    TComboBox* CbWaveInDevice = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label1 = nullptr;
    TVaskLed* VaskLed9 = nullptr;
    TVaskLed* VaskLed8 = nullptr;
    TVaskLed* VaskLed7 = nullptr;
    TVaskLed* VaskLed6 = nullptr;
    TVaskLed* VaskLed5 = nullptr;
    TVaskLed* VaskLed4 = nullptr;
    TVaskLed* VaskLed3 = nullptr;
    TVaskLed* VaskLed2 = nullptr;
    TVaskLed* VaskLed16 = nullptr;
    TVaskLed* VaskLed15 = nullptr;
    TVaskLed* VaskLed14 = nullptr;
    TVaskLed* VaskLed13 = nullptr;
    TVaskLed* VaskLed12 = nullptr;
    TVaskLed* VaskLed11 = nullptr;
    TVaskLed* VaskLed10 = nullptr;
    TVaskLed* VaskLed1 = nullptr;
    TSpeedButton* sbStart = nullptr;

    void CbWaveInDeviceChange(TObject* Sender);
    void FormCreate(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void sbStartClick(TObject* Sender);

    explicit TMainNoltForm(TComponent* AOwner);
    // Resets and closes whatever handle is still open, so that no device holds a buffer once it goes.
    ~TMainNoltForm() override;
    // The buffers and headers live inside the object: when a handle would not close as the window went,
    // its memory is kept to the end of the process instead of being handed back (see the destructor).
    static void* operator new(std::size_t Size);
    static void operator delete(void* Memory, std::size_t Size);

    void WndProc(TMessage& Message) override;

    // The start of a failed open's warning; the call's result text follows it.
    static constexpr const char* OpenFailedText = "Can`t open audio device !\r\n";
    // The sixteen detector bars in the order they show the levels: SinSos for the eight frequencies from
    // 697 Hz up, then Goertzel for the same eight.
    static constexpr int DetectorBarCount = 2 * DtmfFreqCount;
    TVaskLed* DetectorBar(int Index) const;

private:
    // A sample block: 8193 samples, the first 8192 (16384 bytes) handed to the device.
    using TSampleBlock = int16_t[BlockSamples];

    HWAVEIN FWaveIn = nullptr;  // receives the buffers and is started
    HWAVEIN FWaveIn2 = nullptr; // opened beside it; only opens and closes
    WAVEHDR FWaveHdr[4] = {};   // header i always describes buffer i
    TSampleBlock FWaveBuf[4] = {};
    WAVEFORMATEX FWaveFormat = {};
    TSampleBlock FSamples = {}; // the analysis copy, zeros at first
    bool FStopping = false;
    int32_t FOpenCount = 0;
    int32_t FDeviceIndex = 0;
    bool FRecording = false;
    // Close messages that the stops' closes will still bring. When the last one comes (or when a stop
    // closes nothing), and nothing is left open, the capture comes to rest: not recording, not
    // stopping, level bar 0. No start opens new handles before then.
    int32_t FClosesAwaited = 0;
    MMRESULT FCloseResult = MMSYSERR_NOERROR; // of the last close that failed
    uint32_t FRests = 0;                      // times the capture came to rest
    uint32_t FStops = 0;                      // stops asked for (a start that waits gives way to one)

    void SwitchRecording(bool Start);
    void StartRecording();
    void StopRecording();
    // A stop without its wait: stopping, both handles reset and closed.
    void CloseHandles();
    // True when no earlier handle is open or closing any more, so that a start may open new ones.
    bool EarlierHandlesClosed();
    void CloseWaveIn(HWAVEIN& Handle);
    void ComeToRest();
    // Handles every pending message and sleeps 1 ms, until capture is no longer running or more than
    // Limit iterations have run.
    void WaitForClose(int32_t Limit);
    // One iteration of every wait: all pending messages, then 1 ms.
    void WaitIteration();
    void AnalyseBuffer(const WAVEHDR& Header);
    bool IsOwnHeader(const WAVEHDR* Header) const;
    // A failed open: its box, then not recording. A failure of any other call: its box, then stopping.
    void OpenFailed(MMRESULT Result);
    void CallFailed(MMRESULT Result);
    void FillDeviceList();
};

// The one bench window, set by start-up.
extern TMainNoltForm* MainNoltForm;
