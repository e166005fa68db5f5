// The memory backend's queue and window registry (MemoryQueue.h), and the thread's queue of Messages.h on it.
#include "MemoryQueue.h"

#include "Controls.h"
#include "Forms.h"
#include "WindowMessages.h"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <vector>

namespace {

struct TQueued {
    TWindowHandle Wnd;
    TMessage Message;
};

struct TInput {
    TWindowHandle Wnd;
    uint32_t Msg;
    uintptr_t WParam;
    bool Mouse;
    int ScreenX, ScreenY;
};

// One queue and one registry, as a thread has one queue; the tests run on one thread.
struct TQueueState {
    std::deque<TQueued> Queue;
    std::deque<TInput> Input;
    // Handles are numbers that only count up, never addresses: a handle taken from a destroyed window
    // can never reach a window made later at the same address.
    std::unordered_map<TWindowHandle, TMemoryTarget*> Live;
    std::uintptr_t NextHandle = 0x10010;
    std::vector<TWindowHandle> Invalid; // in the order they became invalid
    std::function<bool(TWindowHandle, const TMessage&)> Hold;
    std::deque<TQueued> Held;
    bool ShiftDown = false;
};

TQueueState& State() {
    static TQueueState state;
    return state;
}

// The window's top-left corner on the (virtual) screen: the sum of the positions up the chain.
void ScreenOrigin(TWinControl* C, int& X, int& Y) {
    X = Y = 0;
    for (TWinControl* w = C; w != nullptr; w = w->Parent()) {
        X += w->Left();
        Y += w->Top();
    }
}

bool TakesInput(TWinControl* C) {
    for (TWinControl* w = C; w != nullptr; w = w->Parent())
        if (!w->Enabled()) return false;
    return true;
}

TWindowHandle HandleOf(TWinControl* C) {
    return C != nullptr && C->HandleAllocated() ? C->Handle() : nullptr;
}

void Deliver(const TInput& In) {
    TQueueState& s = State();
    // Shift is held from its key press to its release, whichever window sees them, or none.
    if (!In.Mouse && In.WParam == Msg::VkShift && (In.Msg == Msg::KeyDown || In.Msg == Msg::KeyUp))
        s.ShiftDown = In.Msg == Msg::KeyDown;
    TWindowHandle wnd = In.Wnd;
    if (In.Mouse) {
        if (TWinControl* captured = MouseCaptureControl()) wnd = HandleOf(captured);
    } else if (wnd == nullptr) {
        wnd = HandleOf(FocusedControl()); // the keyboard goes to the focus
    }
    auto target = s.Live.find(wnd);
    if (target == s.Live.end()) return;
    TWinControl* control = target->second->Control();
    if (control == nullptr || !TakesInput(control)) return;
    // Tab is the form's: it moves the focus (back with Shift), and the control never sees it.
    if (!In.Mouse && In.Msg == Msg::KeyDown && In.WParam == Msg::VkTab) {
        if (TForm* form = ParentForm(control)) form->SelectNext(control, !s.ShiftDown);
        return;
    }
    TMessage m{In.Msg, In.WParam, 0, 0};
    if (In.Mouse) {
        int x, y;
        ScreenOrigin(control, x, y);
        m.LParam = Msg::PointParam(In.ScreenX - x, In.ScreenY - y);
    }
    target->second->HandleMessage(m);
}

} // namespace

TWindowHandle RegisterMemoryTarget(TMemoryTarget* Target) {
    TQueueState& s = State();
    auto wnd = reinterpret_cast<TWindowHandle>(s.NextHandle);
    s.NextHandle += 4;
    s.Live.emplace(wnd, Target);
    return wnd;
}

void UnregisterMemoryTarget(TWindowHandle Wnd) {
    TQueueState& s = State();
    s.Live.erase(Wnd);
    ValidateMemoryTarget(Wnd);
    for (auto it = s.Queue.begin(); it != s.Queue.end();)
        it = it->Wnd == Wnd ? s.Queue.erase(it) : it + 1;
    for (auto it = s.Input.begin(); it != s.Input.end();)
        it = it->Wnd == Wnd ? s.Input.erase(it) : it + 1;
    for (auto it = s.Held.begin(); it != s.Held.end();)
        it = it->Wnd == Wnd ? s.Held.erase(it) : it + 1;
}

TMemoryTarget* FindMemoryTarget(TWindowHandle Wnd) {
    auto it = State().Live.find(Wnd);
    return it != State().Live.end() ? it->second : nullptr;
}

