#include "listboxaccessible.h"

#include "listbox.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

// Object attributes in the terms of ARIA, which readers take as they stand: Orca
// 48 counts a list by its "setsize", else by the items it finds on screen, and
// places an item by its "posinset" (from 1), else among those on screen. Qt 6.8
// is the first to pass attributes on.
class AriaAttributes
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    : public QAccessibleAttributesInterface
#endif
{
public:
    virtual ~AriaAttributes() = default;
    virtual QHash<QString, QString> ariaAttributes() const = 0;

protected:
    void *castToAttributes(QAccessible::InterfaceType type)
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (type == QAccessible::AttributesInterface)
            return static_cast<QAccessibleAttributesInterface *>(this);
#endif
        Q_UNUSED(type);
        return nullptr;
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
public:
    QList<QAccessible::Attribute> attributeKeys() const override { return {QAccessible::Attribute::Custom}; }
    QVariant attributeValue(QAccessible::Attribute key) const override
    {
        return key == QAccessible::Attribute::Custom ? QVariant::fromValue(ariaAttributes()) : QVariant();
    }
#endif
};

// One line, seen as the only cell of its row, as in the toolkit's own item views.
class ListBoxItemAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface, public AriaAttributes {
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
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        return castToAttributes(type);
    }

    QHash<QString, QString> ariaAttributes() const override
    {
        if (!isValid())
            return {};
        return {{QStringLiteral("posinset"), QString::number(index + 1)},
                {QStringLiteral("setsize"), QString::number(list->count())}};
    }

    bool isSelected() const override { return index == list->currentRow(); }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return index; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    // Links in the list's cache, from the most recently asked item to the least.
    ListBoxItemAccessible *newer = nullptr;
    ListBoxItemAccessible *older = nullptr;

private:
    QPointer<ListBox> list;
    int index;
};

// The item interfaces of a list, least recently asked for first out. An item
// interface lives until it is deleted and a reader may hold any it was given,
// so the cache keeps the most recent ones, and those of the lines a person sees.
class RecentItems {
public:
    // Readers pipeline their requests: one may hold this many items before it reads any.
    static constexpr qsizetype kept = 65536;

    // By id: at the end the toolkit may have deleted some items already.
    ~RecentItems()
    {
        for (QAccessible::Id id : std::as_const(ids))
            QAccessible::deleteAccessibleInterface(id);
    }

    // The row's item, now the most recent, or null.
    ListBoxItemAccessible *find(int row)
    {
        const QAccessible::Id id = ids.value(row);
        auto *item = id ? static_cast<ListBoxItemAccessible *>(QAccessible::accessibleInterface(id)) : nullptr;
        if (item && item != newest) {
            unlink(item);
            pushNewest(item);
        }
        return item;
    }

    // Adds a new item as the most recent, then forgets the least recent ones
    // beyond `kept` plus `alsoKept`, sparing those that `keep` names.
    template <typename Keep>
    void insert(ListBoxItemAccessible *item, qsizetype alsoKept, Keep keep)
    {
        ids.insert(item->rowIndex(), QAccessible::registerAccessibleInterface(item));
        pushNewest(item);
        for (qsizetype spared = 0; ids.size() > kept + alsoKept && spared < ids.size();) {
            if (keep(oldest->rowIndex())) {
                find(oldest->rowIndex());
                ++spared;
            } else {
                forget(oldest);
            }
        }
    }

private:
    void pushNewest(ListBoxItemAccessible *item)
    {
        item->older = newest;
        item->newer = nullptr;
        (newest ? newest->newer : oldest) = item;
        newest = item;
    }

    void unlink(ListBoxItemAccessible *item)
    {
        (item->newer ? item->newer->older : newest) = item->older;
        (item->older ? item->older->newer : oldest) = item->newer;
    }

    void forget(ListBoxItemAccessible *item)
    {
        unlink(item);
        QAccessible::deleteAccessibleInterface(ids.take(item->rowIndex()));
    }

    QHash<int, QAccessible::Id> ids;
    ListBoxItemAccessible *newest = nullptr;
    ListBoxItemAccessible *oldest = nullptr;
};

// The list, also as a table of one column: a screen reader then knows it holds
// more lines than it should cache and asks for them as it needs them.
class ListBoxAccessible : public QAccessibleWidget, public QAccessibleTableInterface, public AriaAttributes {
public:
    explicit ListBoxAccessible(ListBox *list) : QAccessibleWidget(list, QAccessible::List) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface *>(this);
        if (void *attributes = castToAttributes(type))
            return attributes;
        return QAccessibleWidget::interface_cast(type);
    }

    QHash<QString, QString> ariaAttributes() const override
    {
        return {{QStringLiteral("setsize"), QString::number(listBox()->count())}};
    }

    // The toolkit's bridge answers every request about the list after this check.
    bool isValid() const override
    {
        enumeration = Enumeration::Checked;
        return QAccessibleWidget::isValid();
    }

    int childCount() const override
    {
        enumeration = enumeration == Enumeration::Checked ? Enumeration::Counted : Enumeration::None;
        return listBox()->count();
    }

    // A request that checks the list, counts its children and then asks for every
    // one in turn is the bridge's answer to a client that wants all children at
    // once. An item per line would be a million items at a million lines, all but
    // the last ones dead before the client could read them, the items readers hold
    // pushed out, and each line's reference costs the bridge far more than a null
    // one. Such a request gets the lines a person sees and the selected one, which
    // are always kept, and no item for the others.
    QAccessibleInterface *child(int index) const override
    {
        const bool enumerating = (enumeration == Enumeration::Counted && index == 0)
                                 || (enumeration == Enumeration::Listing && index == enumerated + 1);
        enumeration = enumerating ? Enumeration::Listing : Enumeration::None;
        enumerated = index;
        if (index < 0 || index >= listBox()->count() || (enumerating && !alwaysKept(index)))
            return nullptr;
        if (ListBoxItemAccessible *item = items.find(index))
            return item;
        auto *item = new ListBoxItemAccessible(listBox(), index);
        items.insert(item, rowsOnScreen() + 1, [this](int row) { return alwaysKept(row); });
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
    int rowCount() const override { return listBox()->count(); }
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
    enum class Enumeration { None, Checked, Counted, Listing };

    ListBox *listBox() const { return static_cast<ListBox *>(widget()); }

    int rowsOnScreen() const { return listBox()->viewport()->height() / listBox()->itemHeight() + 1; }

    // The selected line (also the focused one) and the lines on screen.
    bool alwaysKept(int row) const
    {
        return row == listBox()->currentRow() || listBox()->rowRect(row).intersects(listBox()->viewport()->rect());
    }

    mutable RecentItems items;
    mutable Enumeration enumeration = Enumeration::None;
    mutable int enumerated = -1;
};

} // namespace

QAccessibleInterface *listBoxAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ListBox") && object && object->isWidgetType())
        return new ListBoxAccessible(static_cast<ListBox *>(object));
    return nullptr;
}
