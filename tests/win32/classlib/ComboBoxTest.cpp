// The combo box is the system's own COMBOBOX: its style, items, font and selection as Win32 reports
// them, the notifications that raise OnChange, and what the selection does when the user edits the text.
#include "FormOnScreen.h"

#include <cstring>

namespace {

class ComboOnScreen : public FormOnScreen {
protected:
    HWND Combo = nullptr, Edit = nullptr, List = nullptr;
    int Changes = 0;
    std::vector<int> IndexSeen;        // ItemIndex as each OnChange saw it
    std::vector<std::string> TextSeen; // Text as each OnChange saw it

    void SetUp() override {
        FormOnScreen::SetUp();
        Combo = Wnd(Form->ComboBox1);
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetComboBoxInfo(Combo, &info));
        Edit = info.hwndItem;
        List = info.hwndList;
        Form->ComboChange = [this] {
            ++Changes;
            IndexSeen.push_back(Form->ComboBox1->ItemIndex());
            TextSeen.push_back(Form->ComboBox1->Text());
        };
    }
    void ClearSeen() {
        Changes = 0;
        IndexSeen.clear();
        TextSeen.clear();
    }
};

TEST_F(ComboOnScreen, IsASystemDropDownComboWithTheItems) {
    char name[32] = {};
    GetClassNameA(Combo, name, sizeof(name));
    EXPECT_EQ(CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, name, -1, "ComboBox", -1), CSTR_EQUAL)
        << name;
    EXPECT_EQ(GetWindowLongA(Combo, GWL_STYLE) & 3, CBS_DROPDOWN);
    std::vector<std::string> items;
    for (int i = 0; i < int(SendMessageA(Combo, CB_GETCOUNT, 0, 0)); ++i) {
        char text[64] = {};
        SendMessageA(Combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    EXPECT_EQ(items, Items);
    EXPECT_EQ(Form->ComboBox1->Items()->Count(), 4);
}

TEST_F(ComboOnScreen, TheCodesOwnChangesRaiseNoChange) {
    Form->ComboBox1->SetItemIndex(2);
    Settle();
    EXPECT_EQ(SendMessageA(Combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(Form->ComboBox1->Text(), "betamax") << "the field shows the item";
    Form->ComboBox1->SetItemIndex(-1);
    Settle();
    EXPECT_EQ(Form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form->ComboBox1->Text(), "");
    Form->ComboBox1->Items()->Clear();
    Settle();
    EXPECT_EQ(SendMessageA(Combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Changes, 0);
}

TEST_F(ComboOnScreen, PickingAnItemRaisesOneChangeThatSeesTheItem) {
    // By keyboard in the field, then with the mouse on the dropped list's third row.
    Form->ComboBox1->SetItemIndex(0);
    SendMessageA(Edit, WM_KEYDOWN, VK_DOWN, 0);
    Settle();
    EXPECT_EQ(IndexSeen, std::vector<int>{1});
    EXPECT_EQ(TextSeen, std::vector<std::string>{"beta"});

    ClearSeen();
    SendMessageA(Combo, CB_SHOWDROPDOWN, TRUE, 0);
    Settle();
    ASSERT_TRUE(IsWindowVisible(List));
    EXPECT_TRUE(Form->ComboBox1->DroppedDown());
    const int row = int(SendMessageA(Combo, CB_GETITEMHEIGHT, 0, 0));
    ASSERT_TRUE(MouseTo(List, 20, row * 2 + row / 2));
    LeftButton(true);
    LeftButton(false);
    EXPECT_EQ(IndexSeen, std::vector<int>{2});
    EXPECT_EQ(TextSeen, std::vector<std::string>{"betamax"});
    EXPECT_EQ(Form->ComboBox1->Text(), "betamax");
    EXPECT_FALSE(Form->ComboBox1->DroppedDown());
}

// Measured on Wine's combo box (typing into its edit field): with the list closed an edit leaves no
// item selected, even text that equals an item; with the list dropped the selection follows the first
// item that starts with the text, ignoring case, and none for text that no item starts with or for an
// empty field. Each typed character raises one OnChange, which already sees that selection; closing
// the list afterwards keeps both the selection and the typed text.
TEST_F(ComboOnScreen, AnEditSelectsAsTheSystemsComboBoxDoes) {
    const struct {
        bool Dropped;
        int Start;         // the item selected before the edit
        const char* Typed; // replaces the whole field; \b empties it
        int Want;
    } cases[] = {
        {false, 1, "x", -1}, {false, -1, "be", -1}, {false, 0, "gamma", -1}, {false, 2, "\b", -1},
        {true, 1, "x", -1},  {true, -1, "be", 1},   {true, -1, "beta", 1},   {true, 0, "gamma", 3},
        {true, 3, "B", 1},   {true, -1, "ALP", 0},  {true, 1, "\b", -1},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.Dropped ? "dropped" : "closed") + ", from " +
                                 std::to_string(c.Start) + ", typed '" +
                                 (c.Typed[0] == '\b' ? "\\b" : c.Typed) + "'";
        Form->ComboBox1->SetItemIndex(c.Start);
        if (c.Dropped) SendMessageA(Combo, CB_SHOWDROPDOWN, TRUE, 0);
        Settle();
        ClearSeen();
        SendMessageA(Edit, EM_SETSEL, 0, -1);
        for (const char* p = c.Typed; *p != '\0'; ++p)
            SendMessageA(Edit, WM_CHAR, static_cast<unsigned char>(*p), 1);
        Settle();
        const std::string typed = c.Typed[0] == '\b' ? "" : c.Typed;
        EXPECT_EQ(SendMessageA(Combo, CB_GETCURSEL, 0, 0), c.Want) << name;
        EXPECT_EQ(Form->ComboBox1->ItemIndex(), c.Want) << name;
        EXPECT_EQ(Form->ComboBox1->Text(), typed) << name;
        EXPECT_EQ(Changes, int(std::strlen(c.Typed))) << name;
        EXPECT_EQ(IndexSeen.empty() ? -2 : IndexSeen.back(), c.Want) << name;
        SendMessageA(Combo, CB_SHOWDROPDOWN, FALSE, 0);
        Settle();
        EXPECT_EQ(Form->ComboBox1->ItemIndex(), c.Want) << name << ", list closed again";
        EXPECT_EQ(Form->ComboBox1->Text(), typed) << name << ", list closed again";
    }
}

} // namespace
