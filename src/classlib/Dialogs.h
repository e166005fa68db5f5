// The modal message box.
#pragma once

#include <string>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbOK };

// Shows Text in a modal box with one OK button, the kind's icon and the kind's title ("Warning" for
// mtWarning), owned by the main form, and returns once the user has dismissed it. While it is up,
// posted messages still reach their windows and the program's other windows take no input.
void ShowMessageBox(const std::string& Text, TMsgDlgType Kind);

// The title the class library gives a box of that kind.
const char* MessageBoxCaption(TMsgDlgType Kind);
