/*
 * Wraps the lab's digit decoding as a subject. Read decodes the case's samples with the stored
 * setting and detector, and gives each digit run as a character plus its start and end time.
 * SettingName builds the label the report shows for a setting.
 */
#include "Detector.h"

#include "Signals.h"

#include <cstdio>

std::string TDetectorSubject::Name() const {
    return std::string(DetectorName(FDetector)) + " at " + FSettingName;
}

TOutcome TDetectorSubject::Read(const TCase& C, const std::string&) {
    TOutcome o;
    std::vector<TDigitRun> runs;
    if (!DecodeDigits(C.Samples.data(), C.Samples.size(), SignalRateHz, FSetting, FDetector, runs, o.Error)) {
        o.Status = TReadStatus::Failed;
        return o;
    }
    o.Status = TReadStatus::Read;
    o.HasTimes = true;
    for (const TDigitRun& r : runs) {
        o.Digits += r.Digit;
        o.Times.push_back({r.StartS, r.EndS});
    }
    return o;
}

std::string SettingName(const TLabOptions& Options, const TLabSetting& S) {
    char text[160];
    // A rate of 0 stands for the signal's own rate, so the label shows SignalRateHz instead of 0.
    const double rate = S.RateHz == 0 ? SignalRateHz : S.RateHz;
    std::snprintf(text, sizeof text, "%g Hz, block %d, hop %d", rate, int(S.Block), int(S.Hop));
    const bool explicitOnes = Options.HasRate || Options.HasBlock || Options.HasHop;
    if (Options.Receiver)
        return std::string("--receiver") + (explicitOnes ? " with changes" : "") + " (" + text + ")";
    if (!explicitOnes) return std::string("the bench's setting (") + text + ")";
    return text;
}
