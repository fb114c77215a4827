// The program's own start-up, as its entry does it, up to the first frame.
#include "firstframe.h"
#include "primi.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    TForm1 window;
    FirstFrame firstFrame(&window);
    window.show();
    return application.exec();
}
