// The keyboard focus on either backend (memory natively, win32 under Wine): Tab and Shift+Tab round a
// form's tab stops, the focus given back after a warning box and when the form is activated again, and the
// application window handing the focus on to the active form's active control when the window manager
// activates it or gives it the focus (its task-bar button, Alt+Tab).
#include "Dialogs.h"
#include "TestForm.h"
#include "TestInput.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The test form with three tab stops: the panel's combo box, and two more beside the panel.
class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearTestBoxes();
        SetTestBoxAction(nullptr);
        App = std::make_unique<TApplication>();
        App->SetTitle("Focus");
        App->CreateForm(Form);
        ASSERT_NE(Form, nullptr);
        for (int i = 0; i < 2; ++i) {
            auto* c = new TComboBox(Form);
            c->SetParent(Form);
            c->SetBounds(8, 40 + 30 * i, 120, 21);
            c->SetTabOrder(i + 1);
            for (const char* item : {"alpha", "beta", "gamma"})
                c->Items()->Add(item);
            c->SetItemIndex(0);
            Extra.push_back(c);
        }
        Form->Panel1->SetTabOrder(0);
        Form->ShowForm();
        Settle();
    }
    void TearDown() override {
        SetTestBoxAction(nullptr);
        App.reset();
    }
    // Lets the window system deliver what it has (on win32 the activation's messages come in a few rounds).
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            ProcessPendingMessages();
    }
    TWinControl* Stop(int Index) const {
        return Index == 0 ? static_cast<TWinControl*>(Form->ComboBox1) : Extra[size_t(Index - 1)];
    }

    std::unique_ptr<TApplication> App;
    TTestForm* Form = nullptr;
    std::vector<TComboBox*> Extra;
};

TEST_F(FocusTest, TabAndShiftTabGoRoundTheTabStops) {
    ASSERT_EQ(FocusedControl(), Stop(0)) << "showing the form focuses its first tab stop";
    const struct {
        bool Shift;
        int Want;
    } keys[] = {{false, 1}, {false, 2}, {false, 0}, {true, 2}, {true, 1}, {true, 0}, {true, 2}, {false, 0}};
    std::vector<TWinControl*> want, seen;
    for (const auto& k : keys) {
        TestKey(Msg::VkTab, k.Shift);
        Settle();
        want.push_back(Stop(k.Want));
        seen.push_back(FocusedControl());
    }
    EXPECT_EQ(seen, want);
}

// Wherever the focus was taken, it comes back to the control that had it: after a warning box, when the
// form itself is activated again, and when the window manager activates the application window or gives
// it the focus. The keys then reach that control.
TEST_F(FocusTest, TheFocusComesBackToTheControlThatHadIt) {
    const struct {
        const char* Case;
        std::function<void()> TakeAway, GiveBack;
    } cases[] = {
        {"a warning box", [] {}, [] { ShowMessageBox("in between", mtWarning); }},
        {"the form activated again", [] { TestActivateElsewhere(); }, [this] { TestActivateForm(Form); }},
        {"the application window activated", [] { TestActivateElsewhere(); },
         [] { TestActivateApplication(); }},
        {"the application window focused", [] { TestActivateElsewhere(); }, [] { TestFocusApplication(); }},
        {"the application window focused while the form is active", [] {}, [] { TestFocusApplication(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Extra[1]->SetItemIndex(0);
        for (int i = 0; i < 2; ++i) {
            TestKey(Msg::VkTab);
            Settle();
        }
        ASSERT_EQ(FocusedControl(), Extra[1]);
        c.TakeAway();
        Settle();
        c.GiveBack();
        Settle();
        EXPECT_EQ(FocusedControl(), Extra[1]);
        EXPECT_TRUE(Extra[1]->Focused());
        TestKey(Msg::VkDown);
        Settle();
        EXPECT_EQ(Extra[1]->ItemIndex(), 1) << "the key went to the control";
        TestKey(Msg::VkTab); // back to the first tab stop for the next case
        Settle();
    }
}

// While a box is up over the form, activating the application window leaves the keyboard with the box;
// once it goes, the focus is back in the form.
TEST_F(FocusTest, WhileABoxIsUpTheApplicationWindowLeavesTheKeyboardToIt) {
    TestKey(Msg::VkTab);
    Settle();
    ASSERT_EQ(FocusedControl(), Extra[0]);
    bool boxHadIt = false;
    SetTestBoxAction([&](const TTestBox&) {
        TestActivateElsewhere();
        Settle();
        TestActivateApplication();
        Settle();
        boxHadIt = TestBoxHasTheKeyboard();
    });
    ShowMessageBox("over the form", mtWarning);
    EXPECT_TRUE(boxHadIt);
    Settle();
    EXPECT_EQ(FocusedControl(), Extra[0]);
}

} // namespace
