// Standard controls: the label and the drop-down combo box.
#pragma once

#include "Controls.h"

#include <string>
#include <vector>

// A caption in its own font on its own background colour (or its parent's).
class TLabel : public TCustomControl {
public:
    explicit TLabel(TComponent* AOwner);
    static const char* ClassName() { return "TLabel"; }

protected:
    void Paint() override;
    void CaptionChanged() override { Invalidate(); }
    void FontChanged() override { Invalidate(); }
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList };

// A drop-down list with an editable text field (csDropDown). On win32 it is the system's COMBOBOX;
// on the memory backend a model driven by the same mouse and keyboard messages.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* AOwner);
    static const char* ClassName() { return "TComboBox"; }
    ~TComboBox() override;

    TStrings* Items() { return &FItems; }

    // The selected item, -1 when none. Setting it from code raises no OnChange; the field then shows
    // the item's text (nothing for -1).
    int ItemIndex();
    void SetItemIndex(int Value);
    // The text in the field.
    std::string Text();

    TComboBoxStyle Style() const { return FStyle; }
    int32_t ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int32_t Value) { FItemHeight = Value; }
    bool DroppedDown() const { return FDroppedDown; }

    // Raised when the user picks an item and when the user edits the text, never for changes the
    // code makes.
    TNotifyEvent OnChange;

    void WndProc(TMessage& Message) override;
    bool ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    virtual void Change();

private:
    class TComboItems : public TStrings {
    public:
        explicit TComboItems(TComboBox* Combo) : FCombo(Combo) {}
        int Add(const std::string& S) override;
        void Clear() override;
        int Count() const override { return int(FCombo->FStrings.size()); }
        std::string Strings(int Index) const override { return FCombo->FStrings.at(size_t(Index)); }

    private:
        TComboBox* FCombo;
    };

    // The backend's half: mirrors the model into the window, or runs the model's input.
    void BackendAdd(const std::string& S);
    void BackendClear();

    TComboItems FItems{this};
    std::vector<std::string> FStrings;
    int FItemIndex = -1;
    std::string FText;
    TComboBoxStyle FStyle = csDropDown;
    int32_t FItemHeight = 13;
    bool FDroppedDown = false;
};
