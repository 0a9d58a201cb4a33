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

// A notice that blocks no window and takes no focus: it shows beside what the
// operator works in (a file dialog, a text field), and the keys typed there
// stay there. It deletes itself when closed.
QMessageBox *showNoticeMessage(QWidget *parent, const QString &title, const QString &text);

// A window-modal integer input that calls accepted, once, with the value the
// operator accepted; cancelling calls nothing.
void showIntegerInput(QWidget *parent, const QString &title, const QString &label, int value,
    int minimum, int maximum, int step, const std::function<void(int)> &accepted);
