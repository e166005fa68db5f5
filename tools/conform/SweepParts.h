// What the sweeps' files share: building the steady cadence, and reading the verdicts off a sweep's
// cases. Internal to the scorecard (Scorecard.cpp and ChannelSweeps.cpp).
#pragma once

#include "Scorecard.h"

#include <functional>

namespace parts {

// A signed value for a file name: "p1.5", "m25", "0" (Tenths: the value is in tenths).
std::string Signed(int32_t Key, int32_t Tenths);
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Tenths(int32_t K); // "+1.5", "0.0"

// One burst of Key, with its low or high tone scaled in frequency and each at its own level.
void Burst(TSignalBuilder& B, char Key, double LowDBm0, double HighDBm0, int32_t Ms, double LowScale = 1,
           double HighScale = 1);
// The keys in Keys, each once, with the steady cadence, between the lead and the tail.
std::vector<int16_t> Steady(const std::string& Keys, double LowDBm0, double HighDBm0, double LowScale = 1,
                            double HighScale = 1, double NoiseRms = 0, uint64_t Seed = 0);
std::string Repeat(const std::string& S, int32_t Times);
// The keys with both tones at each level from TopDBm0 down to BottomDBm0, a case a level.
std::vector<TCase> LevelCases(const std::string& Prefix, int32_t TopDBm0, int32_t BottomDBm0, int32_t StepDb,
                              const std::string& Keys);

bool Accepted(const TCase& C, const TOutcome& O); // read, and exactly the expected digits
bool Rejected(const TOutcome& O);                 // read, and no digit at all
// The first failure of the sweep, as the measured text of every verdict it spoils; empty when none.
std::string FailureText(const std::vector<TCase>& Cases, const std::vector<TOutcome>& Outcomes);
// The indexes of the cases for which Pick holds, in sweep order.
std::vector<size_t> Select(const std::vector<TCase>& Cases, const std::function<bool(const TCase&)>& Pick);
// Whether Good holds on every case of Among that lies between Low and High (inclusive).
bool HoldsBetween(const std::vector<TCase>& Cases, const std::vector<size_t>& Among, int32_t Low,
                  int32_t High, const std::function<bool(size_t)>& Good);
// From the case with key From, how far Good holds without a break toward larger keys (Dir 1) or
// smaller ones (Dir -1): the last key where it still holds, or false when it fails at From itself.
bool Reach(const std::vector<TCase>& Cases, const std::vector<size_t>& Among, int32_t From, int Dir,
           const std::function<bool(size_t)>& Good, int32_t& Last);

} // namespace parts

// The other sweeps' signals and verdicts (ChannelSweeps.cpp).
std::vector<TCase> FrequencyBothCases(const TPlan& Plan);
std::vector<TCase> LevelRejectCases(const TPlan& Plan);
std::vector<TCase> CycleCases(const TPlan& Plan);
std::vector<TCase> DialToneCases(const TPlan& Plan);
std::vector<TCase> ThirdToneCases(const TPlan& Plan);
std::vector<TCase> CodecCases(const TPlan& Plan);
std::vector<TCase> EchoCases(const TPlan& Plan);
std::vector<TCase> TimingCases(const TPlan& Plan);
std::vector<TVerdict> JudgeChannel(TSweep S, const std::vector<TCase>& Cases,
                                   const std::vector<TOutcome>& Outcomes);
