// The program as it ships, built with a form resource that has a second button
// (two_buttons.rc).
#include "primi.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    TForm1 window;
    if (!window.create(instance))
        return 1;
    Form1 = &window;
    ShowWindow(window.handle(), show);
    return runMessageLoop(window.handle());
}
