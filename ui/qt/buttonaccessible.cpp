#include "buttonaccessible.h"

#include <QKeySequence>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <QPushButton>

namespace {

// Where the caption's mnemonic mark is, as the toolkit reads it: the first "&"
// that does not stand for itself ("&&"), or -1.
qsizetype mnemonicMark(const QString &caption)
{
    for (qsizetype i = caption.indexOf(u'&'); i != -1 && i + 1 < caption.size(); i = caption.indexOf(u'&', i + 2)) {
        if (caption[i + 1] != u'&')
            return i;
    }
    return -1;
}

// The stock button names its mnemonic's letter as the caption has it on Qt 6.4
// and 6.8, and in upper case on Qt 6.11 (the versions between were not measured).
QChar mnemonicLetter(QChar letter)
{
    return QLibraryInfo::version() >= QVersionNumber(6, 11) ? letter.toUpper() : letter;
}

} // namespace

ButtonAccessible::ButtonAccessible(QPushButton *button) : QAccessibleWidget(button, QAccessible::Button)
{
    addControllingSignal(QStringLiteral("clicked()"));
}

QPushButton *ButtonAccessible::button() const
{
    return static_cast<QPushButton *>(widget());
}

QString ButtonAccessible::text(QAccessible::Text t) const
{
    QString str;
    const QString caption = button()->text();
    const qsizetype mark = mnemonicMark(caption);
    if (t == QAccessible::Name) {
        str = widget()->accessibleName();
        if (str.isEmpty()) {
            str = caption;
            if (mark != -1)
                str.remove(mark, 1);
            str.replace(QLatin1String("&&"), QLatin1String("&"));
        }
    } else if (t == QAccessible::Accelerator) {
        if (button()->isDefault())
            str = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
        else if (mark != -1)
            str = QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + mnemonicLetter(caption[mark + 1]);
    }
    return str.isEmpty() ? QAccessibleWidget::text(t) : str;
}

QAccessible::State ButtonAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = button()->isDown();
    state.defaultButton = button()->isDefault();
    return state;
}

QStringList ButtonAccessible::actionNames() const
{
    QStringList names;
    if (widget()->isEnabled())
        names << pressAction();
    return names << QAccessibleWidget::actionNames();
}

void ButtonAccessible::doAction(const QString &actionName)
{
    if (actionName != pressAction()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // Queued, one click per call, in order: the caller gets its answer before the
    // press runs, as a press may open the message box of a refused search, whose
    // loop would otherwise hold the answer until the box is closed.
    if (widget()->isEnabled())
        QMetaObject::invokeMethod(button(), "click", Qt::QueuedConnection);
}

QStringList ButtonAccessible::keyBindingsForAction(const QString &actionName) const
{
    if (actionName == pressAction())
        return {button()->shortcut().toString()};
    return {};
}
