#include "Stream.h"

#include <algorithm>
#include <cmath>

bool TLabStream::Open(const TStreamSetup& Setup, TStreamSink& Sink, std::string& Error) {
    const TLabSetting& s = Setup.Setting;
    Error = SettingError(s);
    if (!Error.empty()) return false;
    if (!(Setup.InputRateHz > 0 && std::isfinite(Setup.InputRateHz))) {
        Error = "the input's rate must be above 0 Hz";
        return false;
    }
    FSetup = Setup;
    FSink = &Sink;
    FRateHz = s.RateHz == 0 ? Setup.InputRateHz : s.RateHz;
    FConverter.reset();
    if (FRateHz != Setup.InputRateHz) {
        FConverter = std::make_unique<TRatePush>();
        if (!FConverter->Open(Setup.InputRateHz, FRateHz, Error, Setup.Converter)) return false;
    }
    TWindowFigures figures = Setup.RuleFigures ? FiguresOf(s.Rule) : Setup.Figures;
    figures.Tones = Setup.Tones;
    FWindower = std::make_unique<TWindower>(s.Block, s.Hop, FRateHz, figures);
    // Figures are made only where a reading reads them: on every window where the sink sees every
    // reading's figures, else only where they can decide.
    // Where the sink sees no readings, only the runs read the figures (and the runs read only the
    // readings' decisions).
    FWindower->OnlyWhereRead(s.Rule, Setup.FiguresOnEveryWindow, !Setup.Readings);
    for (int d = 0; d < 2; ++d) {
        FTrackers[d].reset();
        if (Setup.Runs[d]) FTrackers[d] = std::make_unique<TRunTracker>(TDetector(d), s.Rule);
    }
    FOnWindow = [this](const TWindowLevels& W) { OnWindow(W); };
    FOnSamples = [this](const int16_t* X, size_t Count) { OnSamples(X, Count); };
    FNext = 0;
    FSeconds = 0;
    return true;
}

void TLabStream::OnSamples(const int16_t* X, size_t Count) {
    FWindower->Push(X, Count, FOnWindow);
}

void TLabStream::OnWindow(const TWindowLevels& W) {
    const long index = FNext++;
    const int32_t hop = FSetup.Setting.Hop;
    const double start = StartS(index, hop, FRateHz), end = start + double(W.Samples) / FRateHz;
    FSeconds = end;
    TDigitReading readings[2];
    const TDigitRule& rule = FSetup.Setting.Rule;
    for (int d = 0; d < 2; ++d) {
        if (FSetup.Readings) {
            readings[d] = ReadDigit(W, TDetector(d), rule);
        } else if (FTrackers[d]) {
            // A run needs only the reading's digit: where the clauses without logarithms fail (the
            // windower has asked them of this window), the window holds none and keeps none going.
            if (FWindower->MayHold(TDetector(d))) readings[d] = ReadDigit(W, TDetector(d), rule, true);
        }
    }
    FSink->Window(index, W, FSetup.Readings ? readings : nullptr);
    TDigitRun run;
    for (int d = 0; d < 2; ++d)
        if (FTrackers[d] &&
            FTrackers[d]->Add(index, readings[d], start, end, run, W.HasTones ? W.Tones : nullptr))
            FSink->Run(run);
}

bool TLabStream::Push(const int16_t* X, size_t Count, std::string& Error) {
    if (!FConverter) {
        OnSamples(X, Count);
        return true;
    }
    while (Count > 0) {
        const size_t n = std::min(Count, sizeof FFloats / sizeof FFloats[0]);
        for (size_t i = 0; i < n; ++i)
            FFloats[i] = float(X[i]);
        if (!FConverter->Push(FFloats, n, FOnSamples, Error)) return false;
        X += n;
        Count -= n;
    }
    return true;
}

bool TLabStream::PushScaled(const double* X, size_t Count, std::string& Error) {
    while (Count > 0) {
        const size_t n = std::min(Count, sizeof FFloats / sizeof FFloats[0]);
        if (FConverter) {
            for (size_t i = 0; i < n; ++i)
                FFloats[i] = float(X[i]);
            if (!FConverter->Push(FFloats, n, FOnSamples, Error)) return false;
        } else {
            for (size_t i = 0; i < n; ++i)
                FSamples[i] = ToSample(X[i]);
            OnSamples(FSamples, n);
        }
        X += n;
        Count -= n;
    }
    return true;
}

bool TLabStream::Finish(std::string& Error) {
    if (FConverter && !FConverter->Finish(FOnSamples, Error)) return false;
    FWindower->Finish(FOnWindow);
    TDigitRun run;
    for (auto& tracker : FTrackers)
        if (tracker && tracker->Finish(run)) FSink->Run(run);
    return true;
}
