// The bench's own detectors as a subject: the lab's windows and digit decisions at one setting,
// run on the 8000 Hz signal (converted to the setting's rate by the lab).
#pragma once

#include "Lab.h"
#include "Subject.h"

class TDetectorSubject : public TSubject {
public:
    TDetectorSubject(TDetector D, const TLabSetting& S, std::string SettingName)
        : FDetector(D), FSetting(S), FSettingName(std::move(SettingName)) {}
    std::string Name() const override;
    bool NeedsWav() const override { return false; }
    TOutcome Read(const TCase& C, const std::string& Path) override;

private:
    TDetector FDetector;
    TLabSetting FSetting;
    std::string FSettingName;
};

// How a setting is named in the report: "the bench's setting (48000 Hz, block 8191, hop 8192)".
std::string SettingName(const TLabOptions& Options, const TLabSetting& S);
