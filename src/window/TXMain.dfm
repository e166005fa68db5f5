object MainNoltForm: TMainNoltForm
  Left = 533
  Top = 114
  BorderStyle = bsDialog
  Caption = ' Test'
  ClientHeight = 222
  ClientWidth = 198
  Color = clBlack
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  Position = poScreenCenter
  OnCloseQuery = FormCloseQuery
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object ImgScale: TImage
    Left = 12
    Top = 116
    Width = 164
    Height = 12
    AutoSize = True
    Picture.Data = {
      07544269746D61705E010000424D5E010000000000003E00000028000000A400
      00000C0000000100010000000000200100000000000000000000020000000200
      00000000000000AE00001E200000BC000000006000000180000020000C1DE000
      000010F00000A000000000900000024000002000122490000000CCA0000C9800
      000006900000184000032000122490000000026000008400000000E000000080
      00002000121CE000000012600001A40000000080000002400000600012049000
      00000C20000098000000006000000180000020000C0DE0000000000000000000
      0000000000000000000000000000000000000000000000000000000000000000
      0000000000000000000001000000200000000040000001000000200008000000
      0000010000002000000000400000010000002000080000000000010000002000
      0000004000000100000020000800000000000100000020000000004000000100
      00002000080000000000
      }
  end
  object Label2: TLabel
    Left = 128
    Top = 80
    Width = 39
    Height = 13
    Caption = 'Goertzel'
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clSilver
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentFont = False
  end
  object Label1: TLabel
    Left = 24
    Top = 80
    Width = 33
    Height = 13
    Caption = 'SinSos'
    Color = clBlack
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clSilver
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentColor = False
    ParentFont = False
  end
  object LedDisplay: TLedDisplay
    Left = 11
    Top = 107
    Width = 150
    Height = 8
    Orientation = loHorizontal
    Ctl3D = False
    Spacing = 0
    Max = 32767
    Position = 0
    BlockACount = 35
    BlockBCount = 9
    BlockCCount = 6
    ActiveColor1 = clLime
    ActiveColor2 = clYellow
    ActiveColor3 = clRed
    DeadColor1 = clBtnShadow
    DeadColor2 = clBtnShadow
    DeadColor3 = clBtnShadow
  end
  object Panel1: TPanel
    Left = 0
    Top = 152
    Width = 198
    Height = 70
    Align = alBottom
    BevelOuter = bvNone
    Caption = ''
    TabOrder = 1
    object sbStart: TSpeedButton
      Left = 24
      Top = 40
      Width = 145
      Height = 25
      AllowAllUp = True
      GroupIndex = 1
      Caption = 'Start'
      OnClick = sbStartClick
    end
    object CbWaveInDevice: TComboBox
      Left = 8
      Top = 8
      Width = 185
      Height = 21
      Font.Charset = RUSSIAN_CHARSET
      Font.Color = clWindowText
      Font.Height = -11
      Font.Name = 'MS Sans Serif'
      Font.Style = []
      ItemHeight = 13
      ParentFont = False
      TabOrder = 0
      OnChange = CbWaveInDeviceChange
    end
  end
  object VaskLed9: TVaskLed
    Left = 120
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed8: TVaskLed
    Left = 72
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed7: TVaskLed
    Left = 64
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed6: TVaskLed
    Left = 56
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed5: TVaskLed
    Left = 48
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed4: TVaskLed
    Left = 40
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed3: TVaskLed
    Left = 32
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed2: TVaskLed
    Left = 24
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed16: TVaskLed
    Left = 176
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed15: TVaskLed
    Left = 168
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed14: TVaskLed
    Left = 160
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed13: TVaskLed
    Left = 152
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed12: TVaskLed
    Left = 144
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed11: TVaskLed
    Left = 136
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed10: TVaskLed
    Left = 128
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
  object VaskLed1: TVaskLed
    Left = 16
    Top = 23
    Width = 3
    Height = 50
    Max = 20000
    Position = 0
    BlockACount = 25
    ActiveColor = clLime
    DeadColor = cl3DDkShadow
    UseBorder = False
  end
end
