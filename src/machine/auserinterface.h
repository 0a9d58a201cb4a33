#pragma once

#include "adialog.h"

// What code without widgets of its own needs of the user interface; the
// application implements it with widgets and hands it to the application base.
class AUserInterface : public QObject
{
    Q_OBJECT
public:
    explicit AUserInterface(QObject *parent = nullptr);
    ~AUserInterface() override;

    // The application base's user interface; null until the application
    // has set it.
    static AUserInterface *instance();

    // A dialog of the implementation with these values; it shows itself.
    virtual ADialog *createDialog(QObject *parent, int kind, const QString &title,
        const QString &text, const QList<ADialog::Action> &buttons)
        = 0;
};
