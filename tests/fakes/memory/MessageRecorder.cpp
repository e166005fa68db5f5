/*
 * Registers a target with the memory backend that passes each delivered message to the recorder's
 * shared filter; the destructor unregisters it before freeing it.
 */
#include "MessageRecorderCommon.h"

#include "MemoryQueue.h"

namespace {
struct TRecorderTarget final : TMemoryTarget {
    TMessageRecorder* Owner;
    explicit TRecorderTarget(TMessageRecorder* owner) : Owner(owner) {}
    void HandleMessage(TMessage& Message) override { Owner->Receive(Message); }
};
} // namespace

TMessageRecorder::TMessageRecorder(TObserver Observer) : FObserver(std::move(Observer)) {
    FHandle = RegisterMemoryTarget(new TRecorderTarget(this));
}

TMessageRecorder::~TMessageRecorder() {
    UnregisterMemoryTarget(FHandle);
    // The handle is the target pointer itself.
    delete static_cast<TRecorderTarget*>(static_cast<TMemoryTarget*>(FHandle));
}
