// The scorecard's picture: per sweep the response against the swept quantity, one curve per
// subject, with the requirement's limits drawn in.
#pragma once

#include "PngOutput.h"
#include "Verdicts.h"

#include <string>
#include <utility>
#include <vector>

// What the picture draws of one subject: the responses of each sweep it ran.
struct TPlotSubject {
    std::string Name;
    std::vector<std::pair<TSweep, std::vector<TResponse>>> Sweeps;
};

class TScorecardPlot {
public:
    // Opens Path for writing, so that a path that cannot be written fails before the run.
    bool Open(const std::string& Path, std::string& Error);
    bool Write(const std::vector<TPlotSubject>& Subjects, std::string& Error);

private:
    TPngOutput FOutput; // removes a picture that was opened but never completely written
};
