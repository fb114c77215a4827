#include "formfonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace {

bool screenMatchesBitmapFace()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && qGuiApp->devicePixelRatio() == 1.0 && screen->logicalDotsPerInch() == 96.0;
}

bool addBitmapFace()
{
    // One file per strike, as the build split them: 8 and 10 points at 96 dpi.
    return QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/ms_sans_serif_8.ttf")) >= 0
           && QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/ms_sans_serif_10.ttf")) >= 0;
}

} // namespace

void installFormFonts()
{
    static const bool installed = [] {
        // The bitmap strikes have no glyphs for other densities; drawn there they
        // would come out at their 96 dpi size with stretched spacing.
        if (!screenMatchesBitmapFace() || !addBitmapFace())
            QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
        return true;
    }();
    Q_UNUSED(installed);
}
