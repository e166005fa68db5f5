#include "Controls.h"

#include "CreateParams.h"
#include "Layout.h"
#include "WindowMessages.h"

#include <algorithm>

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    TDestroyGuard::MarkAll(FDestroyGuards);
    TControl::SetParent(nullptr);
}

namespace {
TShiftState ShiftOf(uintptr_t Keys) {
    TShiftState s = 0;
    if (Keys & Msg::KeyShift) s |= ssShift;
    if (Keys & Msg::KeyControl) s |= ssCtrl;
    if (Keys & Msg::KeyLeft) s |= ssLeft;
    if (Keys & Msg::KeyRight) s |= ssRight;
    if (Keys & Msg::KeyMiddle) s |= ssMiddle;
    return s;
}
} // namespace

bool TControl::MouseMessage(TWinControl* Window, const TMessage& Message) {
    if (Message.Msg == Msg::CaptureChanged) {
        // The window system took the mouse away (a box came up, another window captured it): the
        // press that was under way can no longer end in a click.
        if (FLeftPressed) {
            FLeftPressed = false;
            MouseCaptureLost();
        }
        return false;
    }
    if (Message.Msg < Msg::MouseMove || Message.Msg > Msg::MButtonDblClk) return false;
    // Client coordinates as signed 16-bit words: left of or above the control they are negative.
    const int x = static_cast<int16_t>(Message.LParam & 0xFFFF);
    const int y = static_cast<int16_t>((Message.LParam >> 16) & 0xFFFF);
    TShiftState shift = ShiftOf(Message.WParam);
    if (Message.Msg == Msg::MouseMove) {
        MouseMove(shift, x, y);
        return true;
    }
    const uint32_t step = (Message.Msg - Msg::LButtonDown) % 3; // 0 press, 1 release, 2 double click
    const TMouseButton button = Message.Msg <= Msg::LButtonDblClk   ? mbLeft
                                : Message.Msg <= Msg::RButtonDblClk ? mbRight
                                                                    : mbMiddle;
    TDestroyGuard guard(FDestroyGuards);
    if (step == 1) {
        // Only a release that ends a press on this control, over the control, is a click.
        const bool click = button == mbLeft && FLeftPressed && x >= 0 && y >= 0 && x < FWidth && y < FHeight;
        if (button == mbLeft) {
            FLeftPressed = false;
            // Before the handlers run: one of them may bring up a box, which must find the mouse free.
            if (MouseCaptureControl() == Window) ReleaseMouseCapture();
            if (guard.Destroyed()) return true;
        }
        if (click && ClicksOnRelease()) {
            Click();
            if (guard.Destroyed()) return true;
        }
        MouseUp(button, shift, x, y);
        return true;
    }
    if (button == mbLeft) {
        FLeftPressed = true;
        // Every mouse message goes to the pressed control until the release, wherever the pointer is.
        SetMouseCapture(Window);
        if (guard.Destroyed()) return true;
    }
    if (step == 2) {
        shift |= ssDouble;
        if (button == mbLeft) {
            DblClick();
            if (guard.Destroyed()) return true;
        }
    }
    MouseDown(button, shift, x, y);
    return true;
}

