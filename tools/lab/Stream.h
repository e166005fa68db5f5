// The lab as a stream, as a receiver is: samples in at the input's rate, converted to the setting's
// rate, cut into windows, read as digits; each window handed on as soon as it is made and each digit
// run as soon as it has ended. Each stage holds only what it needs (the converter's filter, one
// window's copy, a run being read), so that nothing grows with the input: one machine takes a
// recording of any length or a live pipe. Both tools go through it.
#pragma once

#include "Decisions.h"
#include "RateConverter.h"
#include "Settings.h"
#include "Windower.h"

#include <memory>
#include <string>

// What a stream hands on, on the caller's thread, from inside Push and Finish.
class TStreamSink {
public:
    virtual ~TStreamSink() = default;
    // Window Index (W lives until the next window). Where the stream reads digits, Readings holds
    // each detector's reading of it ([0] SinSos's, [1] Goertzel's); otherwise it is null.
    virtual void Window(long Index, const TWindowLevels& W, const TDigitReading* Readings) = 0;
    // A run of a detector whose runs the stream tracks, once it has ended (after the window that
    // ended it). At one window SinSos's run comes first.
    virtual void Run(const TDigitRun&) {}
};

struct TStreamSetup {
    TLabSetting Setting;
    double InputRateHz = 0;
    // The windows' figures: the rule's own (none where it uses none), or else Figures.
    bool RuleFigures = true;
    TWindowFigures Figures;
    bool Tones = false;    // each window's tone figures, and each run's tone amplitudes
    bool Readings = false; // both detectors' readings of every window, for the sink
    // The figures a reading shows (guard figures, energy share) on every window, for a sink that
    // prints them; otherwise they are made only where they can decide.
    bool FiguresOnEveryWindow = false;
    bool Runs[2] = {false, false}; // the detectors whose runs are tracked, in TDetector order
    TConverterKind Converter = AnalyserConverter;
};

class TLabStream {
public:
    // Checks the setting and the rate and sets up every stage; false with a one-line reason.
    bool Open(const TStreamSetup& Setup, TStreamSink& Sink, std::string& Error);

    // Samples at the input rate: 16-bit ones, or values on the 16-bit scale (as a float file's,
    // scaled), which are converted as they are and otherwise rounded and clipped. False with Error
    // when the converter fails.
    bool Push(const int16_t* X, size_t Count, std::string& Error);
    bool PushScaled(const double* X, size_t Count, std::string& Error);
    // The end of the input: the converter drained, the last windows made, the open runs ended.
    bool Finish(std::string& Error);

    double RateHz() const { return FRateHz; } // the windows' rate
    long Windows() const { return FNext; }
    // The seconds the windows cover, from the first's start to the last's end.
    double Seconds() const { return FSeconds; }
    const TWindower& Windower() const { return *FWindower; }

    static double StartS(long W, int32_t Hop, double RateHz) { return double(W) * Hop / RateHz; }

private:
    void OnSamples(const int16_t* X, size_t Count);
    void OnWindow(const TWindowLevels& W);

    TStreamSetup FSetup;
    TStreamSink* FSink = nullptr;
    double FRateHz = 0;
    std::unique_ptr<TWindower> FWindower;
    std::unique_ptr<TRatePush> FConverter;
    std::unique_ptr<TRunTracker> FTrackers[2];
    TWindower::TWindowOut FOnWindow;
    TRatePush::TOut FOnSamples;
    long FNext = 0;
    double FSeconds = 0;
    float FFloats[4096];
    int16_t FSamples[4096];
};
