// The receiver tests' signals: the sweeps, each a set of cases, each case a signal, the digits a
// receiver must read in it and where it lies on its sweep. Nothing here judges (Verdicts.h) or runs a
// subject (Runner.h).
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

// The sweeps' ranges, in the units of each case's swept value.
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
// The pause between keys of the duration sweep, and between the pairs and interrupted tones of the
// others: long enough that no receiver joins them.
constexpr int32_t ApartMs = 100;
// The two tones of a pause pair, and each half of an interrupted tone: each alone a valid digit.
constexpr int32_t PairToneMs = 50, HalfToneMs = 60;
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

struct TCase {
    std::string Name;             // also the WAV file's name, without ".wav"
    std::vector<int16_t> Samples; // at SignalRateHz
    std::string Expected;         // the digits a receiver must read ("" for talk-off audio)
    // Which of the sweep's series the case belongs to: the frequency under test (its index), the
    // way both tones go, the cycle's tone length (0: the cycle that must be read), the dial tone, the
    // third tone's frequency, the codec, the echo.
    int32_t Series = 0;
    // Where the case lies on its sweep, in the sweep's unit: tenths of %, dB, dBm0, ms, dB of SNR.
    int32_t Swept = 0;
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
