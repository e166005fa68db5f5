// Forms, the standard controls, the layout reader and the warning box on the memory backend: what the
// bench window relies on, on the test form that the win32 tests show on screen too, driven by queued
// input as the window system would deliver it (TestInput.h's, and the backend's own for presses and drags).
#include "Dialogs.h"
#include "MemoryQueue.h"
#include "MemoryWindows.h"
#include "TestForm.h"
#include "TestInput.h"
#include "WindowMessages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearTestBoxes();
        SetTestBoxAction(nullptr);
        App = std::make_unique<TApplication>();
        App->CreateForm(Form);
        ASSERT_NE(Form, nullptr);
        Form->ShowForm();
        ProcessPendingMessages();
        Form->Log.clear();
    }
    void TearDown() override {
        SetTestBoxAction(nullptr);
        App.reset();
    }
    std::unique_ptr<TApplication> App;
    TTestForm* Form = nullptr;
};

TEST_F(FormsTest, FormAndControlsTakeTheirStoredSettings) {
    EXPECT_EQ(Form->Caption(), " The 'test' bench");
    EXPECT_EQ(Form->BorderStyle(), bsDialog);
    EXPECT_EQ((std::vector<int32_t>{Form->ClientWidth(), Form->ClientHeight()}),
              (std::vector<int32_t>{320, 200}));
    EXPECT_EQ(Form->Left(), (MemoryScreenWidth - 320) / 2) << "centred, not at its stored place";
    EXPECT_EQ(Form->Top(), (MemoryScreenHeight - 200) / 2);
    EXPECT_EQ(App->MainForm(), Form);
    // The bottom panel spans the client width, at the bottom edge, and follows a resize.
    TPanel* p = Form->Panel1;
    EXPECT_EQ((std::vector<int32_t>{p->Left(), p->Top(), p->Width(), p->Height()}),
              (std::vector<int32_t>{0, 159, 320, 41}));
    Form->SetClientHeight(300);
    EXPECT_EQ(p->Top(), 259);
    EXPECT_EQ(p->BackgroundColor(), clBtnFace);
    // The image takes its picture's size, and shows it.
    TImage* img = Form->Image1;
    EXPECT_EQ((std::vector<int32_t>{img->Width(), img->Height()}), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(img->Picture().Pixel(2, 0), RGBColor(0, 0, 255)) << "top row, right pixel";
    EXPECT_EQ(img->Picture().Pixel(0, 1), RGBColor(255, 255, 255)) << "bottom row, left pixel";
    EXPECT_EQ(MemoryPixel(img, 0, 1), RGBColor(255, 255, 255));
    // The label: its own colour and font, its caption drawn in that font.
    ProcessPendingMessages();
    const TLabel* l = Form->Label1;
    EXPECT_EQ(l->BackgroundColor(), clYellow);
    const auto& log = MemoryCanvasLog(Form->Label1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().Kind, TCanvasOpKind::Text);
    EXPECT_EQ(log.back().Text, "Goertzel");
    EXPECT_EQ(log.back().Color, ColorToRGB(clMaroon));
    EXPECT_EQ(log.back().Font.Name, "MS Sans Serif");
    EXPECT_EQ(log.back().Font.Height, -13);
    // Controls with ParentFont take the form's.
    EXPECT_EQ(Form->SpeedButton1->Font(), Form->Font());
}

// Tab goes round the form's tab stops in tab order, a container's own in its place, skipping those
// that cannot take the focus; showing the form focuses the first, and a box gives the focus back.
TEST_F(FormsTest, TabMovesTheFocusRoundTheTabStopsInTabOrder) {
    // The panel (tab order 0 here) holds the combo box; beside it on the form two more combo boxes.
    auto* late = new TComboBox(Form);
    late->SetParent(Form);
    late->SetTabOrder(2);
    auto* early = new TComboBox(Form);
    early->SetParent(Form);
    early->SetTabOrder(1);
    auto* unnumbered = new TComboBox(Form);
    unnumbered->SetParent(Form);
    Form->Panel1->SetTabOrder(0);
    ProcessPendingMessages();
    EXPECT_EQ(Form->TabStops(), (std::vector<TWinControl*>{Form->ComboBox1, early, late, unnumbered}));
    EXPECT_TRUE(Form->ComboBox1->Focused()) << "the form's first tab stop, focused as it was shown";
    early->SetEnabled(false);
    std::vector<TWinControl*> visited;
    for (int i = 0; i < 4; ++i) {
        TestKey(Msg::VkTab);
        ProcessPendingMessages();
        visited.push_back(FocusedControl());
    }
    EXPECT_EQ(visited, (std::vector<TWinControl*>{late, unnumbered, Form->ComboBox1, late}));
    ShowMessageBox("box", mtWarning);
    EXPECT_EQ(FocusedControl(), late) << "back after the box";
    EXPECT_EQ(Form->ActiveControl(), late);
}

TEST(Forms, OnCreateRunsOnceEveryControlIsBuilt) {
    TApplication app;
    TTestForm* form = nullptr;
    app.CreateForm(form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Log, (std::vector<std::string>{"create, last control built"}));
}

// A window the window system refuses is an error where it is asked for, naming the control; the
// control is left without a window, and the next request makes one.
TEST(Forms, AWindowThatCannotBeMadeIsAnErrorNamingTheControl) {
    TApplication app;
    TPanel panel(nullptr);
    panel.SetName("Refused");
    FailNextMemoryWindow();
    try {
        panel.Handle();
        ADD_FAILURE() << "no error";
    } catch (const EWindowError& e) {
        EXPECT_NE(std::string(e.what()).find("'Refused'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(panel.HandleAllocated());
    EXPECT_NE(panel.Handle(), nullptr);
}

TEST_F(FormsTest, ToggleFlipsBeforeItsClickAndOnlyOnAClick) {
    TSpeedButton* b = Form->SpeedButton1;
    struct {
        const char* Case;
        std::function<void()> Input;
        std::vector<std::string> Log;
        bool Down;
    } const cases[] = {
        {"click", [&] { TestClick(b, 5, 5); }, {"click, down yes"}, true},
        {"second click", [&] { TestClick(b, 5, 5); }, {"click, down no"}, false},
        {"press dragged off",
         [&] {
             MouseInput(b, Msg::LButtonDown, 5, 5, Msg::KeyLeft);
             MouseInput(b, Msg::MouseMove, 80, 5, Msg::KeyLeft);
             MouseInput(b, Msg::LButtonUp, 80, 5);
         },
         {},
         false},
        {"press elsewhere, released on it",
         [&] {
             MouseInput(Form->Panel1, Msg::LButtonDown, 150, 5, Msg::KeyLeft);
             MouseInput(b, Msg::LButtonUp, 5, 5);
         },
         {},
         false},
        {"pressed, dragged off and back",
         [&] {
             MouseInput(b, Msg::LButtonDown, 5, 5, Msg::KeyLeft);
             MouseInput(b, Msg::MouseMove, -30, 5, Msg::KeyLeft);
             MouseInput(b, Msg::MouseMove, 6, 6, Msg::KeyLeft);
             MouseInput(b, Msg::LButtonUp, 6, 6);
         },
         {"click, down yes"},
         true},
    };
    for (const auto& c : cases) {
        Form->Log.clear();
        c.Input();
        ProcessPendingMessages();
        EXPECT_EQ(Form->Log, c.Log) << c.Case;
        EXPECT_EQ(b->Down(), c.Down) << c.Case;
        EXPECT_FALSE(b->Pressed() && !b->Down()) << c.Case << ": the pressed look follows the state";
        EXPECT_EQ(b->Caption(), "Start");
    }
}

TEST_F(FormsTest, AButtonHeldWhenABoxComesUpIsNoLongerPressed) {
    TSpeedButton* b = Form->SpeedButton1;
    MouseInput(b, Msg::LButtonDown, 5, 5, Msg::KeyLeft);
    ProcessPendingMessages();
    EXPECT_TRUE(b->Pressed());
    ShowMessageBox("in between", mtWarning); // disables the form, which takes the mouse away
    EXPECT_FALSE(b->Pressed());
    MouseInput(b, Msg::LButtonUp, 5, 5);
    ProcessPendingMessages();
    EXPECT_TRUE(Form->Log.empty()) << "the press was dropped: no click";
}

TEST_F(FormsTest, ComboBoxRaisesChangeForTheUsersPicksAndEditsOnly) {
    TComboBox* c = Form->ComboBox1;
    for (const char* s : {"alpha", "beta", "gamma"})
        c->Items()->Add(s);
    c->SetItemIndex(1);
    EXPECT_EQ(c->Text(), "beta");
    c->SetItemIndex(-1);
    EXPECT_EQ(c->Text(), "");
    EXPECT_TRUE(Form->Log.empty()) << "changes from code raise nothing";

    TestPick(c, 2); // a click opens the list, one on the row picks
    ProcessPendingMessages();
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"change 2 'gamma'"}));
    EXPECT_FALSE(c->DroppedDown());

    Form->Log.clear();
    TestKey(Msg::VkUp); // the combo box has the focus
    ProcessPendingMessages();
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"change 1 'beta'"}));

    // An edit of the field raises a change per keystroke; the list then has no selection.
    Form->Log.clear();
    TestType(c, "x\b");
    ProcessPendingMessages();
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"change -1 'betax'", "change -1 'beta'"}));

    // With the list open, the first item that starts with the text is selected, ignoring case.
    Form->Log.clear();
    TestClick(c, 5, 5);
    TestType(c, "\b\b\b\bGA");
    ProcessPendingMessages();
    ASSERT_EQ(Form->Log.size(), 6u);
    EXPECT_EQ(Form->Log[3], "change -1 ''");
    EXPECT_EQ(Form->Log[5], "change 2 'GA'");
    TestKey(Msg::VkF4);
    ProcessPendingMessages();

    // A click outside the open list closes it and picks nothing.
    Form->Log.clear();
    TestClick(c, 5, 5);
    TestClick(Form->Panel1, 300, 20);
    ProcessPendingMessages();
    EXPECT_TRUE(Form->Log.empty());
    EXPECT_FALSE(c->DroppedDown());

    c->Items()->Clear();
    EXPECT_EQ(c->Items()->Count(), 0);
    EXPECT_EQ(c->ItemIndex(), -1);
}

