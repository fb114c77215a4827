#pragma once

#include "linestore.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QBasicTimer>

#include <string_view>

// A list box over a compact line store. Lines are only ever appended; the view
// paints just the rows that are visible, so the cost of an append does not depend
// on how many lines are already there. One line at a time can be selected, by
// mouse or keyboard.
class ListBox : public QAbstractScrollArea, public LineList {
    Q_OBJECT
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)
    Q_PROPERTY(int currentRow READ currentRow WRITE setCurrentRow)

public:
    explicit ListBox(QWidget *parent = nullptr);

    void append(std::string_view line) override;

    int count() const { return int(lines.size()); }
    QString line(int row) const;

    int itemHeight() const { return rowHeight; }
    void setItemHeight(int height);

    // -1 when no line is selected.
    int currentRow() const { return current; }
    void setCurrentRow(int row);

    int topRow() const;
    int rowAt(int y) const;
    QRect rowRect(int row) const;

    // The lines themselves, for a test that makes the store refuse lines early.
    LineStore &storeForTests() { return lines; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int visibleRows() const;
    void updateScrollRange();
    void scrollTo(int row);
    void selectAt(const QPoint &position);
    int rowForTyped(const QString &typed) const;
    void announce(QAccessible::Event type, int row);
    void announceSelection(int deselected);
    void announceFocus();
    void announceNewLines();

    LineStore lines;
    int rowHeight = 16;
    int current = -1;
    int announcedLines = 0;
    QBasicTimer burstEnd;
};
