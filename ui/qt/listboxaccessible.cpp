#include "listboxaccessible.h"

#include "listbox.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

class ListBoxItemAccessible : public QAccessibleInterface {
public:
    ListBoxItemAccessible(ListBox *list, int row) : list(list), index(row) {}

    int row() const { return index; }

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
        state.selected = index == list->currentRow();
        state.focused = state.selected && list->hasFocus();
        state.invisible = rect().isEmpty();
        state.offscreen = state.invisible;
        return state;
    }

private:
    QPointer<ListBox> list;
    int index;
};

class ListBoxAccessible : public QAccessibleWidget {
public:
    explicit ListBoxAccessible(ListBox *list) : QAccessibleWidget(list, QAccessible::List) {}

    ~ListBoxAccessible() override
    {
        for (QAccessible::Id id : std::as_const(items))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return listBox()->count(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto found = items.constFind(index); found != items.cend())
            return QAccessible::accessibleInterface(*found);
        auto *item = new ListBoxItemAccessible(listBox(), index);
        items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *item = dynamic_cast<const ListBoxItemAccessible *>(child);
        return item && item->parent() == this ? item->row() : -1;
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

private:
    ListBox *listBox() const { return static_cast<ListBox *>(widget()); }

    mutable QHash<int, QAccessible::Id> items;
};

} // namespace

QAccessibleInterface *listBoxAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ListBox") && object && object->isWidgetType())
        return new ListBoxAccessible(static_cast<ListBox *>(object));
    return nullptr;
}
