#pragma once

class QWidget;

// What the main window needs on a Wayland platform, and nothing elsewhere: a close
// that ends the program where the toolkit's teardown is not safe, and a window
// that keeps its one size against the sizes a compositor configures.
class WaylandWindow {
public:
    // Before the window is shown.
    explicit WaylandWindow(QWidget *window);
    // Once the window is shown: the compositor has been told its one size.
    void shown();
    // After the event loop: returns the exit code, or ends the program with it
    // where the toolkit must not be taken down.
    int end(int exitCode);

private:
    QWidget *window;
    bool wayland;
    bool endsOnClose;
};
