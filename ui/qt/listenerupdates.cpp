#include "listenerupdates.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

const QString registry = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const char *const registered = SLOT(eventListenerRegistered(QString,QString));
const char *const deregistered = SLOT(eventListenerDeregistered(QString,QString));

// Stands between the registry's signals and the bridge's object. The bridge reads
// every event name it is given into flags that it never clears, and whether there
// is any listener at all; so a registration of a name it has read since the last
// deregistration changes nothing. Any deregistration forgets every name, as it
// may drop names the bridge read last, and may leave no listener. The registry
// sends its signals in order, and the bridge's call reads the registry's state
// after every signal handled before it, so no registration is missed.
class ListenerUpdates : public QObject, public QAccessible::ActivationObserver {
    Q_OBJECT

public:
    explicit ListenerUpdates(QObject *parent) : QObject(parent)
    {
        update.setSingleShot(true);
        connect(&update, &QTimer::timeout, this, &ListenerUpdates::askBridge);
        QAccessible::installActivationObserver(this);
        if (QAccessible::isActive())
            QMetaObject::invokeMethod(this, "standBetween", Qt::QueuedConnection);
    }

    ~ListenerUpdates() override { QAccessible::removeActivationObserver(this); }

    void accessibilityActiveChanged(bool active) override
    {
        // The bridge makes its object once it is told it is active, after this call.
        if (active)
            QMetaObject::invokeMethod(this, "standBetween", Qt::QueuedConnection);
    }

private slots:
    void listenerRegistered(const QString &, const QString &event)
    {
        if (!namesRead.contains(event)) {
            namesRead.insert(event);
            update.start(0);
        }
    }

    void listenerDeregistered()
    {
        namesRead.clear();
        update.start(0);
    }

    void standBetween()
    {
        QDBusConnection bus(QStringLiteral("a11y"));
        QObject *object = bus.isConnected() ? bus.objectRegisteredAt(QStringLiteral("/org/a11y/atspi/accessible"))
                                            : nullptr;
        if (!object || object == bridge || !object->inherits("AtSpiAdaptor"))
            return;
        const auto signal = [&](const QString &name, QObject *receiver, const char *slot, bool on) {
            return on ? bus.connect(registry, registryPath, registry, name, receiver, slot)
                      : bus.disconnect(registry, registryPath, registry, name, receiver, slot);
        };
        // Only where the bridge listens as it was read to: otherwise it is left as it is.
        if (!signal(QStringLiteral("EventListenerRegistered"), object, registered, false))
            return;
        if (!signal(QStringLiteral("EventListenerDeregistered"), object, deregistered, false)) {
            signal(QStringLiteral("EventListenerRegistered"), object, registered, true);
            return;
        }
        bridge = object;
        signal(QStringLiteral("EventListenerRegistered"), this, SLOT(listenerRegistered(QString,QString)), true);
        signal(QStringLiteral("EventListenerDeregistered"), this, SLOT(listenerDeregistered()), true);
    }

private:
    void askBridge()
    {
        if (bridge)
            QMetaObject::invokeMethod(bridge, "eventListenerRegistered", Q_ARG(QString, QString()),
                                      Q_ARG(QString, QString()));
    }

    QPointer<QObject> bridge;
    QSet<QString> namesRead;
    QTimer update;
};

} // namespace

void askForListenersOnlyWhenNeeded()
{
    static const bool once = (new ListenerUpdates(QCoreApplication::instance()), true);
    Q_UNUSED(once);
}

#include "listenerupdates.moc"
