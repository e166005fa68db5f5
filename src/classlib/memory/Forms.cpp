// The memory backend's forms and application.
#include "Forms.h"
#include "Backend.h"
#include "MemoryQueue.h"
#include "MemoryWindows.h"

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

TApplication::~TApplication() {
    // The forms go first, while this is still the application they know.
    while (ComponentCount() > 0)
        delete Components(ComponentCount() - 1);
    Application = FPrevious;
}

void TApplication::SetTitle(const std::string& Value) {
    FTitle = Value;
}

TWindowHandle TApplication::Handle() {
    return nullptr;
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
