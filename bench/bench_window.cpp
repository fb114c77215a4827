// Figures of the window, printed one per line as "name value":
//   bench_window press    one press with 1,000,000 lines already in the list, against
//                         one on a list that was empty before the first; also the
//                         median press at 1M in seconds
//   bench_window bytes listbox|qlistwidget
//                         growth of resident memory per line from 500,000 to 1,000,000
//   bench_window key      a type-ahead key that begins no line, at 1,000,000 lines,
//                         against one press there
//   bench_window far      a type-ahead key that begins no line, and one whose only
//                         line is the first, typed from the second, at 10,000,000
//                         lines against 168
//   bench_window walk     growth of resident memory per line once a screen reader
//                         has read every one of 1,000,000 lines
#include "alternate.h"
#include "primi.h"

#include <QAccessible>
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

// Two windows shown alike, one given a million lines by the store and one left
// empty, then pressed in turn: each press timed is the same press after its
// window's first frame on both sides.
int pressFigures()
{
    auto full = shownForm();
    auto empty = shownForm();
    empty->move(full->frameGeometry().right() + 20, full->y());
    int lines = 0;
    fill(*full->Lista_primi, 1'000'000, lines);
    settle();

    std::vector<double> atMillion, onEmpty;
    for (int round = 0; round < 41; ++round) {
        atMillion.push_back(timeOnce(noSetup, [&] { press(*full); }));
        onEmpty.push_back(timeOnce(noSetup, [&] { press(*empty); }));
    }
    std::printf("press_1M_vs_empty %.4f\npress_1M_seconds %.6f\n", median(atMillion) / median(onEmpty),
                median(atMillion));
    return 0;
}

std::unique_ptr<TForm1> formWithAMillionLines()
{
    auto form = shownForm();
    int lines = 0;
    fill(*form->Lista_primi, 1'000'000, lines);
    settle();
    return form;
}

int keyFigures()
{
    auto form = formWithAMillionLines();
    ListBox *list = form->Lista_primi;
    std::vector<double> keys, presses;
    for (int round = 0; round < 41; ++round) {
        keys.push_back(timeOnce(noSetup, [&] {
            QTest::keyClick(list, Qt::Key_A);
            settle();
        }));
        presses.push_back(timeOnce(noSetup, [&] { press(*form); }));
    }
    if (list->currentRow() != -1) {
        std::fprintf(stderr, "a line begins with the key\n");
        return 1;
    }
    std::printf("key_1M_vs_press %.4f\n", median(keys) / median(presses));
    return 0;
}

// Two windows alike but for their lines: both begin with "0", which no prime
// begins with, and hold the lines of presses after it. Each key is typed from the
// second line: "a" begins no line, "0" only the first, round the top of the list.
int farKeyFigures()
{
    auto many = shownForm();
    auto few = shownForm();
    few->move(many->frameGeometry().right() + 20, many->y());
    int manyLines = 0, fewLines = 0;
    many->Lista_primi->append("0");
    few->Lista_primi->append("0");
    fill(*many->Lista_primi, 10'000'000, manyLines);
    fill(*few->Lista_primi, 168, fewLines);
    settle();

    const auto fromSecondLine = [](TForm1 &form) {
        return [&form] {
            form.Lista_primi->setCurrentRow(1);
            settle();
        };
    };
    bool wrongRow = false;
    const auto typed = [&](TForm1 &form, Qt::Key key, int row) {
        return [&form, key, row, &wrongRow] {
            QTest::keyClick(form.Lista_primi, key);
            settle();
            wrongRow = wrongRow || form.Lista_primi->currentRow() != row;
        };
    };
    // Both sides warmed up alike, then timed in turn over the same number of keys.
    double ratios[2];
    const Qt::Key keys[2] = {Qt::Key_A, Qt::Key_0};
    const int rows[2] = {1, 0};
    for (int figure = 0; figure < 2; ++figure) {
        medianRatio(5, fromSecondLine(*many), typed(*many, keys[figure], rows[figure]), fromSecondLine(*few),
                    typed(*few, keys[figure], rows[figure]));
        ratios[figure] = medianRatio(41, fromSecondLine(*many), typed(*many, keys[figure], rows[figure]),
                                     fromSecondLine(*few), typed(*few, keys[figure], rows[figure]));
    }
    if (wrongRow) {
        std::fprintf(stderr, "a key selected another line than the one it should\n");
        return 1;
    }
    std::printf("key_miss_10M_vs_few %.4f\nkey_hit_10M_vs_few %.4f\n", ratios[0], ratios[1]);
    return 0;
}

// Reads every line as a screen reader's bridge does: the item, its name, its id.
int walkFigures()
{
    auto form = formWithAMillionLines();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(form->Lista_primi);
    const double before = residentBytes();
    const int count = list->childCount();
    qsizetype characters = 0;
    for (int row = 0; row < count; ++row) {
        QAccessibleInterface *item = list->child(row);
        QAccessible::uniqueId(item);
        characters += item->text(QAccessible::Name).size();
    }
    settle();
    if (characters == 0)
        return 1;
    std::printf("a11y_walk_bytes_per_line %.3f\n", (residentBytes() - before) / count);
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
    if (mode == "key")
        return keyFigures();
    if (mode == "far")
        return farKeyFigures();
    if (mode == "walk")
        return walkFigures();
    std::fprintf(stderr, "usage: bench_window press | bytes listbox|qlistwidget | key | far | walk\n");
    return 2;
}
