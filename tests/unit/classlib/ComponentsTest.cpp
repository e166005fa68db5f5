// The class library's components and windows, on whichever backend the build has.
#include "Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records its destruction in a shared log.
class TTracked : public TComponent {
public:
    // Passing AOwner to TComponent makes the owner free this object; Log is held by reference and
    // must outlive every tracked component.
    TTracked(TComponent* AOwner, std::vector<std::string>& Log, std::string Name)
        : TComponent(AOwner), FLog(Log), FName(std::move(Name)) {}
    // The name is logged in the derived destructor body, which C++ runs before the TComponent base
    // destructor, so an owner logs itself before anything it owns is freed.
    ~TTracked() override { FLog.push_back(FName); }

private:
    std::vector<std::string>& FLog;
    std::string FName;
};

TEST(Components, AnOwnerFreesWhatItOwnsNewestFirst) {
    std::vector<std::string> log;
    auto* owner = new TTracked(nullptr, log, "owner");
    new TTracked(owner, log, "a");
    auto* b = new TTracked(owner, log, "b");
    new TTracked(b, log, "b.child");
    new TTracked(owner, log, "c");
    // b.child is owned by b, not by owner, so owner holds three.
    EXPECT_EQ(owner->ComponentCount(), 3);
    delete owner;
    // owner logs first, then its components go newest first: c, then b, whose own child follows
    // it, and a last.
    EXPECT_EQ(log, (std::vector<std::string>{"owner", "c", "b", "b.child", "a"}));
}

TEST(Components, AComponentFreedFirstLeavesItsOwnersList) {
    std::vector<std::string> log;
    auto* owner = new TTracked(nullptr, log, "owner");
    auto* a = new TTracked(owner, log, "a");
    new TTracked(owner, log, "b");
    delete a;
    // Deleting a first must have taken it out of owner's list, leaving only b.
    ASSERT_EQ(owner->ComponentCount(), 1);
    delete owner; // frees b only: a must not be freed twice
    EXPECT_EQ(log, (std::vector<std::string>{"a", "owner", "b"}));
}

// A window that replaces the window procedure, as a form will, and paints by counting.
class TProbe : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::vector<uint32_t> Seen;
    int Paints = 0;
    void WndProc(TMessage& Message) override {
        // Only values at or above 0x8000 are recorded, so mouse messages from 0x200 pass
        // unrecorded; every message still reaches the base procedure.
        if (Message.Msg >= 0x8000) Seen.push_back(Message.Msg);
        TCustomControl::WndProc(Message);
    }

protected:
    // Counts paints instead of drawing, so tests can tell when and how often painting happened.
    void Paint() override { ++Paints; }
};

// A probe 10 x 10 at (1, 2) on a 50 x 50 host window; the host owns it.
struct TProbeOnHost {
    // Host is declared before Probe, so it exists when Probe's initializer passes &Host; as owner
    // it frees Probe when the struct goes.
    TWinControl Host{nullptr};
    TProbe* Probe;
    TProbeOnHost() : Probe(new TProbe(&Host)) {
        Host.SetBounds(0, 0, 50, 50);
        Probe->SetParent(&Host);
        Probe->SetBounds(1, 2, 10, 10);
    }
};

TEST(Windows, PostedMessagesReachTheReplacedWindowProcedure) {
    TProbeOnHost window;
    TProbe* probe = window.Probe;
    ASSERT_TRUE(PostMessageTo(probe->Handle(), 0x8001, 0, 0));
    ASSERT_TRUE(PostMessageTo(probe->Handle(), 0x8002, 0, 0));
    // Posted messages wait in the queue until ProcessPendingMessages runs.
    EXPECT_TRUE(probe->Seen.empty());
    ProcessPendingMessages();
    EXPECT_EQ(probe->Seen, (std::vector<uint32_t>{0x8001, 0x8002}));
}

