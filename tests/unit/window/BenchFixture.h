// The bench window with the fake wave-in device and the counting sleep, on either class-library
// backend: built from its real layout, driven by queued input, fed with samples. Every test checks at the end
// that the device saw no misuse and that nothing is left open once the window is gone.
#pragma once

#include "CountingSleep.h"
#include "FakeWaveIn.h"
#include "TXMain.h"
#include "TestInput.h"
#include "Tones.h"
#include "WindowMessages.h"
#include "mmErrMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The seventeen levels of a block in the bars' order: the level bar's peak, then VaskLed1 to VaskLed16
// (the eight SinSos levels, then the eight Goertzel levels).
inline std::vector<int32_t> BarLevels(const int16_t* Block) {
    const TBlockLevels l = BlockLevels(Block);
    std::vector<int32_t> p{l.Peak};
    p.insert(p.end(), std::begin(l.SinSos), std::end(l.SinSos));
    p.insert(p.end(), std::begin(l.Goertzel), std::end(l.Goertzel));
    return p;
}

class BenchTest : public ::testing::Test {
public:
    // The texts of the warning boxes: a call's error, and the open failure's that comes before it.
    static std::string Text(MMRESULT Code) { return GetMMErrorText(Code); }
    static inline const std::string OpenFailed = TMainNoltForm::OpenFailedText;

    void SetUp() override {
        FakeWaveIn::Reset();
        CountingSleep::Reset();
        ClearTestBoxes();
        SetTestBoxAction(nullptr);
    }

    void TearDown() override {
        if (Form != nullptr) Destroy();
        EXPECT_TRUE(FakeWaveIn::Violations().empty()) << FakeWaveIn::Violations().front();
        SetTestBoxAction(nullptr);
        ProcessPendingMessages();
        CountingSleep::Reset();
        FakeWaveIn::Reset();
    }

    // Creates the window as start-up does, shows it and lets it paint.
    void Create(const std::vector<FakeWaveIn::TDevice>& Devices = {{"Line In"}, {"Microphone"}}) {
        FakeWaveIn::SetDevices(Devices);
        App = std::make_unique<TApplication>();
        App->SetTitle("Test");
        App->CreateForm(Form);
        ASSERT_NE(Form, nullptr);
        Form->ShowForm();
        ProcessPendingMessages();
    }

    // Frees the window; afterwards no handle may be open and no buffer held by the device.
    void Destroy() {
        const void* object = Form;
        const size_t size = sizeof(TMainNoltForm);
        App.reset();
        Form = nullptr;
        EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u);
        EXPECT_FALSE(FakeWaveIn::HoldsMemory(object, size));
    }

    void Settle() { ProcessPendingMessages(); }

    // A real click on the button: queued input, handled when messages are processed.
    void ClickStart() {
        QueueClickStart();
        Settle();
    }
    void QueueClickStart() { TestClick(Form->sbStart, 10, 10); }

    // Picks item Index from the device list, as the user does.
    void QueuePick(int Index) { TestPick(Form->CbWaveInDevice, Index); }
    void Pick(int Index) {
        QueuePick(Index);
        Settle();
    }

    // Feeds one full buffer (8192 samples) into a device and handles what it sends.
    void Feed(const std::vector<int16_t>& Samples, UINT Device = 0) {
        FakeWaveIn::FeedSamples(Device, Samples.data(), Samples.size());
        Settle();
    }

    std::vector<TVaskLed*> Bars() const {
        std::vector<TVaskLed*> bars;
        for (int i = 0; i < TMainNoltForm::DetectorBarCount; ++i)
            bars.push_back(Form->DetectorBar(i));
        return bars;
    }
    // The seventeen positions: the level bar, then VaskLed1 to VaskLed16.
    std::vector<int32_t> Positions() const {
        std::vector<int32_t> p{Form->LedDisplay->Position()};
        for (TVaskLed* b : Bars())
            p.push_back(b->Position());
        return p;
    }
    // What the bars must show for a buffer: the levels of the block it starts, the rest of it zero.
    static std::vector<int32_t> Expected(const std::vector<int16_t>& Buffer) {
        std::vector<int16_t> block(BlockSamples, 0);
        std::copy(Buffer.begin(), Buffer.end(), block.begin());
        return BarLevels(block.data());
    }

    // A tone pair of two sines at half Amplitude each, PhaseSeconds into it.
    static std::vector<int16_t> Tone(double LowHz, double HighHz, double Amplitude,
                                     size_t Count = BufferSamples, double PhaseSeconds = 0) {
        std::vector<int16_t> s(Count);
        for (size_t i = 0; i < Count; ++i) {
            const double t = double(i) / SampleRateHz + PhaseSeconds;
            s[i] = int16_t(std::lround(
                Amplitude * (tones::SineAtTime(1, LowHz, t) + tones::SineAtTime(1, HighHz, t)) / 2));
        }
        return s;
    }

    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> t;
        for (const TTestBox& b : TestBoxes())
            t.push_back(b.Text);
        return t;
    }

    // Close messages of the device held back, as from a device that is slow to report its close.
    static void HoldCloseMessages() {
        FakeWaveIn::HoldMessages([](UINT Msg) { return Msg == MM_WIM_CLOSE; });
    }
    static void ReleaseCloseMessages() {
        FakeWaveIn::HoldMessages(nullptr);
        FakeWaveIn::ReleaseHeldMessages();
    }

    std::unique_ptr<TApplication> App;
    TMainNoltForm* Form = nullptr;
};
