#include "Forms.h"

#include "Buttons.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "StdCtrls.h"
#include "WindowMessages.h"

TApplication* Application = nullptr;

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

const char* MessageBoxCaption(TMsgDlgType Kind) {
    switch (Kind) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    default:
        return "";
    }
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
    SetParentColor(false);
}

TForm::~TForm() {
    if (Application != nullptr && Application->MainForm() == this) Application->Terminate();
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
    TWinControl::WndProc(Message);
}

bool TForm::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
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
        if (Reader.Boolean(Value)) Reader.Fail("only the create event after the controls is supported");
    } else
        return TWinControl::ReadProperty(Name, Value, Reader);
    return true;
}

TControl* TForm::CreateComponent(const std::string& ClassName) {
    // The class library's own kinds, then those the form registered.
    if (ClassName == "TLabel") return new TLabel(this);
    if (ClassName == "TImage") return new TImage(this);
    if (ClassName == "TPanel") return new TPanel(this);
    if (ClassName == "TSpeedButton") return new TSpeedButton(this);
    if (ClassName == "TComboBox") return new TComboBox(this);
    auto it = FClasses.find(ClassName);
    return it != FClasses.end() ? it->second(this) : nullptr;
}

bool TForm::SetComponentReference(const std::string& Name, TComponent* Component) {
    auto it = FReferences.find(Name);
    return it != FReferences.end() && it->second(Component);
}

const TNotifyEvent* TForm::FindNotifyHandler(const std::string& Name) const {
    auto it = FNotifyHandlers.find(Name);
    return it != FNotifyHandlers.end() ? &it->second : nullptr;
}

const TCloseQueryEvent* TForm::FindCloseQueryHandler(const std::string& Name) const {
    auto it = FCloseQueryHandlers.find(Name);
    return it != FCloseQueryHandlers.end() ? &it->second : nullptr;
}

void TForm::ReadLayout(const std::string& Text, const std::string& ClassName) {
    const TLayoutObject layout = ParseLayout(Text);
    if (layout.ClassName != ClassName)
        throw ELayoutError("layout, line " + std::to_string(layout.Line) + ": the layout is of " +
                           layout.ClassName + ", not of " + ClassName);
    TLayoutReader reader(this);
    SetName(layout.Name);
    reader.Read(layout);
}

TApplication::TApplication() : TComponent(nullptr), FPrevious(Application) {
    Application = this;
}

void TApplication::ProcessMessages() {
    ProcessPendingMessages();
}

void TApplication::ShowLayoutError(const std::string& Text) {
    FFailed = true;
    FTerminated = true;
    ShowMessageBox(Text, mtError);
}
