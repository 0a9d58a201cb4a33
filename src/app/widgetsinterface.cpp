/*
 * Answers each request with a new WidgetsDialog, giving it the caller's parent object and,
 * separately, the main window to open over.
 */
#include "widgetsinterface.h"

#include "widgetsdialog.h"

#include <QWidget>

WidgetsInterface::WidgetsInterface(QWidget *mainWindow)
    : AUserInterface(mainWindow)
    , m_mainWindow(mainWindow)
{ }

WidgetsInterface::~WidgetsInterface() = default;

ADialog *WidgetsInterface::createDialog(QObject *parent, int kind, const QString &title,
    const QString &text, const QList<ADialog::Action> &buttons)
{
    return new WidgetsDialog(kind, title, text, buttons, m_mainWindow, parent);
}
