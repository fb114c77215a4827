// Loads the accessibility library by its bare name, the way that finds a planted
// copy beside the program: the check that the test's planted library and its
// Wine settings would catch a program that loads it so.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return LoadLibraryW(L"oleacc.dll") ? 0 : 1;
}
