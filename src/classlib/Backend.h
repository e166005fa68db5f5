// The backend contract: what a backend of the class library defines, once each. The build links one
// backend: win32/ (real windows and GDI) or memory/ (an in-memory model of the window system that the
// native tests run on). The shared code calls these and nothing else of a backend, and a backend
// reaches a control only through the seam named at the end.
//
// Windows (TWinControl, Controls.h)
//   CreateHandle          makes the control's window from its TCreateParams (the backend's defaults first,
//                         then CreateParams); EWindowError when the window system refuses it
//   DestroyHandle         destroys the children's windows, then the control's own, and frees its state
//   DefaultHandler        the class's own procedure (a subclassed system control) or the default handling
//   WndProc               the paint request (erase in BackgroundColor, then PaintWindow), mouse messages
//                         through TControl's, and what the window system's own procedure must see
//   BoundsChanged         aligns the children and moves or resizes the window
//   FontChanged           hands the font to a system control; repaints
//   EnabledChanged        the window system's half of SetEnabled (win32: EnableWindow); the shared
//                         half releases a capture inside the disabled control through the calls below
//   Invalidate, Update    marks the window for a paint with erase; handles a pending paint at once
//   Show, Hide            puts a top-level window on the screen and takes it off
//   FocusWindow, Focused  moves the keyboard focus to the window; tells whether it, or a window inside
//                         it, has the focus
// Focus and capture (Controls.h)
//   FocusedControl        the control whose window has the keyboard focus
//   MouseCaptureControl   the control whose window has the mouse captured
//   SetMouseCapture       captures the mouse for a control's window (null: releases it)
//   ReleaseMouseCapture   releases the capture; the window that had it is told (WM_CAPTURECHANGED)
// Painting (TCanvas, Graphics.h)
//   BeginDrawing          readies the surface for one operation (the memory backend records it); false
//                         when the control is not on screen
//   FillSolid, BrushChanged, TextOutAt, TextExtent, Draw
//                         the operations on pixels, in the canvas's brush and font
//   ReleaseContext, ReleaseImmediateContexts
//                         gives back the device contexts held for drawing outside a paint request
//   SysColorRGB           the system colour table
// Forms and the application (Forms.h)
//   TForm::CreateParams, UpdateWindowSize, CaptionChanged, ShowForm
//                         the frame's styles and size, the title bar, showing (centred) and activating
//   TApplication: ~TApplication, SetTitle, Handle, Run, Terminate
//                         the application window, which hands the focus on to FocusActiveForm when it is
//                         activated or focused, and the message loop
// Message queue (Messages.h)
//   PostMessageTo, IsLiveWindow, ProcessPendingMessages, TMessageWindow
//                         the thread's queue: posting order, live handles, message-only windows
// Message box (Dialogs.h)
//   ShowMessageBox        the modal box: the program's other windows disabled while it is up, posted
//                         messages still handled, the focus back where it was once it goes
// Combo box (TComboBox, StdCtrls.h)
//   CreateParams, CreateWnd, BackendAdd, BackendClear, ItemIndex, SetItemIndex, Text, WndProc
//                         the system's COMBOBOX (win32) or the model of it (memory), kept in step with the
//                         control's item list and text
#pragma once

#include "Controls.h"
#include "CreateParams.h"

// The seam a backend reaches a control through, and nothing more:
//   TWinControl::BackendState     the TWindowBackend it keeps for the window; each backend defines the
//                                 struct for itself, makes it in CreateHandle and frees it
//   TWinControl::WindowCreated    the window's handle, as the window system names it while creating it
//   TWinControl::WindowDestroyed  the window has gone (by the program's doing or the system's)
//   TWinControl::DeliverMessage   a message for the window procedure, telling whether the control lived
//   TCanvas::PaintContext, HeldContext, SetHeldContext
//                                 the device contexts of a paint request and of drawing outside one
//   TMessageWindow::Deliver       a message that reached a message-only window, for its handler
struct TWindowBackend;
