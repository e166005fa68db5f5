// A test window that keeps every wave-in message (and every message from WM_USER up) that reaches it,
// in arrival order, on either class-library backend (it is a TMessageWindow). Messages arrive only when the
// test processes the thread's messages.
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

    TWindowHandle Handle() const { return FWindow.Handle(); }
    const std::vector<TMessage>& Messages() const { return FMessages; }
    void Clear() { FMessages.clear(); }

private:
    void Receive(const TMessage& Message);

    TObserver FObserver;
    std::vector<TMessage> FMessages;
    TMessageWindow FWindow; // last: it delivers to the members above
};