TEST_F(FormsTest, CloseAsksTheCloseQuery) {
    Form->AllowClose = false;
    PostMessageTo(Form->Handle(), Msg::Close, 0, 0);
    ProcessPendingMessages();
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"close query"}));
    EXPECT_FALSE(Form->Closed());
    EXPECT_TRUE(Form->Showing());
    EXPECT_FALSE(App->Terminated());

    Form->AllowClose = true;
    PostMessageTo(Form->Handle(), Msg::Close, 0, 0);
    ProcessPendingMessages();
    EXPECT_TRUE(Form->Closed());
    EXPECT_FALSE(Form->Showing());
    EXPECT_TRUE(App->Terminated()) << "closing the main form ends the message loop";
    EXPECT_TRUE(IsLiveWindow(Form->Handle())) << "closed, not freed: the application frees it";
}

TEST_F(FormsTest, AHandlerThatFreesItsOwnControlEndsCleanly) {
    // Under ASan this shows any use of the freed button after its click.
    Form->SpeedButton1->OnClick = [this](TObject*) {
        delete Form->SpeedButton1;
        Form->SpeedButton1 = nullptr;
    };
    Form->SpeedButton1->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        Form->Log.push_back("up");
    };
    TestClick(Form->SpeedButton1, 5, 5);
    ProcessPendingMessages();
    EXPECT_EQ(Form->SpeedButton1, nullptr);
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"up"})) << "its release ran before the click, not after";
}

