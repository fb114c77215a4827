#pragma once

#include <QtGlobal>

// Installs a message handler under which a toolkit that cannot open a display
// ends the program with a plain message saying why, instead of a core dump.
// Returns the handler it replaces, to be put back once the application object
// has its display.
QtMessageHandler failPlainlyWithoutADisplay();
