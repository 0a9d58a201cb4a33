#pragma once

#include "machine/auserinterface.h"

class QWidget;

// The user interface of the application base, in widgets: its dialogs open
// over the main window and go with it.
class WidgetsInterface : public AUserInterface
{
    Q_OBJECT
public:
    explicit WidgetsInterface(QWidget *mainWindow);
    ~WidgetsInterface() override;

    ADialog *createDialog(QObject *parent, int kind, const QString &title, const QString &text,
        const QList<ADialog::Action> &buttons) override;

private:
    QWidget *m_mainWindow;
};