// A box's modal loop: posted messages reach their windows, input does not, boxes stack.
TEST_F(FormsTest, ABoxLetsMessagesThroughButNoInput) {
    constexpr uint32_t Ping = Msg::User + 1;
    std::vector<std::string> seen;
    TMessageWindow receiver([&](TMessage& m) {
        if (m.Msg != Ping) return;
        seen.push_back("ping " + std::to_string(m.LParam));
        if (m.LParam == 2) ShowMessageBox("second", mtWarning);
    });
    SetTestBoxAction([&](const TTestBox& box) {
        seen.push_back("box " + box.Text + " depth " + std::to_string(box.Depth));
        if (box.Depth == 1) {
            TestClick(Form->SpeedButton1, 5, 5); // the form is disabled: dropped
            PostMessageTo(receiver.Handle(), Ping, 0, 2);
            ProcessPendingMessages();
        }
    });
    PostMessageTo(receiver.Handle(), Ping, 0, 1);
    ShowMessageBox("first", mtWarning);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"box first depth 1", "ping 1", "ping 2", "box second depth 2"}));
    EXPECT_TRUE(Form->Log.empty()) << "no click while the box was up";
    EXPECT_TRUE(Form->Enabled()) << "enabled again once the boxes are gone";
    ASSERT_EQ(TestBoxes().size(), 2u);
    EXPECT_EQ(TestBoxes()[0].Caption, "Warning");
    TestClick(Form->SpeedButton1, 5, 5);
    ProcessPendingMessages();
    EXPECT_EQ(Form->Log, (std::vector<std::string>{"click, down yes"}));
}

