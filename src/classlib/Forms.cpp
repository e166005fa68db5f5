/*
 * Handles focus, closing and layout reading for top-level forms, and holds the one global
 * application object. A form keeps FActiveControl, the control that had the focus last. SetFocus
 * sets it, and so does deactivation; ActiveControl checks it against the form's current tab stops
 * before use. Tab stops come from a depth-first walk that sorts each parent's windowed children by
 * TabOrder. Close asks the close query under a destroy guard and then only hides the form. Closing
 * or destroying the main form terminates the application. Activating a form or the application
 * hands the focus down to the active form's active control.
 */
#include "Forms.h"

#include "Dialogs.h"
#include "WindowMessages.h"

#include <algorithm>
#include <cstdint>

TApplication* Application = nullptr;

// Only parentless windowed components count, so controls placed inside a form are left out. A
// window is compared with Except only when its handle already exists, and a null Except excludes
// nothing. The result is empty while no Application exists.
std::vector<TWinControl*> ApplicationWindows(TWindowHandle Except) {
    std::vector<TWinControl*> windows;
    if (Application == nullptr) return windows;
    for (int i = 0; i < Application->ComponentCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(Application->Components(i));
            w != nullptr && w->Parent() == nullptr &&
            !(Except != nullptr && w->HandleAllocated() && w->Handle() == Except))
            windows.push_back(w);
    return windows;
}

// Climbs Parent links to the topmost control. The result is null for a null Control, or when that
// topmost control is not a TForm.
TForm* ParentForm(TControl* Control) {
    TControl* top = Control;
    while (top != nullptr && top->Parent() != nullptr)
        top = top->Parent();
    return dynamic_cast<TForm*>(top);
}

void TWinControl::SetFocus() {
    if (!CanFocus()) return;
    // A form that focuses itself is not recorded as its own active control.
    if (TForm* form = ParentForm(this); form != nullptr && form != this) form->FActiveControl = this;
    FocusWindow();
}

namespace {
// True when Outer is Control itself or one of its ancestors; false for a null Control.
bool Inside(const TWinControl* Outer, const TControl* Control) {
    for (const TControl* c = Control; c != nullptr; c = c->Parent())
        if (c == Outer) return true;
    return false;
}

// Depth-first: each child is appended when it is a tab stop, and its descendants follow straight
// after it, even when the child itself is not a stop.
void CollectTabStops(const TWinControl* Parent, std::vector<TWinControl*>& Stops) {
    std::vector<TWinControl*> children;
    for (int i = 0; i < Parent->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(Parent->Controls(i))) children.push_back(w);
    // A negative TabOrder sorts as INT32_MAX, and stable_sort keeps creation order among equal
    // keys. Example: orders 2, -1, 0 sort as 0, 2, -1.
    auto key = [](const TWinControl* w) { return w->TabOrder() < 0 ? INT32_MAX : w->TabOrder(); };
    std::stable_sort(children.begin(), children.end(),
                     [&](const TWinControl* a, const TWinControl* b) { return key(a) < key(b); });
    for (TWinControl* w : children) {
        if (w->TabStop()) Stops.push_back(w);
        CollectTabStops(w, Stops);
    }
}
} // namespace

TWinControl* TForm::ActiveControl() const {
    // The control may have gone, or left the form, since it had the focus.
    if (FActiveControl == nullptr) return nullptr;
    // Membership in the tab stops catches a control that has been removed from the form. It also
    // returns null for a control that is still present but no longer has TabStop.
    const std::vector<TWinControl*> stops = TabStops();
    for (TWinControl* w : stops)
        if (w == FActiveControl) return w;
    return nullptr;
}

std::vector<TWinControl*> TForm::TabStops() const {
    std::vector<TWinControl*> stops;
    CollectTabStops(this, stops);
    return stops;
}

void TForm::SelectNext(TWinControl* Current, bool Forward) {
    std::vector<TWinControl*> stops = TabStops();
    // Stops that cannot take the focus are dropped first, so the index arithmetic below only ever
    // lands on a focusable one.
    stops.erase(std::remove_if(stops.begin(), stops.end(), [](TWinControl* w) { return !w->CanFocus(); }),
                stops.end());
    if (stops.empty()) return;
    const int n = int(stops.size());
    int at = -1;
    // The last matching stop wins: a container comes before its own stops, so the innermost stop
    // that holds Current is chosen.
    for (int i = 0; i < n; ++i)
        if (Inside(stops[size_t(i)], Current)) at = i;
    // Backward adds n-1 instead of subtracting 1, so the modulo never sees a negative number. With
    // n=4 and at=3: forward gives (3+1)%4=0, backward gives (3+3)%4=2. With at=-1 (Current null or
    // outside every stop), forward gives 0 and backward gives 3.
    const int next = at < 0 ? (Forward ? 0 : n - 1) : (at + (Forward ? 1 : n - 1)) % n;
    stops[size_t(next)]->SetFocus();
}

void TForm::FocusActiveControl() {
    if (TWinControl* active = ActiveControl(); active != nullptr && active->CanFocus())
        return active->SetFocus();
    // With no usable active control, the first focusable tab stop takes the focus. If there is
    // none, nothing changes.
    SelectNext(nullptr, true);
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    SetParentColor(false);
}

TForm::~TForm() {
    if (Application == nullptr) return;
    // The application window may still hand the focus on while the windows go: not to this form.
    if (Application->FActiveForm == this) Application->FActiveForm = nullptr;
    // Destroying the main form also ends the message loop, just as closing it would.
    if (Application->MainForm() == this) {
        Application->FMainForm = nullptr;
        Application->Terminate();
    }
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
    if (Value == FBorderStyle) return;
    FBorderStyle = Value;
    UpdateWindowSize();
}

