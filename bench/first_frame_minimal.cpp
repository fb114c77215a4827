// The floor: a minimal Qt program that shows one label, up to the first frame.
#include "firstframe.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Numeri primi:"));
    FirstFrame firstFrame(&window);
    window.show();
    return application.exec();
}
