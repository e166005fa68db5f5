// The bench window as its layout builds it: settings, controls, the dB scale picture, the device list.
#include "BenchFixture.h"

#include <set>
#include <sstream>

namespace {

TEST_F(BenchTest, FormSettingsAndApplicationTitle) {
    Create();
    EXPECT_EQ(App->Title(), "Test");
    EXPECT_EQ(App->MainForm(), Form);
    EXPECT_EQ(Form->Name(), "MainNoltForm");
    EXPECT_EQ(Form->Caption(), " Test");
    EXPECT_EQ(Form->BorderStyle(), bsDialog);
    EXPECT_EQ(Form->Position(), poScreenCenter);
    EXPECT_EQ(Form->ClientWidth(), 198);
    EXPECT_EQ(Form->ClientHeight(), 222);
    EXPECT_EQ(Form->Color(), clBlack);
    const TFont& f = Form->Font();
    EXPECT_EQ(f.Name, "MS Sans Serif");
    EXPECT_EQ(f.Height, -11);
    EXPECT_EQ(f.Color, clWindowText);
    EXPECT_EQ(f.Charset, DefaultCharset);
    EXPECT_EQ(f.Style, 0);
}

// Components(i) must list the controls in exactly this order, and each must have this name, parent
// and bounds. The sixteen bars are created out of number order (9 down to 2, then 16 down to 10,
// then 1), so a table sorted by name would not match.
TEST_F(BenchTest, ControlsInCreationOrderAtTheirPlaces) {
    Create();
    struct {
        std::string Name;
        std::string Parent;
        int32_t Left, Top, Width, Height;
    } const want[] = {
        {"ImgScale", "MainNoltForm", 12, 116, 164, 12}, {"Label2", "MainNoltForm", 128, 80, 39, 13},
        {"Label1", "MainNoltForm", 24, 80, 33, 13},     {"LedDisplay", "MainNoltForm", 11, 107, 150, 8},
        {"Panel1", "MainNoltForm", 0, 152, 198, 70},    {"sbStart", "Panel1", 24, 40, 145, 25},
        {"CbWaveInDevice", "Panel1", 8, 8, 185, 21},    {"VaskLed9", "MainNoltForm", 120, 23, 3, 50},
        {"VaskLed8", "MainNoltForm", 72, 23, 3, 50},    {"VaskLed7", "MainNoltForm", 64, 23, 3, 50},
        {"VaskLed6", "MainNoltForm", 56, 23, 3, 50},    {"VaskLed5", "MainNoltForm", 48, 23, 3, 50},
        {"VaskLed4", "MainNoltForm", 40, 23, 3, 50},    {"VaskLed3", "MainNoltForm", 32, 23, 3, 50},
        {"VaskLed2", "MainNoltForm", 24, 23, 3, 50},    {"VaskLed16", "MainNoltForm", 176, 23, 3, 50},
        {"VaskLed15", "MainNoltForm", 168, 23, 3, 50},  {"VaskLed14", "MainNoltForm", 160, 23, 3, 50},
        {"VaskLed13", "MainNoltForm", 152, 23, 3, 50},  {"VaskLed12", "MainNoltForm", 144, 23, 3, 50},
        {"VaskLed11", "MainNoltForm", 136, 23, 3, 50},  {"VaskLed10", "MainNoltForm", 128, 23, 3, 50},
        {"VaskLed1", "MainNoltForm", 16, 23, 3, 50},
    };
    // The loop below reads want[i] for every component, so a count mismatch has to stop the test
    // here before it indexes past the table.
    ASSERT_EQ(Form->ComponentCount(), int(std::size(want)));
    for (int i = 0; i < Form->ComponentCount(); ++i) {
        // Every component is expected to be a control; a non-control gives null, and the assertion
        // ends the test before its members are read.
        auto* c = dynamic_cast<TControl*>(Form->Components(i));
        ASSERT_NE(c, nullptr);
        const auto& w = want[i];
        EXPECT_EQ(c->Name(), w.Name) << "creation order, #" << i + 1;
        // A control without a parent would make the next line dereference null.
        ASSERT_NE(c->Parent(), nullptr) << w.Name;
        EXPECT_EQ(c->Parent()->Name(), w.Parent) << w.Name;
        // Comparing the four bounds as one vector reports all of them when any one is wrong.
        EXPECT_EQ((std::vector<int32_t>{c->Left(), c->Top(), c->Width(), c->Height()}),
                  (std::vector<int32_t>{w.Left, w.Top, w.Width, w.Height}))
            << w.Name;
    }
    // Every component reference of the window names its control.
    const std::vector<std::pair<std::string, TComponent*>> refs = {
        {"LedDisplay", Form->LedDisplay}, {"ImgScale", Form->ImgScale},
        {"Panel1", Form->Panel1},         {"CbWaveInDevice", Form->CbWaveInDevice},
        {"Label2", Form->Label2},         {"Label1", Form->Label1},
        {"sbStart", Form->sbStart}};
    // Each field of the window must point at the very object that carries the name, not at another
    // control with equal settings.
    for (const auto& [name, ref] : refs)
        EXPECT_EQ(ref, Form->FindComponent(name)) << name;
    // Bars() is ordered by number: Bars()[0] is VaskLed1 and Bars()[15] is VaskLed16, whatever the
    // creation order above.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Bars()[size_t(i)], Form->FindComponent("VaskLed" + std::to_string(i + 1))) << i + 1;
}

TEST_F(BenchTest, ControlSettings) {
    Create();
    for (TLabel* l : {Form->Label1, Form->Label2}) {
        EXPECT_EQ(l->Color(), clBlack);
        EXPECT_FALSE(l->ParentColor());
        EXPECT_FALSE(l->ParentFont());
        EXPECT_EQ(l->Font().Color, clSilver);
        EXPECT_EQ(l->Font().Name, "MS Sans Serif");
        EXPECT_EQ(l->Font().Height, -11);
        EXPECT_EQ(l->Font().Charset, DefaultCharset);
    }
    EXPECT_EQ(Form->Label1->Caption(), "SinSos");
    EXPECT_EQ(Form->Label2->Caption(), "Goertzel");

    // The level display runs from 0 to 32767 over 35 + 9 + 6 = 50 blocks, lit lime, yellow and red
    // in that order. All three unlit colours are the same shadow colour.
    TLedDisplay* led = Form->LedDisplay;
    EXPECT_EQ(led->Orientation(), loHorizontal);
    EXPECT_FALSE(led->Ctl3D());
    EXPECT_EQ(led->Spacing(), 0);
    EXPECT_EQ(led->Max(), 32767);
    EXPECT_EQ((std::vector<int32_t>{led->BlockACount(), led->BlockBCount(), led->BlockCCount()}),
              (std::vector<int32_t>{35, 9, 6}));
    EXPECT_EQ((std::vector<TColor>{led->ActiveColor1(), led->ActiveColor2(), led->ActiveColor3(),
                                   led->DeadColor1(), led->DeadColor2(), led->DeadColor3()}),
              (std::vector<TColor>{clLime, clYellow, clRed, clBtnShadow, clBtnShadow, clBtnShadow}));
    // The bars take the window's black as their background.
    EXPECT_EQ(led->BackgroundColor(), clBlack);

    // No capture has run yet, so every bar still sits at 0 on its 0..20000 scale.
    for (TVaskLed* b : Bars()) {
        EXPECT_EQ(b->Max(), 20000);
        EXPECT_EQ(b->Position(), 0);
        EXPECT_EQ(b->BlockACount(), 25);
        EXPECT_EQ(b->ActiveColor(), clLime);
        EXPECT_EQ(b->DeadColor(), cl3DDkShadow);
        EXPECT_FALSE(b->UseBorder());
        EXPECT_EQ(b->BackgroundColor(), clBlack);
    }

    TPanel* p = Form->Panel1;
    EXPECT_EQ(p->Align(), alBottom);
    EXPECT_EQ(p->BevelOuter(), bvNone);
    // The panel's tab order of 1 sits behind the device list's 0.
    EXPECT_EQ(p->TabOrder(), 1);
    EXPECT_EQ(p->Caption(), "");
    EXPECT_EQ(p->BackgroundColor(), clBtnFace);
    EXPECT_TRUE(p->ParentFont());

    TSpeedButton* s = Form->sbStart;
    EXPECT_EQ(s->Caption(), "Start");
    // With group index 1 and AllowAllUp, the button can be pressed down and raised again on its
    // own, which is what the start and stop clicks toggle.
    EXPECT_EQ(s->GroupIndex(), 1);
    EXPECT_TRUE(s->AllowAllUp());
    EXPECT_FALSE(s->Down());
    EXPECT_EQ(s->Font(), Form->Font()) << "the button takes the window's font";

    TComboBox* c = Form->CbWaveInDevice;
    EXPECT_EQ(c->Style(), csDropDown);
    EXPECT_EQ(c->ItemHeight(), 13);
    EXPECT_EQ(c->TabOrder(), 0);
    EXPECT_FALSE(c->ParentFont());
    // The device list alone uses the Russian charset; both labels and the window keep the default
    // charset.
    EXPECT_EQ(c->Font().Charset, RussianCharset);
    EXPECT_EQ(c->Font().Name, "MS Sans Serif");
    EXPECT_EQ(c->Font().Height, -11);
    EXPECT_EQ(c->Font().Color, clWindowText);
}

// The dB scale, row by row, as green column ranges; everything else black.
TEST_F(BenchTest, ScalePictureIsExactlyTheTable) {
    Create();
    // Each row is a list of green columns separated by spaces: a single number or an inclusive a-b
    // range. An empty row is all black, as rows 4 and 5 are.
    const char* const rows[12] = {
        "7 34 73 103 130 148",
        "7 34 73 103 130 148",
        "7 34 73 103 130 148",
        "7 34 73 103 130 148",
        "",
        "",
        "4-5 10 32 35-36 73-74 103-104 130 148-149 156-157 159-162",
        "3 6 9-10 31-32 34 37 72 102 105 129-130 147 150 157 160 163",
        "6 9-10 32 37 72-74 104 130 147 150 155-157 160-162",
        "0-1 4-5 8 10 28-29 32 35-36 69-70 72 75 99-100 105 126-127 130 147 150 154 157 160 163",
        "3 8-11 32 34 72 75 102 105 130 147 150 154 157 160 163",
        "3-6 10 32 34-37 73-74 103-104 130 148-149 155-157 159-162",
    };
    const TBitmap& pic = Form->ImgScale->Picture();
    ASSERT_EQ(pic.Width(), 164);
    ASSERT_EQ(pic.Height(), 12);
    const TColor green = RGBColor(0, 174, 0);
    for (int y = 0; y < 12; ++y) {
        std::set<int> lit;
        std::istringstream in(rows[y]);
        std::string range;
        // For the token "35-36", dash is at index 2, so a is 35 and b is 36, and columns 35 and 36
        // are lit. For the token "10" no dash is found, so a and b are both 10.
        while (in >> range) {
            const auto dash = range.find('-');
            const int a = std::stoi(range.substr(0, dash));
            const int b = dash == std::string::npos ? a : std::stoi(range.substr(dash + 1));
            for (int x = a; x <= b; ++x)
                lit.insert(x);
        }
        // The ASSERT stops at the first wrong pixel, so a shifted picture does not flood the
        // output with one failure per pixel.
        for (int x = 0; x < 164; ++x)
            ASSERT_EQ(pic.Pixel(x, y), lit.count(x) ? green : clBlack) << "row " << y << ", column " << x;
    }
}

// Item k always names device k as "k : name". A device whose capabilities cannot be read, or which
// refuses the format, keeps its place as "Unsupported Device", so the list index stays the device
// number the start opens.
TEST_F(BenchTest, DeviceListItemKIsDeviceK) {
    using FakeWaveIn::TDevice;
    const std::string name32(32, 'N');
    struct {
        const char* Case;
        std::vector<TDevice> Devices;
        std::vector<std::string> Items;
        int Selected;
    } const cases[] = {
        {"none", {}, {}, -1},
        {"two", {{"Line In"}, {"Microphone"}}, {"0 : Line In", "1 : Microphone"}, 0},
        {"unreadable capabilities keep their place",
         {{"A", MMSYSERR_NODRIVER}, {"B"}},
         {"0 : Unsupported Device", "1 : B"},
         0},
        {"refuses the format",
         {{"A"}, {"Mono only", MMSYSERR_NOERROR, true}},
         {"0 : A", "1 : Unsupported Device"},
         0},
        {"a name of 32 characters without a zero", {{name32}}, {"0 : " + name32}, 0},
        {"empty name", {{""}}, {"0 : "}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Each case gets a fresh fixture with its own devices, and Destroy ends it before the next
        // case begins.
        SetUp();
        Create(c.Devices);
        TComboBox* list = Form->CbWaveInDevice;
        std::vector<std::string> items;
        for (int i = 0; i < list->Items()->Count(); ++i)
            items.push_back(list->Items()->Strings(i));
        EXPECT_EQ(items, c.Items);
        EXPECT_EQ(list->ItemIndex(), c.Selected);
        // The edit text mirrors the selected item. With no devices nothing is selected and the
        // text is empty.
        EXPECT_EQ(list->Text(), c.Selected >= 0 ? c.Items[size_t(c.Selected)] : "");
        Destroy();
    }
}

// Of the three devices, A and C fail the capabilities read, so only B gets a format query. That
// query counts as the single Open call, and it leaves no handle open.
TEST_F(BenchTest, FormatIsQueriedOnlyWhereCapabilitiesWereRead) {
    Create({{"A", MMSYSERR_NODRIVER}, {"B"}, {"C", MMSYSERR_BADDEVICEID}});
    EXPECT_EQ(FakeWaveIn::CallCount(FakeWaveIn::TCall::GetDevCaps), 3u);
    EXPECT_EQ(FakeWaveIn::CallCount(FakeWaveIn::TCall::Open), 1u);
    EXPECT_EQ(FakeWaveIn::OpenHandleCount(), 0u) << "a format query opens nothing";
}

} // namespace
