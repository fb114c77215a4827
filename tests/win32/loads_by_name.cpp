// Loads each library that the test plants by its bare name, the way that finds
// a planted copy beside the program: the check that the test's planted
// libraries and its Wine settings would catch a program that loads them so.
#include "planted.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    int failed = 0;
    for (const wchar_t *library : plantedLibraries)
        failed += LoadLibraryW(library) ? 0 : 1;
    return failed;
}
