// The talk-off audio: the user's files, or else speech made with espeak-ng.
#pragma once

#include "Scorecard.h"

#include <string>
#include <vector>

// Each of Files (any format libsndfile reads, channel 1) at 8000 Hz as one case. False with a
// one-line reason for a file that cannot be read.
bool TalkOffFromFiles(const std::vector<std::string>& Files, std::vector<TCase>& Cases, std::string& Error);

// Speech in several voices, languages and speeds, made with espeak-ng (Short: two clips). When
// espeak-ng is missing or fails, no cases, and Why says so.
std::vector<TCase> TalkOffSpeech(bool Short, std::string& Why);