bool SendMemoryMessage(TWindowHandle Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    TMemoryTarget* target = FindMemoryTarget(Wnd);
    if (target == nullptr) return false;
    TMessage m{Msg, WParam, LParam, 0};
    target->HandleMessage(m);
    return true;
}

bool PostMessageTo(TWindowHandle Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam) {
    TQueueState& s = State();
    if (Wnd == nullptr || s.Live.count(Wnd) == 0) return false;
    const TQueued queued{Wnd, {Msg, WParam, LParam, 0}};
    if (s.Hold && s.Hold(Wnd, queued.Message))
        s.Held.push_back(queued);
    else
        s.Queue.push_back(queued);
    return true;
}

void HoldMemoryMessages(std::function<bool(TWindowHandle Wnd, const TMessage& Message)> Hold) {
    State().Hold = std::move(Hold);
}

void ReleaseHeldMemoryMessages() {
    TQueueState& s = State();
    for (const TQueued& q : s.Held)
        if (s.Live.count(q.Wnd) != 0) s.Queue.push_back(q);
    s.Held.clear();
}

bool IsLiveWindow(TWindowHandle Wnd) {
    return Wnd != nullptr && State().Live.count(Wnd) != 0;
}

namespace {
// Input aimed at a disabled window never enters the queue: the window system discards it at once.
bool Accepts(TWindowHandle Wnd, bool Mouse) {
    TWindowHandle target = Wnd;
    if (Mouse) {
        if (TWinControl* captured = MouseCaptureControl()) target = HandleOf(captured);
    } else if (target == nullptr) {
        return true; // for the focus: judged when its turn comes
    }
    TMemoryTarget* t = FindMemoryTarget(target);
    return t != nullptr && t->Control() != nullptr && TakesInput(t->Control());
}
} // namespace

void QueueMemoryMouseInput(TWindowHandle Wnd, uint32_t Msg, uintptr_t Keys, int ScreenX, int ScreenY) {
    if (Accepts(Wnd, true)) State().Input.push_back({Wnd, Msg, Keys, true, ScreenX, ScreenY});
}

void QueueMemoryKeyInput(TWindowHandle Wnd, uint32_t Msg, uintptr_t WParam) {
    if (Accepts(Wnd, false)) State().Input.push_back({Wnd, Msg, WParam, false, 0, 0});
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
    // As the window system retrieves them: posted messages first, then input, then paints.
    for (;;) {
        if (!s.Queue.empty()) {
            TQueued next = s.Queue.front();
            s.Queue.pop_front();
            // A handler may have destroyed the window since the message was queued.
            auto target = s.Live.find(next.Wnd);
            if (target == s.Live.end()) continue;
            target->second->HandleMessage(next.Message);
        } else if (!s.Input.empty()) {
            TInput next = s.Input.front();
            s.Input.pop_front();
            Deliver(next);
        } else if (!s.Invalid.empty()) {
            // Validated before it paints, as BeginPaint does: a paint may invalidate it again.
            TWindowHandle wnd = s.Invalid.front();
            s.Invalid.erase(s.Invalid.begin());
            TMessage paint{MemoryPaintMessage, 0, 0, 0};
            s.Live.at(wnd)->HandleMessage(paint);
        } else {
            break;
        }
    }
}

namespace {
// The memory message window is a registered target that hands every message to the handler.
struct TMessageWindowTarget final : TMemoryTarget {
    TMessageWindow* Owner;
    explicit TMessageWindowTarget(TMessageWindow* owner) : Owner(owner) {}
    void HandleMessage(TMessage& Message) override { Owner->Deliver(Message); }
};

std::unordered_map<TWindowHandle, TMessageWindowTarget*>& MessageWindowTargets() {
    static std::unordered_map<TWindowHandle, TMessageWindowTarget*> targets;
    return targets;
}
} // namespace

TMessageWindow::TMessageWindow(THandler Handler) : FHandler(std::move(Handler)) {
    auto* target = new TMessageWindowTarget(this);
    FHandle = RegisterMemoryTarget(target);
    MessageWindowTargets().emplace(FHandle, target);
}

TMessageWindow::~TMessageWindow() {
    UnregisterMemoryTarget(FHandle);
    auto it = MessageWindowTargets().find(FHandle);
    delete it->second;
    MessageWindowTargets().erase(it);
}
