// The program as it ships, but with a list that accepts only the given number of
// lines and refuses every line after them, as a list does when memory runs out.
// usage: refusing_primi LINES
#include "primi.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    TForm1 window;
    Form1 = &window;
    window.Lista_primi->storeForTests().setCapacityForTests(QByteArray(argv[1]).toULongLong());
    window.show();
    const int exitCode = application.exec();
    Form1 = nullptr;
    return exitCode;
}
