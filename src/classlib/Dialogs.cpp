/*
 * Maps a message box kind to its title; mtCustom, and any unlisted kind, gets an empty one.
 */
#include "Dialogs.h"

const char* MessageBoxCaption(TMsgDlgType Kind) {
    switch (Kind) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    default:
        return "";
    }
}
