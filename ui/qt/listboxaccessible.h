#pragma once

#include <QAccessibleInterface>

// Presents a ListBox to screen readers as a list whose items are read by index.
// Item interfaces are made only for the rows a reader asks for.
QAccessibleInterface *listBoxAccessibleFactory(const QString &className, QObject *object);
