// A test window that keeps every wave-in message (and every message from WM_USER up) that reaches it,
// in arrival order, on either class-library backend. Messages arrive only when the test processes the
// thread's messages.
#pragma once

#include "Messages.h"

#include <functional>
#include <vector>

class TMessageRecorder {
public:
    using TObserver = std::function<void(const TMessage&)>;
    // Observer, when given, runs for each kept message right after it was recorded.
    explicit TMessageRecorder(TObserver Observer = nullptr);
    ~TMessageRecorder();
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    TWindowHandle Handle() const { return FHandle; }
    const std::vector<TMessage>& Messages() const { return FMessages; }
    void Clear() { FMessages.clear(); }

    // What the backends hand over; kept messages are recorded, the rest ignored.
    void Receive(const TMessage& Message);

private:
    TObserver FObserver;
    std::vector<TMessage> FMessages;
    TWindowHandle FHandle = nullptr;
};
