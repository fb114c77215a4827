#pragma once

// Makes the form's font family, "MS Sans Serif", available before any widget uses
// it: the bitmap work-alike embedded in the program where the screen is at
// 96 dpi, a scalable sans everywhere else.
void installFormFonts();
