#pragma once

#include "ui_primi.h"

#include <QBasicTimer>
#include <QWidget>

// The main window: a button that runs the prime search into the list beside it.
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

public slots:
    void Cerca_primiClick();

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    bool failureReportPrepared = false;
    QBasicTimer failureReportPreparation;
};

extern TForm1 *Form1;