void TForm::SetClientWidth(int32_t Value) {
    if (Value == FClientWidth) return;
    FClientWidth = Value;
    UpdateWindowSize();
    AlignControls();
}

void TForm::SetClientHeight(int32_t Value) {
    if (Value == FClientHeight) return;
    FClientHeight = Value;
    UpdateWindowSize();
    AlignControls();
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close() {
    // Once closed, the close query is not asked again.
    if (FClosed) return;
    TDestroyGuard guard(FDestroyGuards);
    const bool allowed = CloseQuery();
    // The close query may have run a nested loop in which the form was freed or closed already.
    if (guard.Destroyed() || FClosed || !allowed) return;
    CloseNow();
}

void TForm::CloseNow() {
    // The form leaves the screen but lives on: it is its owner's to free, never a handler's.
    FClosed = true;
    Hide();
    if (Application != nullptr && Application->MainForm() == this) Application->Terminate();
}

void TForm::AfterConstruction() {
    if (OnCreate) OnCreate(this);
}

void TForm::WndProc(TMessage& Message) {
    // The form owns the close request: the window is never destroyed behind the object's back.
    if (Message.Msg == Msg::Close) {
        Close();
        Message.Result = 0;
        return;
    }
    // Activated again (after a box, or by the user), or given the focus itself: the focus goes to the
    // control that had it. Deactivated: that control is remembered.
    if (Message.Msg == Msg::Activate && (Message.WParam & 0xFFFF) == 0) {
        TWinControl* focused = FocusedControl();
        if (focused != nullptr && focused != this && Inside(this, focused)) FActiveControl = focused;
    } else if (Message.Msg == Msg::Activate || Message.Msg == Msg::SetFocus) {
        // Only activation makes this the application's active form; SetFocus alone does not.
        if (Message.Msg == Msg::Activate && Application != nullptr) Application->FActiveForm = this;
        FocusActiveControl();
        // Once a child holds the focus, the message counts as handled and the base handler is
        // skipped. If the focus stayed on the form or went nowhere, the base handler still runs.
        if (FocusedControl() != nullptr && FocusedControl() != this) {
            Message.Result = 0;
            return;
        }
    }
    TWinControl::WndProc(Message);
}

bool TForm::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
    // Each branch returns true after handling its name; names not listed here fall through to
    // TWinControl::ReadProperty.
    if (Name == "BorderStyle")
        SetBorderStyle(Reader.Enum<TFormBorderStyle>(Value, {{"bsNone", bsNone},
                                                             {"bsSingle", bsSingle},
                                                             {"bsSizeable", bsSizeable},
                                                             {"bsDialog", bsDialog},
                                                             {"bsToolWindow", bsToolWindow},
                                                             {"bsSizeToolWin", bsSizeToolWin}}));
    else if (Name == "Position")
        SetPosition(Reader.Enum<TPosition>(Value, {{"poDesigned", poDesigned},
                                                   {"poDefault", poDefault},
                                                   {"poDefaultPosOnly", poDefaultPosOnly},
                                                   {"poDefaultSizeOnly", poDefaultSizeOnly},
                                                   {"poScreenCenter", poScreenCenter},
                                                   {"poDesktopCenter", poDesktopCenter}}));
    else if (Name == "ClientWidth")
        SetClientWidth(Reader.Integer(Value));
    else if (Name == "ClientHeight")
        SetClientHeight(Reader.Integer(Value));
    else if (Name == "OnCreate")
        OnCreate = Reader.NotifyHandler(Value);
    else if (Name == "OnCloseQuery")
        OnCloseQuery = Reader.CloseQueryHandler(Value);
    // The design-time density and text height, and the order of the create event: kept as the layout
    // gives them, with nothing to do at run time (the create event always comes after the controls).
    else if (Name == "PixelsPerInch" || Name == "TextHeight")
        Reader.Integer(Value);
    else if (Name == "OldCreateOrder") {
        // True is rejected through Reader.Fail, which throws ELayoutError; False is accepted with
        // no effect.
        if (Reader.Boolean(Value)) Reader.Fail("only the create event after the controls is supported");
    } else
        return TWinControl::ReadProperty(Name, Value, Reader);
    return true;
}

void TForm::ReadLayout(const std::string& Text, const std::string& ClassName) {
    // The class check uses the parsed root's line, so the error points at the layout's opening
    // 'object'.
    const TLayoutObject layout = ParseLayout(Text);
    if (layout.ClassName != ClassName)
        throw ELayoutError("layout, line " + std::to_string(layout.Line) + ": the layout is of " +
                           layout.ClassName + ", not of " + ClassName);
    TLayoutReader reader(*this, this);
    // The form takes the root object's name before its properties and children are read.
    SetName(layout.Name);
    ReadObject(layout, reader);
}

// The previous application pointer is saved in FPrevious before this object replaces it in
// Application.
TApplication::TApplication() : TComponent(nullptr), FPrevious(Application) {
    Application = this;
}

TForm* TApplication::ActiveForm() const {
    // FActiveForm is tried before FMainForm; a form counts only while Showing.
    for (TForm* form : {FActiveForm, FMainForm})
        if (form != nullptr && form->Showing()) return form;
    return nullptr;
}

void TApplication::FocusActiveForm() {
    // A form that cannot take the focus (for example one disabled under a box) is left alone.
    if (TForm* form = ActiveForm(); form != nullptr && form->CanFocus()) form->FocusActiveControl();
}

void TApplication::ProcessMessages() {
    ProcessPendingMessages();
}

void TApplication::ShowLayoutError(const std::string& Text) {
    // FFailed and FTerminated are set before the box is shown, so Run returns at once with the
    // failure status.
    FFailed = true;
    FTerminated = true;
    ShowMessageBox(Text, mtError);
}
