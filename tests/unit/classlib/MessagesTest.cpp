/*
 * Checks the message queue. A TMessageWindow wraps a handler lambda and gets a handle.
 * PostMessageTo queues a message for that handle and reports whether it was accepted, and
 * ProcessPendingMessages delivers the queued messages in posting order. Messages posted from
 * inside a handler are delivered by the same call. Once a window is destroyed, its queued messages
 * are dropped, posts to its handle fail, and later windows get different handles.
 */
#include "Messages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace {

constexpr uint32_t TestMsg = 0x8000; // WM_APP

TEST(MessageQueue, DeliversPostedMessagesInOrderOnlyWhenProcessed) {
    std::vector<intptr_t> seen;
    TMessageWindow wnd([&](TMessage& m) {
        // LParam carries each post's sequence number, so the order in seen is the delivery order.
        if (m.Msg == TestMsg) seen.push_back(m.LParam);
    });
    ASSERT_NE(wnd.Handle(), nullptr);
    EXPECT_TRUE(PostMessageTo(wnd.Handle(), TestMsg, 0, 1));
    EXPECT_TRUE(PostMessageTo(wnd.Handle(), TestMsg, 0, 2));
    EXPECT_TRUE(seen.empty());
    ProcessPendingMessages();
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2}));
}

// The wave-in device's messages (0x3BE to 0x3C0) lie below WM_USER; they must arrive like any other.
TEST(MessageQueue, DeliversMessagesOfEveryRange) {
    const uint32_t numbers[] = {0x3BE, 0x3BF, 0x3C0, 0x400, TestMsg};
    std::vector<uint32_t> seen;
    TMessageWindow wnd([&](TMessage& m) {
        // Filtered on LParam because the message numbers differ from post to post.
        if (m.LParam == 77) seen.push_back(m.Msg);
    });
    for (uint32_t n : numbers)
        EXPECT_TRUE(PostMessageTo(wnd.Handle(), n, 0, 77)) << n;
    ProcessPendingMessages();
    EXPECT_EQ(seen, std::vector<uint32_t>(std::begin(numbers), std::end(numbers)));
}

TEST(MessageQueue, MessagesPostedByAHandlerAreHandledInTheSameCall) {
    std::vector<intptr_t> seen;
    // Captured by reference and set after construction, since the lambda is built before wnd has a
    // handle.
    TWindowHandle self = nullptr;
    TMessageWindow wnd([&](TMessage& m) {
        if (m.Msg != TestMsg) return;
        seen.push_back(m.LParam);
        // Each message posts the next one until 3, so 1, 2 and 3 must all arrive within one
        // ProcessPendingMessages call.
        if (m.LParam < 3) PostMessageTo(self, TestMsg, 0, m.LParam + 1);
    });
    self = wnd.Handle();
    PostMessageTo(self, TestMsg, 0, 1);
    ProcessPendingMessages();
    EXPECT_EQ(seen, (std::vector<intptr_t>{1, 2, 3}));
}

TEST(MessageQueue, MessagesForADestroyedWindowAreDropped) {
    int seen = 0;
    TWindowHandle gone;
    {
        TMessageWindow wnd([&](TMessage& m) { seen += m.Msg == TestMsg; });
        gone = wnd.Handle();
        // Queued while the window lives; the end of the scope destroys the window before
        // processing.
        PostMessageTo(gone, TestMsg, 0, 0);
    }
    ProcessPendingMessages();
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(PostMessageTo(gone, TestMsg, 0, 0));
    EXPECT_FALSE(PostMessageTo(nullptr, TestMsg, 0, 0));
}

// The handler may free its own window; what was still queued for it is then dropped.
TEST(MessageQueue, AHandlerThatFreesItsWindowEndsCleanly) {
    std::vector<intptr_t> seen;
    TMessageWindow* wnd = nullptr;
    wnd = new TMessageWindow([&](TMessage& m) {
        if (m.Msg != TestMsg) return;
        // Frees the window while its own handler runs, so the second queued message must be
        // dropped.
        delete wnd;
        wnd = nullptr;
        seen.push_back(m.LParam);
    });
    PostMessageTo(wnd->Handle(), TestMsg, 0, 1);
    PostMessageTo(wnd->Handle(), TestMsg, 0, 2);
    ProcessPendingMessages();
    EXPECT_EQ(seen, std::vector<intptr_t>{1});
}

// A handle once destroyed never comes back: a window made afterwards gets a new one.
TEST(MessageQueue, HandlesAreNeverReused) {
    std::vector<TWindowHandle> gone;
    for (int i = 0; i < 8; ++i) {
        TMessageWindow wnd([](TMessage&) {});
        // Each of the eight windows is destroyed at the end of its iteration, and each new handle
        // is compared with all earlier ones.
        for (TWindowHandle old : gone)
            ASSERT_NE(wnd.Handle(), old);
        gone.push_back(wnd.Handle());
    }
    int seen = 0;
    TMessageWindow next([&](TMessage& m) { seen += m.Msg == TestMsg; });
    for (TWindowHandle old : gone) {
        EXPECT_FALSE(IsLiveWindow(old));
        EXPECT_FALSE(PostMessageTo(old, TestMsg, 0, 0));
    }
    ProcessPendingMessages();
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(IsLiveWindow(next.Handle()));
}

} // namespace
