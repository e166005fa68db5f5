// The memory backend's forms and application.
#include "Forms.h"
#include "Backend.h"
#include "MemoryQueue.h"
#include "MemoryWindows.h"
#include "WindowMessages.h"

void TForm::CreateParams(TCreateParams& Params) {
    // No frame, class or owner of its own on the memory backend.
    TWinControl::CreateParams(Params);
}

void TForm::UpdateWindowSize() {
    // No frame on the memory backend: the window is its client area.
    SetBounds(Left(), Top(), FClientWidth, FClientHeight);
}

void TForm::CaptionChanged() {}

void TForm::ShowForm() {
    FClosed = false;
    if (FPosition == poScreenCenter || FPosition == poDesktopCenter)
        SetBounds((MemoryScreenWidth - Width()) / 2, (MemoryScreenHeight - Height()) / 2, Width(), Height());
    Show();
    FocusActiveControl();
}

// The application window: no pixels and no input of its own; what the window manager does to it
// (ActivateMemoryWindow, FocusMemoryWindow) is handed on as on win32.
struct TApplicationWindow final : TMemoryTarget {
    TWindowHandle Handle = nullptr;
    void HandleMessage(TMessage& Message) override {
        const bool activated = Message.Msg == Msg::Activate && (Message.WParam & 0xFFFF) != 0;
        if ((activated || Message.Msg == Msg::SetFocus) && Application != nullptr)
            Application->FocusActiveForm();
    }
};

TApplication::~TApplication() {
    // The forms go first, while this is still the application they know.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    if (FWindow != nullptr) {
        UnregisterMemoryTarget(FWindow->Handle);
        delete FWindow;
    }
    Application = FPrevious;
}

void TApplication::SetTitle(const std::string& Value) {
    FTitle = Value;
}

TWindowHandle TApplication::Handle() {
    if (FWindow == nullptr) {
        FWindow = new TApplicationWindow;
        FWindow->Handle = RegisterMemoryTarget(FWindow);
    }
    return FWindow->Handle;
}

int TApplication::Run() {
    if (FFailed) return 1;
    if (FMainForm != nullptr && !FTerminated) FMainForm->ShowForm();
    // Tests drive everything from outside: the loop ends when nothing is left to handle.
    if (!FTerminated) ProcessPendingMessages();
    return 0;
}

void TApplication::Terminate() {
    FTerminated = true;
}
