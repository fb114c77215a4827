// Saves a picture of an X11 window, frame included, by its window id.
// usage: grab-window WINDOW-ID FILE.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    if (argc != 3)
        return 2;
    const WId window = QString::fromLatin1(argv[1]).toULongLong(nullptr, 0);
    return QGuiApplication::primaryScreen()->grabWindow(window).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
