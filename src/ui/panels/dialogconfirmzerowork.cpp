/*
 * Fills a Yes or No warning box with the axis letters; the translation context is spelled out
 * because the class has no Q_OBJECT.
 */
#include "ui/panels/dialogconfirmzerowork.h"

#include <QCoreApplication>

DialogConfirmZeroWork::DialogConfirmZeroWork(const QString &axes, QWidget *parent)
    : QMessageBox(QMessageBox::Warning,
        QCoreApplication::translate("DialogConfirmZeroWork", "Zero work coordinates"),
        QCoreApplication::translate(
            "DialogConfirmZeroWork", "Do you really want to zero work coordinate %1?")
            .arg(axes),
        QMessageBox::Yes | QMessageBox::No, parent)
{ }
