// The class library's test form, on either backend: a small form built from a layout, as the program's
// window is. A label with its own colour and font, a picture, and a bottom panel holding a toggling speed
// button and a combo box; the tests drive it with TestInput.h's input (and, where they test the backend
// itself, with that backend's own input).
//
// The places and sizes are those the win32 tests read back from the screen.
#pragma once

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A 3 x 2 picture: red, green, blue over white, black, (10, 20, 30).
inline const char* const TestFormLayout = R"(object TestForm: TTestForm
  Left = 10
  Top = 20
  BorderStyle = bsDialog
  Caption = ' The '#39'test'#39' bench'
  ClientHeight = 200
  ClientWidth = 320
  Color = clBlack
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnCreate = FormCreate
  OnCloseQuery = FormCloseQuery
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 8
    Top = 8
    Width = 60
    Height = 16
    Caption = 'Goertzel'
    Color = clYellow
    Font.Charset = RUSSIAN_CHARSET
    Font.Color = clMaroon
    Font.Height = -13
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentFont = False
  end
  object Image1: TImage
    Left = 100
    Top = 8
    Width = 50
    Height = 50
    AutoSize = True
    Picture.Data = {
      07544269746D61704E000000424D4E0000000000000036000000280000000300
      0000020000000100180000000000180000000000000000000000000000000000
      0000FFFFFF0000001E140A0000000000FF00FF00FF0000000000}
  end
  object Panel1: TPanel
    Left = 0
    Top = 150
    Width = 100
    Height = 41
    Align = alBottom
    BevelOuter = bvNone
    object SpeedButton1: TSpeedButton
      Left = 8
      Top = 8
      Width = 75
      Height = 25
      AllowAllUp = True
      GroupIndex = 1
      Caption = 'Start'
      OnClick = SpeedButton1Click
    end
    object ComboBox1: TComboBox
      Left = 100
      Top = 10
      Width = 145
      Height = 21
      ItemHeight = 13
      TabOrder = 0
      OnChange = ComboBox1Change
    end
  end
end
)";

class TTestForm : public TForm {
public:
    TLabel* Label1 = nullptr;
    TImage* Image1 = nullptr;
    TPanel* Panel1 = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TComboBox* ComboBox1 = nullptr;

    // What the handlers saw, in order ("click, down yes", "change 2 'gamma'", "close query", ...).
    std::vector<std::string> Log;
    // What the close query answers, unless CloseQuery says otherwise.
    bool AllowClose = true;
    // Run after the handler's entry in the log; the test sets them.
    std::function<void(bool& CanClose)> CloseQuery;
    std::function<void()> ButtonClick;
    std::function<void()> ComboChange;
    // The application's own messages (WM_APP and up) that reached the form, in order.
    std::vector<uint32_t> AppMessages;

    explicit TTestForm(TComponent* AOwner, const std::string& Layout = TestFormLayout) : TForm(AOwner) {
        PublishComponent("Label1", Label1);
        PublishComponent("Image1", Image1);
        PublishComponent("Panel1", Panel1);
        PublishComponent("SpeedButton1", SpeedButton1);
        PublishComponent("ComboBox1", ComboBox1);
        PublishHandler("FormCreate", TNotifyEvent([this](TObject*) {
                           Log.push_back(std::string("create, last control ") +
                                         (ComboBox1 != nullptr ? "built" : "missing"));
                       }));
        PublishHandler("FormCloseQuery", TCloseQueryEvent([this](TObject*, bool& CanClose) {
                           Log.push_back("close query");
                           CanClose = AllowClose;
                           if (CloseQuery) CloseQuery(CanClose);
                       }));
        PublishHandler("SpeedButton1Click", TNotifyEvent([this](TObject* Sender) {
                           Log.push_back(std::string("click, down ") + (SpeedButton1->Down() ? "yes" : "no") +
                                         (Sender == SpeedButton1 ? "" : " from elsewhere"));
                           if (ButtonClick) ButtonClick();
                       }));
        PublishHandler("ComboBox1Change", TNotifyEvent([this](TObject*) {
                           Log.push_back("change " + std::to_string(ComboBox1->ItemIndex()) + " '" +
                                         ComboBox1->Text() + "'");
                           if (ComboChange) ComboChange();
                       }));
        ReadLayout(Layout, "TTestForm");
    }

    void WndProc(TMessage& Message) override {
        if (Message.Msg >= 0x8000 && Message.Msg < 0xC000) AppMessages.push_back(Message.Msg);
        TForm::WndProc(Message);
    }
};
