/*
 * Draws a single-selection list of text lines, scrolled by whole rows and drawn by the widget
 * style. The scroll bar's value is the index of the top row, and rowAt and rowRect convert between
 * pixels and rows from it. Appended lines are stored at once, while the scroll range and the
 * accessibility event wait for a zero-length timer. Mouse and keys both end in setCurrentRow,
 * which repaints, scrolls and announces the change.
 */
#include "listbox.h"

#include "listboxaccessible.h"
#include "typeahead.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimerEvent>

#include <algorithm>

ListBox::ListBox(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The factory is registered once per process, however many list boxes are created.
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(listBoxAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);

    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    updateScrollRange();
}

// Only a row that can show is repainted. The test uses <= because a partly visible row may follow
// the whole ones: with 6 whole rows from top row 0, row 6 can still peek in.
void ListBox::append(std::string_view line)
{
    lines.append(line);
    const int row = count() - 1;
    if (row - topRow() <= visibleRows())
        viewport()->update(rowRect(row));
    // Appends come in bursts from one search; the scroll bar and screen readers
    // follow once the burst is over.
    if (!burstEnd.isActive())
        burstEnd.start(0, this);
}

QString ListBox::line(int row) const
{
    const std::string_view text = lines[std::size_t(row)];
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

void ListBox::setItemHeight(int height)
{
    // A height of at least 1 keeps the divisions in rowAt and visibleRows valid.
    rowHeight = std::max(1, height);
    updateScrollRange();
    viewport()->update();
}

// Accepts any number: -1 clears the selection, larger values stop at the last line, and an empty
// list always gives -1. Choosing the current row again does nothing, not even scroll.
void ListBox::setCurrentRow(int row)
{
    row = count() == 0 ? -1 : std::clamp(row, -1, count() - 1);
    if (row == current)
        return;
    const int previous = current;
    // With no selection the focus frame sits on row 0, so that row is the one to repaint.
    viewport()->update(rowRect(std::max(current, 0)));
    current = row;
    if (row >= 0) {
        scrollTo(row);
        viewport()->update(rowRect(row));
    }
    announceSelection(previous);
}

int ListBox::topRow() const
{
    return verticalScrollBar()->value();
}

// The result can lie past the last line, so callers must check it against count(). A y above the
// viewport counts as the top row.
int ListBox::rowAt(int y) const
{
    return topRow() + std::max(y, 0) / rowHeight;
}

QRect ListBox::rowRect(int row) const
{
    return {0, (row - topRow()) * rowHeight, viewport()->width(), rowHeight};
}

// Counts whole rows only: a 100 pixel viewport with 16 pixel rows gives 6. The minimum of 1 keeps
// paging and scrolling working in a very low viewport.
int ListBox::visibleRows() const
{
    return std::max(1, viewport()->height() / rowHeight);
}

void ListBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == burstEnd.timerId()) {
        // A basic timer repeats until stopped; stopping it also lets the next append start a new
        // burst.
        burstEnd.stop();
        updateScrollRange();
        announceNewLines();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void ListBox::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(visibleRows());
    // The highest value puts the last line at the bottom: 25 lines with 6 visible give 0 to 19.
    bar->setRange(0, std::max(0, count() - visibleRows()));
}

void ListBox::scrollTo(int row)
{
    // The range may still lag behind a burst of appends, and setValue would clamp the new position
    // to the old range.
    updateScrollRange();
    QScrollBar *bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + visibleRows())
        bar->setValue(row - visibleRows() + 1);
}

void ListBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    option.initFrom(this);
    option.font = font();
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = Qt::ElideRight;
    option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    option.showDecorationSelected = true;
    // Focus and hover belong to the whole widget here, so they are removed and focus is given back
    // to one row below.
    const QStyle::State rowState = option.state & ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    // Without a selection the focus frame marks the first line, where the keys start.
    const int focusRow = hasFocus() ? std::max(current, 0) : -1;

    const int last = std::min(count() - 1, rowAt(event->rect().bottom()));
    for (int row = rowAt(event->rect().top()); row <= last; ++row) {
        option.rect = rowRect(row);
        option.text = line(row);
        option.state = rowState;
        if (row == current)
            option.state |= QStyle::State_Selected;
        if (row == focusRow)
            option.state |= QStyle::State_HasFocus;
        style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter, this);
    }
}

void ListBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void ListBox::selectAt(const QPoint &position)
{
    const int row = rowAt(position.y());
    if (row < count())
        setCurrentRow(row);
}

void ListBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        selectAt(event->position().toPoint());
}

void ListBox::mouseMoveEvent(QMouseEvent *event)
{
    // In a move event button() is always NoButton, so the held buttons are tested. Dragging below
    // the viewport yields a later row, which setCurrentRow scrolls into view.
    if (event->buttons() & Qt::LeftButton)
        selectAt(event->position().toPoint());
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    // A page keeps one row of overlap: 10 visible rows move the selection by 9.
    const int page = std::max(1, visibleRows() - 1);
    const int from = std::max(current, 0);
    int row;
    switch (event->key()) {
    case Qt::Key_Up: row = current < 0 ? 0 : current - 1; break;
    case Qt::Key_Down: row = current < 0 ? 0 : current + 1; break;
    case Qt::Key_PageUp: row = from - page; break;
    case Qt::Key_PageDown: row = from + page; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count() - 1; break;
    default:
        if (const int found = rowForTyped(event->text()); found >= 0) {
            setCurrentRow(found);
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The row computed above may be out of range, such as -1 after Up on the first line; the clamp
    // holds it at either end.
    if (count() > 0)
        setCurrentRow(std::clamp(row, 0, count() - 1));
}

// Typing a character selects the next line that begins with it, in either case.
int ListBox::rowForTyped(const QString &typed) const
{
    if (typed.size() != 1 || !typed.front().isPrint())
        return -1;
    // The lines are compared as UTF-8 bytes. These arrays must outlive the search, since the views
    // in forms point into them.
    const QByteArray lower = QString(typed.front().toLower()).toUtf8();
    const QByteArray upper = QString(typed.front().toUpper()).toUtf8();
    const std::string_view forms[] = {{lower.data(), std::size_t(lower.size())},
                                      {upper.data(), std::size_t(upper.size())}};
    return nextRowStartingWith(lines, current, forms);
}

void ListBox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update(rowRect(std::max(current, 0)));
    announceFocus();
}

void ListBox::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update(rowRect(std::max(current, 0)));
}

void ListBox::announce(QAccessible::Event type, int row)
{
    QAccessibleEvent event(this, type);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

// As the toolkit's own lists do: the line that lost the selection, then the one that has it.
void ListBox::announceSelection(int deselected)
{
    if (!QAccessible::isActive())
        return;
    if (deselected >= 0)
        announce(QAccessible::SelectionRemove, deselected);
    if (current >= 0)
        announce(QAccessible::SelectionAdd, current);
    announceFocus();
}

void ListBox::announceFocus()
{
    if (QAccessible::isActive() && current >= 0 && hasFocus())
        announce(QAccessible::Focus, current);
}

// One event for the whole burst, about its last line: the list presents itself as
// a table, which tells readers to ask for its lines rather than count such events,
// and an event per line would cost more than the search at a million lines.
void ListBox::announceNewLines()
{
    // Remembering the count last announced avoids a second event when no line was added since.
    if (announcedLines == count())
        return;
    announcedLines = count();
    if (QAccessible::isActive())
        announce(QAccessible::ObjectCreated, count() - 1);
}
