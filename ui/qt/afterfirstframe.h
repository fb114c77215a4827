#pragma once

#include <functional>

class QWidget;

// Runs work once the window has first been painted and that frame is out, for
// what the window needs soon but not for its first frame.
void afterFirstFrame(QWidget *window, std::function<void()> work);
