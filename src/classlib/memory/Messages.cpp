#include "MemoryQueue.h"

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <vector>

namespace {

struct TQueued {
    TWindowHandle Wnd;
    TMessage Message;
};

// One queue and one registry, as a thread has one queue; the tests run on one thread.
struct TQueueState {
    std::deque<TQueued> Queue;
    std::unordered_set<TWindowHandle> Live;
    std::vector<TWindowHandle> Invalid; // in the order they became invalid
};

TQueueState& State() {
    static TQueueState state;
    return state;
}

} // namespace

TWindowHandle RegisterMemoryTarget(TMemoryTarget* Target) {
    TWindowHandle wnd = Target;
    State().Live.insert(wnd);
    return wnd;
}

void UnregisterMemoryTarget(TWindowHandle Wnd) {
    TQueueState& s = State();
    s.Live.erase(Wnd);
    ValidateMemoryTarget(Wnd);
    for (auto it = s.Queue.begin(); it != s.Queue.end();)
        it = it->Wnd == Wnd ? s.Queue.erase(it) : it + 1;
}

bool PostMessageTo(TWindowHandle Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    TQueueState& s = State();
    if (Wnd == nullptr || s.Live.count(Wnd) == 0) return false;
    s.Queue.push_back({Wnd, {Msg, WParam, LParam, 0}});
    return true;
}

void InvalidateMemoryTarget(TWindowHandle Wnd) {
    TQueueState& s = State();
    if (s.Live.count(Wnd) == 0 || IsMemoryTargetInvalid(Wnd)) return;
    s.Invalid.push_back(Wnd);
}

bool ValidateMemoryTarget(TWindowHandle Wnd) {
    auto& list = State().Invalid;
    auto it = std::find(list.begin(), list.end(), Wnd);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

bool IsMemoryTargetInvalid(TWindowHandle Wnd) {
    const auto& list = State().Invalid;
    return std::find(list.begin(), list.end(), Wnd) != list.end();
}

void ProcessPendingMessages() {
    TQueueState& s = State();
    for (;;) {
        if (!s.Queue.empty()) {
            TQueued next = s.Queue.front();
            s.Queue.pop_front();
            // A handler may have destroyed the window since the message was queued.
            if (s.Live.count(next.Wnd) == 0) continue;
            static_cast<TMemoryTarget*>(next.Wnd)->HandleMessage(next.Message);
        } else if (!s.Invalid.empty()) {
            // Validated before it paints, as BeginPaint does: a paint may invalidate it again.
            TWindowHandle wnd = s.Invalid.front();
            s.Invalid.erase(s.Invalid.begin());
            TMessage paint{MemoryPaintMessage, 0, 0, 0};
            static_cast<TMemoryTarget*>(wnd)->HandleMessage(paint);
        } else {
            break;
        }
    }
}

// The memory message window is a registered target that forwards to the handler.
struct TMessageWindowAccess final : TMemoryTarget {
    TMessageWindow* Owner;
    explicit TMessageWindowAccess(TMessageWindow* owner) : Owner(owner) {}
    void HandleMessage(TMessage& Message) override { Owner->FHandler(Message); }
};

TMessageWindow::TMessageWindow(THandler Handler) : FHandler(std::move(Handler)) {
    FHandle = RegisterMemoryTarget(new TMessageWindowAccess(this));
}

TMessageWindow::~TMessageWindow() {
    UnregisterMemoryTarget(FHandle);
    delete static_cast<TMessageWindowAccess*>(static_cast<TMemoryTarget*>(FHandle));
}
