// Start-up: the application object, its title, the bench window, the message loop.
#include "TXMain.h"

#ifdef _WIN32
#include <windows.h>
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
#else
int main() {
#endif
    TApplication application;
    Application->Initialize();
    Application->SetTitle("Test");
    Application->CreateForm(MainNoltForm);
    return Application->Run();
}
