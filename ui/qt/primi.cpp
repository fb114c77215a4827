#include "primi.h"

#include "exceptionhandler.h"
#include "formfonts.h"
#include "trova_primi.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    installFormFonts();
    setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setBackgroundRole(QPalette::Button);
    // A form file keeps only the size of its top-level widget, not where it stands.
    move(215, 145);
    // The label is as wide as its caption in whatever font renders it.
    Label1->adjustSize();
    prepareExceptionHandling(this);
}

void TForm1::Cerca_primiClick()
{
    try {
        Trova_primi(*Lista_primi);
    } catch (...) {
        handleException(this);
    }
}
