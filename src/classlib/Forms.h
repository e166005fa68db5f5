// Forms and the application object: top-level windows built from a stored layout, and the one
// TApplication that creates them, runs the message loop and processes pending messages.
#pragma once

#include "Controls.h"
#include "Layout.h"

#include <functional>
#include <string>
#include <vector>

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter
};

// A top-level window whose controls come from its stored layout: the form is the layout's root, and
// publishes its component references and handlers to the reader (see TLayoutRoot).
class TForm : public TWinControl, public TLayoutRoot {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // The title bar text.
    const std::string& Caption() const { return TControl::Caption(); }
    void SetCaption(const std::string& Value) { TControl::SetCaption(Value); }

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }

    // The client area; the window's outer size follows from it and the frame.
    int32_t ClientWidth() const override { return FClientWidth; }
    int32_t ClientHeight() const override { return FClientHeight; }
    void SetClientWidth(int32_t Value);
    void SetClientHeight(int32_t Value);

    // Raised once the form and every control of its layout are built.
    TNotifyEvent OnCreate;
    // Asked whenever the user closes the form; the form closes only when CanClose stays true.
    TCloseQueryEvent OnCloseQuery;

    // Asks OnCloseQuery and, when it allows, closes: the form leaves the screen and, for the main
    // form, the application's message loop ends. The form is never freed here: its owner frees it.
    void Close();
    // The close query alone: true when the form may close.
    bool CloseQuery();
    bool Closed() const { return FClosed; }

    // Shows the form, centred on the screen when its position says so.
    void ShowForm();

    // The control that has the focus, or had it last while the form was inactive; null for none.
    TWinControl* ActiveControl() const;
    // The form's tab stops in tab order: each parent's children by TabOrder (the unnumbered after, in
    // creation order), a container's own tab stops in its place.
    std::vector<TWinControl*> TabStops() const;
    // Moves the focus to the tab stop after Current (before it, when not Forward), wrapping round.
    void SelectNext(TWinControl* Current, bool Forward);
    // Gives the focus back to the active control, or to the first tab stop that can take it; as the
    // form is shown, activated again, or a box over it goes.
    void FocusActiveControl();

    // Runs OnCreate; the application calls it once the constructor, and so the layout, is done.
    virtual void AfterConstruction();

    void WndProc(TMessage& Message) override;
    bool ReadProperty(const std::string& Name, const TLayoutValue& Value, TLayoutReader& Reader) override;

protected:
    // Builds the form from its layout text, whose outer object must be of ClassName; ELayoutError when
    // the text does not fit the form.
    void ReadLayout(const std::string& Text, const std::string& ClassName);

    void CreateParams(TCreateParams& Params) override;
    void CaptionChanged() override;

private:
    friend class TWinControl; // SetFocus makes the control its form's active one
    void UpdateWindowSize();
    void CloseNow();

    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    int32_t FClientWidth = 0;
    int32_t FClientHeight = 0;
    bool FClosed = false;
    TWinControl* FActiveControl = nullptr; // checked to be still one of the form's before use
};

struct TApplicationWindow;

class TApplication : public TComponent {
public:
    // The newest application object becomes Application; the one before comes back when it goes.
    TApplication();
    ~TApplication() override;

    void Initialize() {}

    // The program's name outside its windows (the task bar); kept by a hidden window of its own,
    // apart from the main form's caption.
    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& Value);
    // The application window: it carries the title and owns the forms (win32: shown with no size, it is
    // the program's task-bar button); on the memory backend a window that only takes messages.
    TWindowHandle Handle();

    // Creates a form of class T owned by the application and stores it in Reference before its
    // OnCreate runs. The first form created becomes the main form. A layout that does not fit, or a
    // window the system refuses, is shown in an error box, and Run then returns at once.
    template <typename T> void CreateForm(T*& Reference) {
        T* form = nullptr;
        try {
            form = new T(this);
        } catch (const ELayoutError& e) {
            ShowLayoutError(e.what());
            return;
        } catch (const EWindowError& e) {
            // A window the system refuses while the form is made: the same box, and Run returns 1.
            ShowLayoutError(e.what());
            return;
        }
        Reference = form;
        if (FMainForm == nullptr) FMainForm = form;
        form->AfterConstruction();
    }

    TForm* MainForm() const { return FMainForm; }
    // The form that was activated last, else the main form, while it is on screen; null otherwise.
    TForm* ActiveForm() const;
    // The application window takes no keys itself: activated (by the task bar, Alt+Tab) or given the
    // focus, it hands the focus on to the active form's active control. Nothing while a box over the form
    // has disabled it: the box keeps the keyboard.
    void FocusActiveForm();

    // Shows the main form and handles messages until it has closed; then returns. The exit status:
    // 0, or 1 when a form could not be created.
    int Run();
    // Handles every message already queued for the thread, and what handlers post meanwhile.
    void ProcessMessages();
    // Ends the message loop (closing the main form does this).
    void Terminate();
    bool Terminated() const { return FTerminated; }

private:
    friend class TForm; // an activated form becomes the active one; a freed one is forgotten
    void ShowLayoutError(const std::string& Text);

    std::string FTitle;
    TForm* FMainForm = nullptr;
    TForm* FActiveForm = nullptr;
    bool FTerminated = false;
    bool FFailed = false;
    TApplication* FPrevious;
    TApplicationWindow* FWindow = nullptr;
};

// The program's one application object.
extern TApplication* Application;

// The form a control sits in (the control itself for a form), or null.
TForm* ParentForm(TControl* Control);

// The application's top-level windows (its forms), less Except: the windows a modal box disables.
std::vector<TWinControl*> ApplicationWindows(TWindowHandle Except);
