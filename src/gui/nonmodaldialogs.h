#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// Message boxes that open from the event loop, window-modal to their parent,
// and delete themselves when closed. The caller gets the box at once and may
// set its buttons and connect to it before it opens; it never waits.
QMessageBox *showCriticalMessage(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok);
QMessageBox *showWarningMessage(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok);
QMessageBox *showQuestionMessage(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No);
QMessageBox *showInformationMessage(QWidget *parent, const QString &title, const QString &text,
    QMessageBox::StandardButtons buttons = QMessageBox::Ok);

// A window-modal integer input that calls accepted, once, with the value the
// operator accepted; cancelling calls nothing.
void showIntegerInput(QWidget *parent, const QString &title, const QString &label, int value,
    int minimum, int maximum, int step, const std::function<void(int)> &accepted);
