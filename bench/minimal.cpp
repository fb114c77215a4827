// The floor: a minimal Qt program that shows one label.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Numeri primi:"));
    window.show();
    return application.exec();
}
