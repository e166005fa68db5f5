// The warning box is the system's message box, owned by the main form: read back and dismissed from
// inside its own modal loop by a timer on this thread, with posted messages handled while it is up.
#include "Dialogs.h"
#include "FormOnScreen.h"

namespace {

// What the timer found of the box while it was up.
struct TBoxSeen {
    bool Up = false;
    std::string Caption, Text;
    std::vector<std::string> Buttons;
    HICON Icon = nullptr;
    HWND Owner = nullptr;
    bool OwnerEnabled = true;
    std::vector<uint32_t> FormMessages; // the application messages the form had handled by then
};

TBoxSeen* Seen = nullptr;
TTestForm* Watched = nullptr;
int Ticks = 0;

std::string TextOf(HWND Wnd) {
    char text[512] = {};
    GetWindowTextA(Wnd, text, sizeof(text));
    return text;
}

std::string ClassOf(HWND Wnd) {
    char name[64] = {};
    GetClassNameA(Wnd, name, sizeof(name));
    return name;
}

void CALLBACK OnTick(HWND, UINT, UINT_PTR Timer, DWORD) {
    HWND box = nullptr;
    for (HWND dialog : ThreadWindowsOfClass("#32770"))
        if (IsWindowVisible(dialog)) box = dialog;
    if (box == nullptr) {
        // A box that never comes up: a quit ends whatever loop runs, and the test sees nothing up.
        if (++Ticks > 100) PostQuitMessage(9);
        return;
    }
    KillTimer(nullptr, Timer);
    TBoxSeen& s = *Seen;
    s.Up = true;
    s.Caption = TextOf(box);
    s.Owner = GetWindow(box, GW_OWNER);
    s.OwnerEnabled = IsWindowEnabled(s.Owner) != FALSE;
    s.FormMessages = Watched->AppMessages;
    HWND ok = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string kind = ClassOf(child);
        if (kind == "Button") {
            s.Buttons.push_back(TextOf(child));
            ok = child;
        } else if (kind == "Static" && (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            s.Icon = reinterpret_cast<HICON>(SendMessageA(child, STM_GETICON, 0, 0));
        } else if (kind == "Static" && !TextOf(child).empty()) {
            s.Text = TextOf(child);
        }
    }
    if (ok != nullptr)
        SendMessageA(ok, BM_CLICK, 0, 0);
    else
        PostMessageA(box, WM_COMMAND, IDOK, 0);
}

class TBadForm : public TForm {
public:
    explicit TBadForm(TComponent* AOwner) : TForm(AOwner) {
        ReadLayout("object BadForm: TBadForm\n  Bogus = 1\nend\n", "TBadForm");
    }
};

TEST_F(FormOnScreen, TheBoxIsTheSystemsOwnedByTheMainFormAndRunsPostedMessages) {
    const struct {
        const char* Name;
        std::function<void()> Bring; // brings the box up
        const char* Caption;
        std::string Text;
        LPCSTR Icon;
    } cases[] = {
        {"warning", [] { ShowMessageBox("Recording failed", mtWarning); }, "Warning", "Recording failed",
         IDI_WARNING},
        {"a layout that does not fit",
         [this] {
             TBadForm* bad = nullptr;
             App.CreateForm(bad);
             EXPECT_EQ(bad, nullptr);
         },
         "Error", "layout, line 2, BadForm (TBadForm), Bogus: unknown property", IDI_ERROR},
    };
    HWND form = Wnd(Form);
    for (const auto& c : cases) {
        TBoxSeen seen;
        Seen = &seen;
        Watched = Form;
        Ticks = 0;
        Form->AppMessages.clear();
        for (uint32_t m : {0x8001u, 0x8002u, 0x8003u})
            PostMessageA(form, m, 0, 0);
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, OnTick);
        c.Bring();
        KillTimer(nullptr, timer);
        ASSERT_TRUE(seen.Up) << c.Name;
        EXPECT_EQ(seen.Caption, c.Caption) << c.Name;
        EXPECT_EQ(seen.Text, c.Text) << c.Name;
        EXPECT_EQ(seen.Buttons, std::vector<std::string>{"OK"}) << c.Name;
        EXPECT_EQ(seen.Icon, LoadIconA(nullptr, c.Icon)) << c.Name;
        EXPECT_EQ(seen.Owner, form) << c.Name;
        EXPECT_FALSE(seen.OwnerEnabled) << c.Name << ": the form takes no input while the box is up";
        EXPECT_EQ(seen.FormMessages, (std::vector<uint32_t>{0x8001, 0x8002, 0x8003})) << c.Name;
        EXPECT_TRUE(IsWindowEnabled(form)) << c.Name;
    }
    EXPECT_EQ(App.Run(), 1) << "a form that could not be made ends the program at once";
}

} // namespace
