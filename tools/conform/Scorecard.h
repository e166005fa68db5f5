// The receiver tests: the signals of each sweep, and each requirement's verdict from the digits a
// subject read in them. Nothing here runs a subject; Runner.h does.
#pragma once

#include "Signals.h"

#include <cstdint>
#include <string>
#include <vector>

// One set of signals. The frequency sweep serves two requirements (frequency-accept and -reject), the
// level-reject sweep two (level-reject and dynamic-range).
enum class TSweep {
    Decode,
    Frequency,
    FrequencyBoth,
    Twist,
    Level,
    LevelReject,
    Duration,
    Pause,
    Interruption,
    Cycle,
    Noise,
    DialTone,
    ThirdTone,
    Codec,
    Echo,
    TalkDown,
    Timing,
    TalkOff
};
constexpr TSweep AllSweeps[] = {
    TSweep::Decode,      TSweep::Frequency, TSweep::FrequencyBoth, TSweep::Twist,        TSweep::Level,
    TSweep::LevelReject, TSweep::Duration,  TSweep::Pause,         TSweep::Interruption, TSweep::Cycle,
    TSweep::Noise,       TSweep::DialTone,  TSweep::ThirdTone,     TSweep::Codec,        TSweep::Echo,
    TSweep::TalkDown,    TSweep::Timing,    TSweep::TalkOff};
const char* SweepName(TSweep S); // as on the command line: "decode", "frequency", ...
// Whether S needs the talk-off audio (talk-off itself, and talk-down, which lays it under digits).
inline bool UsesSpeech(TSweep S) {
    return S == TSweep::TalkOff || S == TSweep::TalkDown;
}

// How finely each sweep steps and how many digits each step holds. Every requirement's edge lies on
// the grid in both plans.
struct TPlan {
    int32_t DecodeRounds = 10;    // rounds of the sixteen keys
    int32_t OffsetStepTenths = 1; // frequency offset step, in tenths of a percent
    int32_t TwistStepDb = 1;
    int32_t NoiseStepDb = 1;
    int32_t NoiseRounds = 7;      // rounds of the sixteen keys at each SNR: 112 digits
    std::string SweepKeys = Keys; // the keys of each step of the twist, level and timing sweeps
    int32_t DialToneStepDb = 1;
    int32_t ThirdToneStepHz = 100;
    int32_t ThirdToneStepDb = 2;
    int32_t CycleStepMs = 1; // tone and pause lengths of the cycle sweep
    std::string CycleKeys = "1111" + std::string(Keys) + "5555";
    int32_t TalkDownRounds = 4;    // rounds of the sixteen keys over each stretch of speech
    int32_t TalkDownStretches = 8; // stretches of speech, spread over the talk-off audio
    int32_t LevelRejectStepDb = 1;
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
// The channel tests' keys, each tone at this level, and the speech under the talk-down digits.
constexpr double ChannelDBm0 = -10, TalkDownSpeechDBm0 = -15;
constexpr int32_t DialToneBelowDb = -20, DialToneAboveDb = 25; // relative to each DTMF tone
constexpr int32_t ThirdToneLowHz = 300, ThirdToneHighHz = 3400;
constexpr double ThirdToneGuard = 0.05; // third tones within 5 % of a DTMF frequency are left out
constexpr int32_t ThirdToneBottomDb = -40, ThirdToneTopDb = 0; // relative to each DTMF tone
constexpr int32_t LevelRejectTopDBm0 = -25, LevelRejectBottomDBm0 = -70;
constexpr int32_t CycleLongestMs = 50, CycleShortestMs = 35; // tone and pause each
constexpr int32_t CycleToneMs = 40, CyclePauseMs = 53;       // the cycle that must be read
} // namespace sweep

// The dial tones, the codecs and the echoes, by their case's Series.
constexpr int32_t DialToneCount = 2;
const char* DialToneName(int32_t Series); // "350+440 Hz", "425 Hz"
struct TEcho {
    int32_t DelayMs;
    double DownDb;
};
constexpr TEcho Echoes[] = {{20, 12}, {150, 6}};

// The requirements' limits.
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

struct TCase {
    std::string Name;             // also the WAV file's name, without ".wav"
    std::vector<int16_t> Samples; // at SignalRateHz
    std::string Expected;         // the digits a receiver must read ("" for talk-off audio)
    int32_t Series = 0;           // frequency sweep: the index of the frequency under test
    int32_t Key = 0;              // the swept value: tenths of %, dB, dBm0, ms or dB of SNR
    // What may be read besides: the sequence of every burst, echoes that stand apart from their
    // tone included, in time order (empty: nothing but Expected).
    std::string MayRead;
    // Each expected burst's start and end in seconds from the signal's start (the timing test).
    std::vector<std::pair<double, double>> Bursts;
};

std::vector<TCase> MakeCases(TSweep S, const TPlan& Plan);
// The talk-down sweep's cases: the keys at the channel level over stretches of Speech (the talk-off
// audio), the speech at its level; none without speech.
std::vector<TCase> TalkDownCases(const TPlan& Plan, const std::vector<TCase>& Speech);
// The level of X[First .. First+Count) in dBm0: the power of the 10 ms frames no more than 30 dB
// below the loudest, so that the pauses between words do not count (an active speech level).
double ActiveLevelDBm0(const std::vector<int16_t>& X, size_t First, size_t Count);

// What a subject made of one case.
enum class TReadStatus { Read, Failed, NotStarted, Skipped };
struct TOutcome {
    TReadStatus Status = TReadStatus::Skipped;
    std::string Digits; // the DTMF characters read, in order
    std::string Error;  // why it failed
    // Each digit's start and end in seconds, when the subject tells them (the bench's detectors).
    bool HasTimes = false;
    std::vector<std::pair<double, double>> Times;
};

struct TVerdict {
    std::string Test, Requirement, Measured;
    bool Pass = false;
    bool Ran = true; // false when there was nothing to run (no talk-off audio)
};

// The verdicts of sweep S (two for the frequency and level-reject sweeps), one outcome per case.
std::vector<TVerdict> Judge(TSweep S, const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes);
// The dynamic range over the cases of the level and level-reject sweeps together (either may be
// empty): the widest span of levels read right without a break.
TVerdict JudgeDynamicRange(const std::vector<const TCase*>& Cases,
                           const std::vector<const TOutcome*>& Outcomes);

// The response plotted for a case: the share of its expected digits read right, or for the pause
// and interruption sweeps the digits read per tone pair or per interrupted tone.
double Response(TSweep S, const TCase& C, const TOutcome& O);

// The number of digits of Read that match Expected in order (a longest common subsequence).
size_t DigitsRight(const std::string& Expected, const std::string& Read);
