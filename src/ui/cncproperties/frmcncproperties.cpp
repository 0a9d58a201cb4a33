#include "frmcncproperties.h"

#include "controller/cncdataprovider.h"
#include "services/mainproviderinheritable.h"
#include "ui/cncproperties/axeswidgetset.h"
#include "ui_frmcncproperties.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

QPointer<frmCncProperties> &openDialog()
{
    static QPointer<frmCncProperties> dialog;
    return dialog;
}

} // namespace

frmCncProperties::frmCncProperties(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::frmCncProperties)
{
    ui->setupUi(this);
    // The pages scroll: on a small or portrait screen the window shrinks to it.
    if (const QScreen *shownOn = parent ? parent->screen() : QGuiApplication::primaryScreen())
        resize(size().boundedTo(shownOn->availableGeometry().size()));
    // Without an application (a test of the form alone) nothing was reported.
    const controller::CncDataProxyProvider *provider = MainProviderInheritable::cncDataProvider();
    m_axesWidgets.reset(new AxesWidgetSet(*ui, provider ? provider->info.object() : nullptr));
    // The coordinates on the limit switches matter only while they are set.
    connect(ui->checkBoxSetMachineOriginToZero, &QCheckBox::stateChanged, ui->w_limitSwitchCoord,
        [this](int state) { ui->w_limitSwitchCoord->setVisible(state != Qt::Unchecked); });
}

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
