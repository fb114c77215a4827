#pragma once

class QWidget;

// Keeps the toolkit's painting from depending on threads that it would have to
// start when memory may have run out. Call it before the application object is
// made: the toolkit reads its choice once, as it first paints.
void paintOnOneThread();

// Builds, while memory is still there, the message box that reports a failure,
// owned by the main window and with its icon already looked up, and, where the
// toolkit paints with its global thread pool, starts that pool's threads for
// good, as soon as the window has first been painted: showing the box and
// painting then need little memory and no new thread, so a failure to get memory
// can be reported too.
void prepareExceptionHandling(QWidget *mainWindow);

// Keeps back a little memory, unless it is kept already, for the next failure
// to give back. The program calls it before each press: after a failure it is
// taken again only once the user asks for more.
void keepMemoryInReserve();

// The program's default handling of a failure that ends an event handler: gives
// back the memory kept in reserve, shows the failure's message in the main
// window's message box, then lets the program go on. Call it from inside a
// catch block, before the failure would reach the toolkit's own frames.
void handleException(QWidget *mainWindow);
