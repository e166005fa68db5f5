// Shared by both backends of the recorder: which messages it keeps.
#pragma once

#include "MessageRecorder.h"

inline void TMessageRecorder::Receive(const TMessage& Message) {
    constexpr uint32_t FirstWaveIn = 0x3BE, LastWaveIn = 0x3C0, UserFirst = 0x400;
    if ((Message.Msg < FirstWaveIn || Message.Msg > LastWaveIn) && Message.Msg < UserFirst) return;
    FMessages.push_back(Message);
    if (FObserver) FObserver(Message);
}
