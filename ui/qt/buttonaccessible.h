#pragma once

#include <QAccessibleWidget>

class QPushButton;

// The form's button to screen readers and automation: what the toolkit's own button
// interface answers, except that its press action presses once per call. The
// toolkit's action animates a click, and calls that come while the animation runs
// merge into one press.
class ButtonAccessible : public QAccessibleWidget {
public:
    explicit ButtonAccessible(QPushButton *button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    QPushButton *button() const;
};
