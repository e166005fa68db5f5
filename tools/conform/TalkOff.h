// The talk-off audio: the user's files, or else speech made with two engines, espeak-ng and
// festival, in several voices, languages and speeds.
#pragma once

#include "Sweeps.h"

#include <string>
#include <vector>

// Each of Files (any format libsndfile reads, channel 1) at 8000 Hz as one case. False with a
// one-line reason for a file that cannot be read.
bool TalkOffFromFiles(const std::vector<std::string>& Files, std::vector<TCase>& Cases, std::string& Error);

// Speech from espeak-ng and festival (Short: two clips of each). Each clip is kept in the speech
// cache under a name made from everything that made it (engine and its version, voice, speed,
// text), so that it is made once; without a cache folder that can be written, it is made under
// TMPDIR and removed again. An engine that is missing is left out; when neither can be run, no
// cases, and Why says so. Progress: a line on standard error while it makes speech.
std::vector<TCase> TalkOffSpeech(bool Short, bool Progress, std::string& Why);

// The cache folder: DTMFBENCH_SPEECH_CACHE when set (empty: no cache), else the one in the build
// folder.
std::string SpeechCacheFolder();
