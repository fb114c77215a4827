#pragma once

class QWidget;

// The program's default handling of a failure that ends an event handler: shows
// the failure's message in a message box owned by the main window, then lets the
// program go on. Call it from inside a catch block, before the failure would reach
// the toolkit's own frames.
void handleException(QWidget *mainWindow);
