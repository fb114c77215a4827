// Starts a program and reports how long it takes from then until its application
// object first answers on the accessibility bus, asked as a screen reader asks as
// soon as the registry announces the new application: "a11y_first_answer <seconds>".
//
// usage: a11y_first_answer PROGRAM
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// start() subscribes and launches the program, childrenChanged() sends one call on the first
// announcement, and that call's watcher prints the time and ends the event loop. Failures after
// launch leave the loop with code 1.
class FirstAnswer : public QObject {
    Q_OBJECT

public:
    FirstAnswer(const QDBusConnection &bus, QString program) : bus(bus), program(std::move(program)) {}

    // Subscribes before launching, so the announcement cannot come before there is a listener.
    // False means that either the subscription or the launch failed.
    bool start()
    {
        // The registry tells its listeners of each application it embeds.
        if (!bus.connect(QString(), rootPath, QStringLiteral("org.a11y.atspi.Event.Object"),
                         QStringLiteral("ChildrenChanged"), this, SLOT(childrenChanged(QDBusMessage))))
            return false;
        // Keeps the program's own output out of the figure on standard output, while its errors
        // still come through.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&process, &QProcess::finished, this, [] {
            std::fprintf(stderr, "the program ended before it answered\n");
            QCoreApplication::exit(1);
        });
        // A bound for a hang, not for speed.
        hang.setSingleShot(true);
        connect(&hang, &QTimer::timeout, this, [] {
            std::fprintf(stderr, "no answer within a minute\n");
            QCoreApplication::exit(1);
        });
        hang.start(60'000);
        // Started just before the launch, so the time to create the process counts.
        clock.start();
        process.start(program, {});
        return process.waitForStarted();
    }

    ~FirstAnswer() override
    {
        // Disconnected first, or the kill below would emit finished and report an early end after
        // a good run.
        process.disconnect(this);
        process.kill();
        process.waitForFinished();
    }

private slots:
    void childrenChanged(const QDBusMessage &message)
    {
        const QList<QVariant> arguments = message.arguments();
        // The first "add" wins and later ones are ignored; "remove" does not pass. Four arguments
        // are needed because arguments[3] is read next.
        if (asked || arguments.size() < 4 || !arguments[0].toString().startsWith(u"add"))
            return;
        // The new child arrives as a variant holding a structure of bus name and object path,
        // which must be read in that order.
        const QDBusArgument child = qvariant_cast<QDBusVariant>(arguments[3]).variant().value<QDBusArgument>();
        QString name;
        QDBusObjectPath path;
        child.beginStructure();
        child >> name >> path;
        child.endStructure();
        asked = true;
        const QDBusMessage call = QDBusMessage::createMethodCall(
            name, rootPath, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        auto *answer = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(answer, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
            // Taken before the reply is examined, so decoding it is not timed; 1,500,000,000 ns
            // prints as 1.500000.
            const double seconds = double(clock.nsecsElapsed()) / 1e9;
            const QDBusPendingReply<unsigned> role = *watcher;
            // A reply that does not carry an unsigned value counts as an error too, not just a
            // failed call.
            if (role.isError()) {
                std::fprintf(stderr, "the application object answered %s\n", qPrintable(role.error().message()));
                QCoreApplication::exit(1);
                return;
            }
            std::printf("a11y_first_answer %.6f\n", seconds);
            QCoreApplication::quit();
        });
    }

private:
    QDBusConnection bus;
    QString program;
    QProcess process;
    QElapsedTimer clock;
    QTimer hang;
    bool asked = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: a11y_first_answer PROGRAM\n");
        return 2;
    }
    // The accessibility bus is separate from the session bus, which only hands out its address.
    const QDBusMessage address = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress")));
    if (address.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    const QDBusConnection bus
        = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("a11y"));
    // Declared after the application, so it is destroyed first, and the launched program is killed
    // whichever way main returns from here.
    FirstAnswer firstAnswer(bus, QString::fromLocal8Bit(argv[1]));
    if (!firstAnswer.start()) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 1;
    }
    return application.exec();
}

#include "a11y_first_answer.moc"
