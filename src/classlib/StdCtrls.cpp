#include "StdCtrls.h"

#include "Layout.h"

TLabel::TLabel(TComponent* AOwner) : TCustomControl(AOwner) {
    SetBounds(0, 0, 65, 17);
}

void TLabel::Paint() {
    // The background is the erase's (the label's colour, or its parent's); the text goes on top.
    Canvas()->Font() = Font();
    Canvas()->TextOutAt(0, 0, Caption());
}

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
    SetBounds(0, 0, 145, 21);
    SetColor(clWindow);
    SetTabStop(true);
}

TComboBox::~TComboBox() = default;

int TComboBox::TComboItems::Add(const std::string& S) {
    FCombo->FStrings.push_back(S);
    FCombo->BackendAdd(S);
    return int(FCombo->FStrings.size()) - 1;
}

void TComboBox::TComboItems::Clear() {
    FCombo->FStrings.clear();
    FCombo->FItemIndex = -1;
    FCombo->FText.clear();
    FCombo->BackendClear();
}

void TComboBox::Change() {
    // A copy: the handler may free the combo box.
    if (!OnChange) return;
    const TNotifyEvent handler = OnChange;
    handler(this);
}

bool TComboBox::ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) {
    if (Name == "ItemHeight")
        SetItemHeight(Reader.Integer(Value));
    else if (Name == "OnChange")
        OnChange = Reader.NotifyHandler(Value);
    else if (Name == "Style") {
        // Only the drop-down with an editable field is built.
        if (Reader.Enum<TComboBoxStyle>(Value, {{"csDropDown", csDropDown}}) != csDropDown)
            Reader.Fail("unsupported style");
    } else if (Name == "Sorted") {
        if (Reader.Boolean(Value)) Reader.Fail("sorted lists are not supported");
    } else
        return TWinControl::ReadProperty(Name, Value, Reader);
    return true;
}
