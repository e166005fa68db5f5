#include "MessageRecorder.h"

TMessageRecorder::TMessageRecorder(TObserver Observer)
    : FObserver(std::move(Observer)), FWindow([this](TMessage& m) { Receive(m); }) {}

TMessageRecorder::~TMessageRecorder() = default;

void TMessageRecorder::Receive(const TMessage& Message) {
    // The wave-in messages, and what tests post themselves; not the window's own housekeeping.
    constexpr uint32_t FirstWaveIn = 0x3BE, LastWaveIn = 0x3C0, UserFirst = 0x400;
    if ((Message.Msg < FirstWaveIn || Message.Msg > LastWaveIn) && Message.Msg < UserFirst) return;
    FMessages.push_back(Message);
    if (FObserver) FObserver(Message);
}
