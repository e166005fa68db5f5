// The scorecard's picture: per sweep the response against the swept quantity, one curve per
// subject, with the requirement's limits drawn in.
#pragma once

#include "PngOutput.h"
#include "Runner.h"

#include <string>
#include <vector>

struct TPlotSubject {
    std::string Name;
    const std::vector<TSweepResult>* Results;
};

class TScorecardPlot {
public:
    // Opens Path for writing, so that a path that cannot be written fails before the run.
    bool Open(const std::string& Path, std::string& Error);
    bool Write(const std::vector<TPlotSubject>& Subjects, std::string& Error);

private:
    TPngOutput FOutput; // removes a picture that was opened but never completely written
};
