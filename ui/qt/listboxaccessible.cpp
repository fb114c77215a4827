#include "listboxaccessible.h"

#include "listbox.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QQueue>
#include <QWindow>

namespace {

// One line, seen as the only cell of its row, as in the toolkit's own item views.
class ListBoxItemAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    ListBoxItemAccessible(ListBox *list, int row) : list(list), index(row) {}

    bool isValid() const override { return list && index < list->count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return list ? list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(list); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? list->line(index) : QString(); }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        const QRect local = list->rowRect(index).intersected(list->viewport()->rect());
        return local.isEmpty() ? QRect() : QRect(list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.focusable = true;
        state.selected = isSelected();
        state.focused = state.selected && list->hasFocus();
        state.invisible = rect().isEmpty();
        state.offscreen = state.invisible;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface *>(this) : nullptr;
    }

    bool isSelected() const override { return index == list->currentRow(); }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return index; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

private:
    QPointer<ListBox> list;
    int index;
};

// The list, also as a table of one column: a screen reader then knows it holds
// more lines than it should cache and asks for them as it needs them.
class ListBoxAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListBoxAccessible(ListBox *list) : QAccessibleWidget(list, QAccessible::List) {}

    ~ListBoxAccessible() override
    {
        for (QAccessible::Id id : std::as_const(items))
            QAccessible::deleteAccessibleInterface(id);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    int childCount() const override { return listBox()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto found = items.constFind(index); found != items.cend())
            return QAccessible::accessibleInterface(*found);
        forgetOldestItems();
        auto *item = new ListBoxItemAccessible(listBox(), index);
        items.insert(index, QAccessible::registerAccessibleInterface(item));
        recentRows.enqueue(index);
        return item;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *item = dynamic_cast<const ListBoxItemAccessible *>(child);
        return item && item->parent() == this ? item->rowIndex() : -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = listBox()->viewport()->mapFromGlobal(QPoint(x, y));
        if (!listBox()->viewport()->rect().contains(local))
            return nullptr;
        return child(listBox()->rowAt(local.y()));
    }

    QAccessibleInterface *focusChild() const override
    {
        return listBox()->hasFocus() ? child(listBox()->currentRow()) : nullptr;
    }

    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override { return column == 0 ? child(row) : nullptr; }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface *> selectedCells() const override
    {
        if (QAccessibleInterface *selected = child(listBox()->currentRow()))
            return {selected};
        return {};
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return listBox()->currentRow() >= 0 ? 1 : 0; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override
    {
        if (listBox()->currentRow() >= 0)
            return {listBox()->currentRow()};
        return {};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return row >= 0 && row == listBox()->currentRow(); }
    bool selectRow(int row) override
    {
        if (row < 0 || row >= rowCount())
            return false;
        listBox()->setCurrentRow(row);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override
    {
        if (!isRowSelected(row))
            return false;
        listBox()->setCurrentRow(-1);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override {}

private:
    // Item interfaces live until they are deleted: keeping one for every line a
    // reader ever asked for would grow without bound, so only the recent ones stay.
    static constexpr qsizetype recentItems = 256;

    ListBox *listBox() const { return static_cast<ListBox *>(widget()); }

    // Makes room for one more item; the selected line's item stays, as readers hold on to it.
    void forgetOldestItems() const
    {
        while (recentRows.size() >= recentItems) {
            const int row = recentRows.dequeue();
            if (row == listBox()->currentRow())
                recentRows.enqueue(row);
            else
                QAccessible::deleteAccessibleInterface(items.take(row));
        }
    }

    mutable QHash<int, QAccessible::Id> items;
    mutable QQueue<int> recentRows;
};

} // namespace

QAccessibleInterface *listBoxAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ListBox") && object && object->isWidgetType())
        return new ListBoxAccessible(static_cast<ListBox *>(object));
    return nullptr;
}
