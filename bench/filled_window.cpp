// The program's window holding a number of lines before it shows, to be pressed
// from outside. Once its first frame is out it prints, in the window's own
// coordinates: "window <X id> list <x> <y> <width> <height> button <x> <y>".
//
// usage: filled_window LINES
#include "exceptionhandler.h"
#include "primi.h"
#include "trova_primi.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Lines : LineList {
    std::vector<std::string> lines;
    void append(std::string_view line) override { lines.emplace_back(line); }
};

// Prints where the list and the button are, once the window has been exposed.
class Placement : public QObject {
public:
    explicit Placement(TForm1 *form) : form(form)
    {
        printing.setSingleShot(true);
        connect(&printing, &QTimer::timeout, this, &Placement::print);
        form->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && form->windowHandle()->isExposed()) {
            form->windowHandle()->removeEventFilter(this);
            printing.start(0);
        }
        return false;
    }

private:
    void print() const
    {
        const QRect list(form->Lista_primi->mapTo(form, QPoint()), form->Lista_primi->size());
        const QPoint button = form->Cerca_primi->mapTo(form, form->Cerca_primi->rect().center());
        std::printf("window %llu list %d %d %d %d button %d %d\n", static_cast<unsigned long long>(form->winId()),
                    list.x(), list.y(), list.width(), list.height(), button.x(), button.y());
        std::fflush(stdout);
    }

    TForm1 *form;
    QTimer printing;
};

} // namespace

int main(int argc, char *argv[])
{
    paintOnOneThread();
    QApplication application(argc, argv);
    const long count = argc == 2 ? std::stol(argv[1]) : -1;
    if (count < 0) {
        std::fprintf(stderr, "usage: filled_window LINES\n");
        return 2;
    }
    // The lines of searches, copied rather than searched again.
    Lines search;
    Trova_primi(search);
    TForm1 window;
    for (long line = 0; line < count; ++line)
        window.Lista_primi->append(search.lines[std::size_t(line) % search.lines.size()]);
    Placement placement(&window);
    window.show();
    return application.exec();
}
