// The receiver tests' verdicts: the requirements' limits, each requirement's verdict from the digits
// a subject read in a sweep's cases, and the response the picture draws of each case.
#pragma once

#include "Subject.h"
#include "Sweeps.h"

#include <cstdint>
#include <string>
#include <vector>

// The requirements' limits, in the units of the sweeps' swept values: what every verdict holds a
// subject to, and what its requirement text, the help and the picture show.
namespace limit {
constexpr int32_t AcceptTenths = 15, RejectTenths = 35; // +-1.5 %, +-3.5 %
constexpr int32_t TwistHighBelowDb = 8, TwistHighAboveDb = 4;
constexpr int32_t LevelTopDBm0 = 0, LevelBottomDBm0 = -25;
constexpr int32_t AcceptMs = 40, RejectMs = 23;
constexpr int32_t PauseMs = 40, GapMs = 10;
constexpr int32_t NoiseSnrDb = 15;
constexpr int32_t DialToneDb = 10;        // dial tone this far above each DTMF tone
constexpr int32_t ThirdToneDb = -16;      // a third tone this far below each DTMF tone
constexpr int32_t RejectBelowDBm0 = -55;  // nothing read at this level and below
constexpr int32_t DynamicRangeDb = 35;    // the widest span of levels read right, at least
constexpr int32_t TimingMs = 10;          // each burst's start and end within this of the truth
constexpr int32_t CodecsThatMustPass = 4; // the first four codecs keep a tone's shape
} // namespace limit

struct TVerdict {
    std::string Test, Requirement, Measured;
    bool Pass = false;
    bool Ran = true; // false when there was nothing to run (no talk-off audio)
};

// The verdicts of sweep S (two for the frequency and level-reject sweeps), one outcome per case. A
// sweep in which the subject failed has that failure as what every verdict measured, and fails.
std::vector<TVerdict> Judge(TSweep S, const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes);

// What the dynamic range is judged from: each case's level, and whether it was read right.
struct TLevelRead {
    int32_t DBm0;
    bool Right;
};
std::vector<TLevelRead> LevelReads(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes);
// The widest span of levels read right without a break, over the cases of the level and
// level-reject sweeps together (either may be missing); a level is read right when every case at
// it is.
TVerdict JudgeDynamicRange(const std::vector<TLevelRead>& Levels);

// What the picture draws of a case: its series, its swept value and the subject's response there,
// the share of its expected digits read right, or for the pause and interruption sweeps the digits
// read per tone pair or per interrupted tone. The timing sweep's are each burst's start (series 0)
// and end (series 1) error in ms at the burst's index, where the digits were read right.
struct TResponse {
    int32_t Series;
    int32_t Swept;
    double Value;
};
// The responses of the cases that were read.
std::vector<TResponse> Responses(TSweep S, const std::vector<TCase>& Cases,
                                 const std::vector<TOutcome>& Outcomes);

// The number of digits of Read that match Expected in order (a longest common subsequence).
size_t DigitsRight(const std::string& Expected, const std::string& Read);