namespace {
// Runs a copy of the handler: a handler may free the control, and with it the event it was called from.
template <typename TEvent, typename... TArgs> void Raise(const TEvent& Event, TArgs... Args) {
    if (!Event) return;
    const TEvent handler = Event;
    handler(Args...);
}
} // namespace

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    Raise(OnMouseDown, this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    Raise(OnMouseMove, this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    Raise(OnMouseUp, this, Button, Shift, X, Y);
}

void TControl::Click() {
    Raise(OnClick, static_cast<TObject*>(this));
}

void TControl::DblClick() {
    Raise(OnDblClick, static_cast<TObject*>(this));
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    BoundsChanged();
    if (FAlign != alNone && FParent != nullptr) FParent->AlignControls();
}

void TControl::SetParent(TWinControl* AParent) {
    if (AParent == FParent) return;
    if (FParent != nullptr) {
        auto& list = FParent->FControls;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    FParent = AParent;
    if (FParent != nullptr) {
        FParent->FControls.push_back(this);
        if (FAlign != alNone) FParent->AlignControls();
    }
}

void TControl::SetAlign(TAlign Value) {
    if (Value == FAlign) return;
    FAlign = Value;
    if (FParent != nullptr) FParent->AlignControls();
}

void TControl::SetColor(TColor Value) {
    if (Value == FColor) return;
    FColor = Value;
    FParentColor = false;
    ColorChanged();
}

void TControl::SetParentColor(bool Value) {
    if (Value == FParentColor) return;
    FParentColor = Value;
    ColorChanged();
}

TColor TControl::BackgroundColor() const {
    // Followed up the chain: a control on a panel that takes the form's colour takes it too.
    return FParentColor && FParent != nullptr ? FParent->BackgroundColor() : FColor;
}

const TFont& TControl::Font() const {
    return FParentFont && FParent != nullptr ? FParent->Font() : FFont;
}

void TControl::SetFont(const TFont& Value) {
    if (!FParentFont && Value == FFont) return;
    FFont = Value;
    FParentFont = false;
    ParentFontChanged();
}

void TControl::SetParentFont(bool Value) {
    if (Value == FParentFont) return;
    // A control that leaves its parent's font keeps the one it showed.
    if (!Value) FFont = Font();
    FParentFont = Value;
    ParentFontChanged();
}

void TControl::ParentFontChanged() {
    FontChanged();
    if (auto* win = dynamic_cast<TWinControl*>(this))
        for (TControl* child : win->FControls)
            if (child->FParentFont) child->ParentFontChanged();
}

void TControl::SetCaption(const std::string& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    CaptionChanged();
}

bool TControl::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
    if (Name == "Left")
        SetLeft(Reader.Integer(Value));
    else if (Name == "Top")
        SetTop(Reader.Integer(Value));
    else if (Name == "Width")
        SetWidth(Reader.Integer(Value));
    else if (Name == "Height")
        SetHeight(Reader.Integer(Value));
    else if (Name == "Color")
        SetColor(Reader.Color(Value));
    else if (Name == "ParentColor")
        SetParentColor(Reader.Boolean(Value));
    else if (Name == "ParentFont")
        SetParentFont(Reader.Boolean(Value));
    else if (Name == "Caption")
        SetCaption(Reader.String(Value));
    else if (Name == "Align")
        SetAlign(Reader.Enum<TAlign>(Value, {{"alNone", alNone},
                                             {"alTop", alTop},
                                             {"alBottom", alBottom},
                                             {"alLeft", alLeft},
                                             {"alRight", alRight},
                                             {"alClient", alClient}}));
    else if (Name == "OnClick")
        OnClick = Reader.NotifyHandler(Value);
    else if (Name == "OnDblClick")
        OnDblClick = Reader.NotifyHandler(Value);
    else if (Name.compare(0, 5, "Font.") == 0) {
        TFont font = Font();
        const std::string part = Name.substr(5);
        if (part == "Name")
            font.Name = Reader.String(Value);
        else if (part == "Height")
            font.Height = Reader.Integer(Value);
        else if (part == "Color")
            font.Color = Reader.Color(Value);
        else if (part == "Charset")
            font.Charset = Reader.Charset(Value);
        else if (part == "Style")
            font.Style = Reader.FontStyles(Value);
        else
            return false;
        SetFont(font);
    } else
        return false;
    return true;
}

void TControl::ReadObject(const TLayoutObject& Object, TLayoutReader& Reader) {
    Reader.SetPlace(&Object);
    for (const TLayoutProperty& p : Object.Properties) {
        Reader.SetPlace(&Object, &p);
        if (!ReadProperty(p.Name, p.Value, Reader)) Reader.Fail("unknown property");
    }
    Reader.SetPlace(&Object);
    for (const TLayoutObject& child : Object.Children) {
        Reader.SetPlace(&child);
        TControl* c = Reader.CreateComponent(child);
        c->SetName(child.Name);
        Reader.SetComponentReference(child.Name, c);
        auto* parent = dynamic_cast<TWinControl*>(this);
        if (parent == nullptr) Reader.Fail("a control inside a control that cannot hold one");
        c->SetParent(parent);
        c->ReadObject(child, Reader);
        Reader.SetPlace(&Object);
    }
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Children are their owners' to free; here they only lose their parent (and their windows).
    while (!FControls.empty())
        FControls.back()->SetParent(nullptr);
    DestroyHandle();
}

void TWinControl::SetParent(TWinControl* AParent) {
    if (AParent == Parent()) return;
    // The window is made again, under the new parent, when it is next needed.
    DestroyHandle();
    FWindowGone = false;
    TControl::SetParent(AParent);
    if (AParent != nullptr && Showing()) Invalidate();
}

void TWinControl::CreateParams(TCreateParams& Params) {
    Params.X = Left();
    Params.Y = Top();
    Params.Width = Width();
    Params.Height = Height();
    Params.Caption = Caption();
    Params.TopLevel = Parent() == nullptr;
    if (Parent() != nullptr) Params.Parent = Parent()->Handle();
}

void TWinControl::WindowDestroyed(bool BySystem) {
    FHandle = nullptr;
    FBackend = nullptr;
    if (BySystem) FWindowGone = true;
}

bool TWinControl::DeliverMessage(TMessage& Message) {
    TDestroyGuard guard(FDestroyGuards);
    WndProc(Message);
    return !guard.Destroyed();
}

void TWinControl::SetEnabled(bool Value) {
    if (Value == FEnabled) return;
    FEnabled = Value;
    EnabledChanged();
    // A window that is disabled gives up the mouse, it and the windows inside it.
    if (!Value)
        for (TWinControl* w = MouseCaptureControl(); w != nullptr; w = w->Parent())
            if (w == this) {
                ReleaseMouseCapture();
                break;
            }
}

bool TWinControl::CanFocus() const {
    if (!Showing()) return false;
    for (const TWinControl* w = this; w != nullptr; w = w->Parent())
        if (!w->Enabled()) return false;
    return true;
}

bool TWinControl::ParentShowing() const {
    return Parent()->Showing();
}

TWindowHandle TWinControl::Handle() {
    if (FWindowGone) return nullptr;
    // The parent's window comes first, and brings ours with it as one of its children.
    if (FHandle == nullptr && Parent() != nullptr) Parent()->Handle();
    if (FHandle == nullptr && !FWindowGone) {
        CreateHandle();
        if (FHandle == nullptr) return nullptr;
        CreateWnd();
        // A window brings the windows of its windowed children with it.
        for (TControl* child : FControls)
            if (auto* win = dynamic_cast<TWinControl*>(child)) win->Handle();
    }
    return FHandle;
}

void TWinControl::Repaint() {
    if (!Showing()) return;
    Invalidate();
    Update();
}

void TWinControl::ColorChanged() {
    // Children that take this colour as their background must be erased again too, and theirs.
    Invalidate();
    for (TControl* child : FControls)
        if (auto* win = dynamic_cast<TWinControl*>(child); win != nullptr && win->ParentColor())
            win->ColorChanged();
}

void TWinControl::AlignControls() {
    // The edges are taken in a fixed order, each from what the ones before left free.
    TRect free = Rect(0, 0, ClientWidth(), ClientHeight());
    for (TAlign edge : {alTop, alBottom, alLeft, alRight, alClient})
        for (TControl* c : FControls) {
            if (c->Align() != edge) continue;
            TRect r;
            switch (edge) {
            case alTop:
                r = Rect(free.Left, free.Top, free.Right, free.Top + c->Height());
                free.Top = r.Bottom;
                break;
            case alBottom:
                r = Rect(free.Left, free.Bottom - c->Height(), free.Right, free.Bottom);
                free.Bottom = r.Top;
                break;
            case alLeft:
                r = Rect(free.Left, free.Top, free.Left + c->Width(), free.Bottom);
                free.Left = r.Right;
                break;
            case alRight:
                r = Rect(free.Right - c->Width(), free.Top, free.Right, free.Bottom);
                free.Right = r.Left;
                break;
            default:
                r = free;
                break;
            }
            // Written straight to the fields and passed on once, so that aligning does not recurse.
            if (c->FLeft == r.Left && c->FTop == r.Top && c->FWidth == r.Right - r.Left &&
                c->FHeight == r.Bottom - r.Top)
                continue;
            c->FLeft = r.Left;
            c->FTop = r.Top;
            c->FWidth = r.Right - r.Left;
            c->FHeight = r.Bottom - r.Top;
            c->BoundsChanged();
        }
}

bool TWinControl::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
    if (Name == "TabOrder")
        SetTabOrder(Reader.Integer(Value));
    else if (Name == "TabStop")
        SetTabStop(Reader.Boolean(Value));
    else if (Name == "Enabled")
        SetEnabled(Reader.Boolean(Value));
    else
        return TControl::ReadProperty(Name, Value, Reader);
    return true;
}

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}

TCustomControl::~TCustomControl() {
    FCanvas.ReleaseContext();
}

void TCustomControl::PaintWindow(void* DrawContext) {
    // Paint requests can nest (a Paint that calls Repaint); each restores the one it interrupted.
    void* outer = FCanvas.FPaintContext;
    FCanvas.FPaintContext = DrawContext;
    FCanvas.Font() = Font();
    Paint();
    FCanvas.FPaintContext = outer;
}
