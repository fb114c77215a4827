#pragma once

#include "ui_primi.h"

#include <QWidget>

// The main window: a button that runs the prime search into the list beside it.
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;

public slots:
    void Cerca_primiClick();

private slots:
    void undoRefusedStates();
};

extern TForm1 *Form1;
