// The win32 backend's message box: the system's own, owned by the main form.
#include "Dialogs.h"
#include "Forms.h"
#include "Win32Backend.h"

#include <algorithm>
#include <vector>

namespace {
UINT BoxIcon(TMsgDlgType Kind) {
    switch (Kind) {
    case mtWarning:
        return MB_ICONWARNING;
    case mtError:
        return MB_ICONERROR;
    case mtInformation:
        return MB_ICONINFORMATION;
    case mtConfirmation:
        return MB_ICONQUESTION;
    default:
        return 0;
    }
}

} // namespace

void ShowMessageBox(const std::string& Text, TMsgDlgType Kind) {
    HWND owner = nullptr;
    if (Application != nullptr) {
        TForm* main = Application->MainForm();
        owner = main != nullptr && main->HandleAllocated() ? static_cast<HWND>(main->Handle())
                                                           : static_cast<HWND>(Application->Handle());
    }
    // The box disables its owner; the program's other windows take no input meanwhile either. Those
    // already disabled (by a box further down) stay so when it goes.
    std::vector<TWinControl*> disabled;
    for (TWinControl* w : ApplicationWindows(owner))
        if (w->Enabled()) {
            w->SetEnabled(false);
            disabled.push_back(w);
        }
    // The box's own loop may run for long: the drawing contexts held so far go back now.
    TCanvas::ReleaseImmediateContexts();
    MessageBoxA(owner, Text.c_str(), MessageBoxCaption(Kind), MB_OK | BoxIcon(Kind));
    // A handler inside the box's loop may have freed some of them: only those still there come back.
    for (TWinControl* w : ApplicationWindows(owner))
        if (std::find(disabled.begin(), disabled.end(), w) != disabled.end()) w->SetEnabled(true);
}
