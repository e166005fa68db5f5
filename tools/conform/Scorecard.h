// The receiver tests: the signals of each sweep, and each requirement's verdict from the digits a
// subject read in them. Nothing here runs a subject; Runner.h does.
#pragma once

#include "Signals.h"

#include <cstdint>
#include <string>
#include <vector>

// One set of signals. The frequency sweep serves two requirements (frequency-accept and -reject).
enum class TSweep { Decode, Frequency, Twist, Level, Duration, Pause, Interruption, Noise, TalkOff };
constexpr TSweep AllSweeps[] = {TSweep::Decode,       TSweep::Frequency, TSweep::Twist,
                                TSweep::Level,        TSweep::Duration,  TSweep::Pause,
                                TSweep::Interruption, TSweep::Noise,     TSweep::TalkOff};
const char* SweepName(TSweep S); // as on the command line: "decode", "frequency", ...

// How finely each sweep steps and how many digits each step holds. Every requirement's edge lies on
// the grid in both plans.
struct TPlan {
    int32_t DecodeRounds = 10;    // rounds of the sixteen keys
    int32_t OffsetStepTenths = 1; // frequency offset step, in tenths of a percent
    int32_t TwistStepDb = 1;
    int32_t NoiseStepDb = 1;
    int32_t NoiseRounds = 7;      // rounds of the sixteen keys at each SNR: 112 digits
    std::string SweepKeys = Keys; // the keys of each step of the twist, level and timing sweeps
};
TPlan FullPlan();
// For the tool's own tests: coarser steps and one key per row and column.
TPlan ShortPlan();

// The sweeps' ranges, in the units of each case's Key.
namespace sweep {
constexpr int32_t OffsetMaxTenths = 60; // +-6 %
constexpr int32_t TwistMaxDb = 20;
constexpr int32_t LevelTopDBm0 = 3, LevelBottomDBm0 = -50;
constexpr int32_t DurationMinMs = 10, DurationMaxMs = 60;
constexpr int32_t PauseMinMs = 10, PauseMaxMs = 60;
constexpr int32_t GapMinMs = 1, GapMaxMs = 20;
constexpr int32_t NoiseTopDb = 30, NoiseBottomDb = -10;
// The steady cadence of every test but the timing ones, and the silence around each signal.
constexpr int32_t OnMs = 50, OffMs = 50;
constexpr int32_t LeadMs = 200, TailMs = 300;
constexpr double DecodeDBm0 = -4, TwistTopDBm0 = -3;
} // namespace sweep

// The requirements' limits.
namespace limit {
constexpr int32_t AcceptTenths = 15, RejectTenths = 35; // +-1.5 %, +-3.5 %
constexpr int32_t TwistHighBelowDb = 8, TwistHighAboveDb = 4;
constexpr int32_t LevelTopDBm0 = 0, LevelBottomDBm0 = -25;
constexpr int32_t AcceptMs = 40, RejectMs = 23;
constexpr int32_t PauseMs = 40, GapMs = 10;
constexpr int32_t NoiseSnrDb = 15;
} // namespace limit

struct TCase {
    std::string Name;             // also the WAV file's name, without ".wav"
    std::vector<int16_t> Samples; // at SignalRateHz
    std::string Expected;         // the digits a receiver must read ("" for talk-off audio)
    int32_t Series = 0;           // frequency sweep: the index of the frequency under test
    int32_t Key = 0;              // the swept value: tenths of %, dB, dBm0, ms or dB of SNR
};

std::vector<TCase> MakeCases(TSweep S, const TPlan& Plan);

// What a subject made of one case.
enum class TReadStatus { Read, Failed, NotStarted, Skipped };
struct TOutcome {
    TReadStatus Status = TReadStatus::Skipped;
    std::string Digits; // the DTMF characters read, in order
    std::string Error;  // why it failed
};

struct TVerdict {
    std::string Test, Requirement, Measured;
    bool Pass = false;
    bool Ran = true; // false when there was nothing to run (no talk-off audio)
};

// The verdicts of sweep S (two for the frequency sweep), one outcome per case.
std::vector<TVerdict> Judge(TSweep S, const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes);

// The response plotted for a case: the share of its expected digits read right, or for the pause
// and interruption sweeps the digits read per tone pair or per interrupted tone.
double Response(TSweep S, const TCase& C, const TOutcome& O);

// The number of digits of Read that match Expected in order (a longest common subsequence).
size_t DigitsRight(const std::string& Expected, const std::string& Read);