// Every name the reader does not know is an error that names it; nothing is skipped.
TEST(Layout, ReaderErrorsNameTheItem) {
    auto with = [](const std::string& from, const std::string& to) {
        std::string text = TestFormLayout;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    struct {
        const char* Case;
        std::string Text;
        std::string Message;
    } const cases[] = {
        {"unknown kind", with("Label1: TLabel", "Label1: TLabelX"), "unknown kind of control 'TLabelX'"},
        {"unknown property", with("AutoSize = True", "AutoSise = True"),
         "Image1 (TImage), AutoSise: unknown property"},
        {"unknown component", with("object SpeedButton1:", "object SpeedButton2:"),
         "the form has no component 'SpeedButton2'"},
        {"component of another kind", with("Image1: TImage", "Image1: TLabel"), "is of another kind"},
        {"unknown handler", with("OnClick = SpeedButton1Click", "OnClick = SpeedButton1Clik"),
         "unknown handler 'SpeedButton1Clik'"},
        {"handler of another kind", with("OnCloseQuery = FormCloseQuery", "OnCloseQuery = FormCreate"),
         "unknown close-query handler 'FormCreate'"},
        {"value of the wrong kind", with("ClientWidth = 320", "ClientWidth = 'wide'"),
         "ClientWidth: a number expected"},
        {"unknown enumeration value", with("bsDialog", "bsDialogue"), "'bsDialogue' is not a value"},
        {"unknown colour", with("clMaroon", "clMaroony"), "'clMaroony' is not a colour"},
        {"unreadable picture", with("424D", "4244"), "the stored bitmap cannot be read"},
        {"another class", with("TestForm: TTestForm", "TestForm: TOtherForm"), "not of TTestForm"},
        {"missing end", std::string(TestFormLayout).substr(0, std::string(TestFormLayout).rfind("end")),
         "'end' expected"},
        {"syntax", with("Left = 10", "Left 10"), "line 2: '=' expected"},
    };
    for (const auto& c : cases) {
        TApplication app;
        try {
            TTestForm form(nullptr, c.Text);
            ADD_FAILURE() << c.Case << ": no error";
        } catch (const ELayoutError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Case << ": " << e.what();
        }
    }
}

TEST(Layout, ACreateFormThatFailsShowsTheErrorAndRunEndsAtOnce) {
    // A layout that does not fit, and a window the system refuses while the form is made.
    struct TBroken : TForm {
        explicit TBroken(TComponent* Owner) : TForm(Owner) {
            ReadLayout("object X: TBroken\n  Nonsense = 1\nend\n", "TBroken");
        }
    };
    struct TRefused : TForm {
        explicit TRefused(TComponent* Owner) : TForm(Owner) {
            SetName("Refused");
            FailNextMemoryWindow();
            Handle();
        }
    };
    const struct {
        const char* Case;
        std::function<TForm*(TApplication&)> Create;
        const char* Text;
    } cases[] = {
        {"layout",
         [](TApplication& a) {
             TBroken* f = nullptr;
             a.CreateForm(f);
             return f;
         },
         "Nonsense"},
        {"window",
         [](TApplication& a) {
             TRefused* f = nullptr;
             a.CreateForm(f);
             return f;
         },
         "'Refused'"},
    };
    for (const auto& c : cases) {
        ClearMemoryBoxes();
        TApplication app;
        EXPECT_EQ(c.Create(app), nullptr) << c.Case;
        EXPECT_EQ(app.Run(), 1) << c.Case;
        ASSERT_EQ(MemoryBoxes().size(), 1u) << c.Case;
        EXPECT_EQ(MemoryBoxes()[0].Kind, mtError) << c.Case;
        EXPECT_NE(MemoryBoxes()[0].Text.find(c.Text), std::string::npos)
            << c.Case << ": " << MemoryBoxes()[0].Text;
    }
}

} // namespace
