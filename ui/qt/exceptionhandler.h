#pragma once

class QWidget;

// Prepares, while memory is still there, what reporting a failure needs: the
// message box owned by the main window, with its icon, and a reserve of address
// space that is given up just before the box is shown, so that a failure to get
// memory can be reported too.
void prepareExceptionHandling(QWidget *mainWindow);

// The program's default handling of a failure that ends an event handler: shows
// the failure's message in the main window's message box, then lets the program
// go on. Call it from inside a catch block, before the failure would reach the
// toolkit's own frames.
void handleException(QWidget *mainWindow);