// The mouse events a layout may assign, raised from the window system's mouse messages.
TEST(Windows, MouseMessagesRaiseTheAssignedEvents) {
    constexpr uint32_t Move = 0x200, LDown = 0x201, LUp = 0x202, LDouble = 0x203, RDown = 0x204, RUp = 0x205;
    constexpr uintptr_t KeyLeft = 1, KeyShift = 4;
    // Packs y into the high 16 bits and x into the low 16 via int16, e.g. at(-2, 4) = 0x4FFFE, so
    // negative coordinates survive.
    auto at = [](int x, int y) { return intptr_t((uint16_t(int16_t(y)) << 16) | uint16_t(int16_t(x))); };
    struct {
        const char* Name;
        std::vector<std::pair<uint32_t, intptr_t>> Messages;
        // The same key flags go as the first parameter with every message of the case.
        uintptr_t Keys;
        std::vector<std::string> Want;
    } const cases[] = {
        {"click",
         {{LDown, at(3, 4)}, {LUp, at(3, 4)}},
         KeyLeft,
         {"down L 3,4 left", "click", "up L 3,4 left"}},
        {"released outside", {{LDown, at(3, 4)}, {LUp, at(-2, 4)}}, 0, {"down L 3,4", "up L -2,4"}},
        {"double click", {{LDouble, at(5, 6)}}, KeyLeft, {"dblclick", "down L 5,6 left double"}},
        {"right button", {{RDown, at(2, 2)}, {RUp, at(2, 2)}}, 0, {"down R 2,2", "up R 2,2"}},
        {"move", {{Move, at(7, 8)}}, KeyShift, {"move 7,8 shift"}},
    };
    // Flags are appended in a fixed order: left, shift, double.
    auto shift = [](TShiftState s) {
        std::string t;
        if (s & ssLeft) t += " left";
        if (s & ssShift) t += " shift";
        if (s & ssDouble) t += " double";
        return t;
    };
    for (const auto& c : cases) {
        TProbeOnHost window;
        TProbe* bar = window.Probe;
        std::vector<std::string> log;
        auto button = [](TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; };
        // Logs a different entry if the sender is not bar itself.
        bar->OnClick = [&](TObject* sender) {
            log.push_back(sender == bar ? "click" : "click from elsewhere");
        };
        bar->OnDblClick = [&](TObject*) { log.push_back("dblclick"); };
        bar->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            log.push_back(std::string("down ") + button(b) + " " + std::to_string(x) + "," +
                          std::to_string(y) + shift(s));
        };
        bar->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
            log.push_back(std::string("up ") + button(b) + " " + std::to_string(x) + "," + std::to_string(y) +
                          shift(s));
        };
        bar->OnMouseMove = [&](TObject*, TShiftState s, int x, int y) {
            log.push_back("move " + std::to_string(x) + "," + std::to_string(y) + shift(s));
        };
        for (const auto& [msg, pos] : c.Messages)
            ASSERT_TRUE(PostMessageTo(bar->Handle(), msg, c.Keys, pos));
        ProcessPendingMessages();
        // A click is expected between down and up, none when released outside, and a double click
        // raises dblclick before a down carrying the double flag.
        EXPECT_EQ(log, c.Want) << c.Name;
    }
}

TEST(Windows, MouseMessagesWithoutEventsDoNothing) {
    TProbeOnHost window;
    TProbe* bar = window.Probe;
    for (uint32_t msg = 0x200; msg <= 0x209; ++msg)
        ASSERT_TRUE(PostMessageTo(bar->Handle(), msg, 0, 0));
    ProcessPendingMessages();
    // With no events assigned, the messages 0x200 to 0x209 must be handled without causing a
    // paint.
    EXPECT_EQ(bar->Paints, 0);
}

TEST(Windows, RepaintPaintsOnceAtOnceAndOnlyOnAShownWindow) {
    TWinControl host(nullptr);
    host.SetBounds(0, 0, 50, 50);
    auto* probe = new TProbe(&host);
    probe->SetParent(&host);
    probe->SetBounds(0, 0, 10, 10);
    probe->Repaint();
    // Before the host is shown, Repaint must not paint.
    EXPECT_EQ(probe->Paints, 0) << "the window is not shown yet";

    host.Show();
    ProcessPendingMessages();
    EXPECT_EQ(probe->Paints, 1) << "showing the window paints its children";
    probe->Repaint();
    // Repaint paints synchronously, and the paint it makes leaves no invalidation queued, so the
    // next processing adds none.
    EXPECT_EQ(probe->Paints, 2) << "without processing messages";
    ProcessPendingMessages();
    EXPECT_EQ(probe->Paints, 2) << "nothing is left pending";

    probe->Invalidate();
    probe->Invalidate();
    EXPECT_EQ(probe->Paints, 2);
    ProcessPendingMessages();
    // Two invalidations made before processing must produce one paint.
    EXPECT_EQ(probe->Paints, 3) << "two invalidations, one paint";
}

TEST(Windows, AFreedParentLeavesItsChildrenToTheirOwner) {
    // Owner and parent differ here: owner owns both controls, while host is only probe's parent.
    TComponent owner(nullptr);
    auto* host = new TWinControl(&owner);
    auto* probe = new TProbe(&owner);
    probe->SetParent(host);
    // Creating host's window creates its child's too, as the next check shows.
    host->Handle();
    ASSERT_TRUE(probe->HandleAllocated());
    delete host;
    EXPECT_EQ(probe->Parent(), nullptr);
    EXPECT_FALSE(probe->HandleAllocated());
    // host left owner's list when freed; probe stays owned, parentless and without a window.
    EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST(Windows, BackgroundIsTheParentsColourUnlessTheControlHasItsOwn) {
    TWinControl host(nullptr);
    host.SetColor(clBlack);
    TWinControl child(nullptr);
    child.SetParent(&host);
    EXPECT_EQ(child.BackgroundColor(), clBlack);
    host.SetColor(clOlive);
    EXPECT_EQ(child.BackgroundColor(), clOlive);
    child.SetColor(clRed);
    EXPECT_EQ(child.BackgroundColor(), clRed);
    child.SetParentColor(true);
    // SetParentColor(true) drops the control's own colour and follows the parent's again.
    EXPECT_EQ(child.BackgroundColor(), clOlive);
    // Through a middle control that takes its parent's colour too.
    TWinControl panel(nullptr);
    panel.SetParent(&host);
    child.SetParent(&panel);
    // panel has no colour of its own, so the host's olive passes through it to child.
    EXPECT_EQ(child.BackgroundColor(), clOlive);
    panel.SetColor(clSilver);
    EXPECT_EQ(child.BackgroundColor(), clSilver);
    // Locals are destroyed panel, then child, then host; detaching first leaves no control
    // parented to one already destroyed.
    child.SetParent(nullptr);
    panel.SetParent(nullptr);
}

} // namespace
