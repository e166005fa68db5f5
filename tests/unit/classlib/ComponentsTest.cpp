// The class library's components and windows, on whichever backend the build has.
#include "Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records its destruction in a shared log.
class TTracked : public TComponent {
public:
    TTracked(TComponent* AOwner, std::vector<std::string>& Log, std::string Name)
        : TComponent(AOwner), FLog(Log), FName(std::move(Name)) {}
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
    EXPECT_EQ(owner->ComponentCount(), 3);
    delete owner;
    EXPECT_EQ(log, (std::vector<std::string>{"owner", "c", "b", "b.child", "a"}));
}

TEST(Components, AComponentFreedFirstLeavesItsOwnersList) {
    std::vector<std::string> log;
    auto* owner = new TTracked(nullptr, log, "owner");
    auto* a = new TTracked(owner, log, "a");
    new TTracked(owner, log, "b");
    delete a;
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
        if (Message.Msg >= 0x8000) Seen.push_back(Message.Msg);
        TCustomControl::WndProc(Message);
    }

protected:
    void Paint() override { ++Paints; }
};

TEST(Windows, PostedMessagesReachTheReplacedWindowProcedure) {
    TWinControl host(nullptr);
    host.SetBounds(0, 0, 50, 50);
    auto* probe = new TProbe(&host);
    probe->SetParent(&host);
    probe->SetBounds(1, 2, 10, 10);
    ASSERT_TRUE(PostMessageTo(probe->Handle(), 0x8001, 0, 0));
    ASSERT_TRUE(PostMessageTo(probe->Handle(), 0x8002, 0, 0));
    EXPECT_TRUE(probe->Seen.empty());
    ProcessPendingMessages();
    EXPECT_EQ(probe->Seen, (std::vector<uint32_t>{0x8001, 0x8002}));
}

TEST(Windows, RepaintPaintsOnceAtOnceAndOnlyOnAShownWindow) {
    TWinControl host(nullptr);
    host.SetBounds(0, 0, 50, 50);
    auto* probe = new TProbe(&host);
    probe->SetParent(&host);
    probe->SetBounds(0, 0, 10, 10);
    probe->Repaint();
    EXPECT_EQ(probe->Paints, 0) << "the window is not shown yet";

    host.Show();
    ProcessPendingMessages();
    EXPECT_EQ(probe->Paints, 1) << "showing the window paints its children";
    probe->Repaint();
    EXPECT_EQ(probe->Paints, 2) << "without processing messages";
    ProcessPendingMessages();
    EXPECT_EQ(probe->Paints, 2) << "nothing is left pending";

    probe->Invalidate();
    probe->Invalidate();
    EXPECT_EQ(probe->Paints, 2);
    ProcessPendingMessages();
    EXPECT_EQ(probe->Paints, 3) << "two invalidations, one paint";
}

TEST(Windows, AFreedParentLeavesItsChildrenToTheirOwner) {
    TComponent owner(nullptr);
    auto* host = new TWinControl(&owner);
    auto* probe = new TProbe(&owner);
    probe->SetParent(host);
    host->Handle();
    ASSERT_TRUE(probe->HandleAllocated());
    delete host;
    EXPECT_EQ(probe->Parent(), nullptr);
    EXPECT_FALSE(probe->HandleAllocated());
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
    EXPECT_EQ(child.BackgroundColor(), clOlive);
    // Through a middle control that takes its parent's colour too.
    TWinControl panel(nullptr);
    panel.SetParent(&host);
    child.SetParent(&panel);
    EXPECT_EQ(child.BackgroundColor(), clOlive);
    panel.SetColor(clSilver);
    EXPECT_EQ(child.BackgroundColor(), clSilver);
    child.SetParent(nullptr);
    panel.SetParent(nullptr);
}

} // namespace
