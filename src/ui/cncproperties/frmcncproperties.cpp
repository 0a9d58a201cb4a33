#include "frmcncproperties.h"

#include <QPointer>

namespace {

QPointer<frmCncProperties> &openDialog()
{
    static QPointer<frmCncProperties> dialog;
    return dialog;
}

} // namespace

frmCncProperties::frmCncProperties(QWidget *parent)
    : QDialog(parent)
{ }

frmCncProperties::~frmCncProperties()
{
    if (openDialog() == this)
        openDialog() = nullptr;
}

frmCncProperties *frmCncProperties::instance() { return openDialog(); }

void frmCncProperties::showEvent(QShowEvent *event)
{
    openDialog() = this;
    QDialog::showEvent(event);
}

void frmCncProperties::hideEvent(QHideEvent *event)
{
    if (openDialog() == this)
        openDialog() = nullptr;
    QDialog::hideEvent(event);
}
