// Figures of the window, printed one per line as "name value":
//   bench_window press    one press with 1,000,000 lines already in the list, against
//                         one on an empty list; also the median press at 1M in seconds
//   bench_window bytes listbox|qlistwidget
//                         growth of resident memory per line from 500,000 to 1,000,000
#include "alternate.h"
#include "primi.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

void settle()
{
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void showAndPaint(QWidget &window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never shown\n");
        std::exit(1);
    }
    settle();
}

std::unique_ptr<TForm1> shownForm()
{
    auto form = std::make_unique<TForm1>();
    showAndPaint(*form);
    return form;
}

void press(TForm1 &form)
{
    QTest::mouseClick(form.Cerca_primi, Qt::LeftButton);
    settle();
}

void fill(LineList &lines, int count, int &filled)
{
    while (filled < count) {
        Trova_primi(lines);
        filled += 168;
    }
}

double residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * 4096;
}

int pressFigures()
{
    auto full = shownForm();
    int lines = 0;
    fill(*full->Lista_primi, 1'000'000, lines);
    settle();
    std::unique_ptr<TForm1> empty;

    std::vector<double> atMillion, onEmpty;
    for (int round = 0; round < 41; ++round) {
        atMillion.push_back(timeOnce(noSetup, [&] { press(*full); }));
        onEmpty.push_back(timeOnce([&] { empty.reset(); empty = shownForm(); }, [&] { press(*empty); }));
    }
    std::printf("press_1M_vs_empty %.4f\npress_1M_seconds %.6f\n", median(atMillion) / median(onEmpty),
                median(atMillion));
    return 0;
}

struct ListWidgetLines : LineList {
    QListWidget *list;
    void append(std::string_view line) override
    {
        list->addItem(QString::fromLatin1(line.data(), qsizetype(line.size())));
    }
};

int bytesPerLine(const std::string &kind)
{
    std::unique_ptr<QWidget> window;
    LineList *lines = nullptr;
    ListWidgetLines listWidgetLines;
    if (kind == "listbox") {
        auto form = shownForm();
        lines = form->Lista_primi;
        window = std::move(form);
    } else {
        auto *list = new QListWidget;
        list->setUniformItemSizes(true);
        list->resize(129, 225);
        listWidgetLines.list = list;
        lines = &listWidgetLines;
        window.reset(list);
        showAndPaint(*window);
    }
    int filled = 0;
    fill(*lines, 500'000, filled);
    settle();
    const int halfLines = filled;
    const double half = residentBytes();
    fill(*lines, 1'000'000, filled);
    settle();
    std::printf("bytes_per_line %.3f\n", (residentBytes() - half) / (filled - halfLines));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "press")
        return pressFigures();
    if (mode == "bytes" && argc > 2)
        return bytesPerLine(argv[2]);
    std::fprintf(stderr, "usage: bench_window press | bytes listbox|qlistwidget\n");
    return 2;
}
