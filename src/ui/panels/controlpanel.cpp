/*
 * Turns clicks on the machine buttons into calls on the control functions interface, and greys,
 * labels and colours the buttons from the machine's state. Each slot fetches controlFunctions()
 * anew and does nothing when it is null. updateControls() works everything out from the present
 * state and remembers nothing, so it has to be called again whenever that state may have changed.
 */
#include "ui/panels/controlpanel.h"

#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "ui/panels/dialogconfirmzerowork.h"
#include "ui/panels/frmmoveto.h"
#include "ui/panels/panelimages.h"
#include "ui/panels/panelstyle.h"
#include "ui_controlpanel.h"

ControlPanel::ControlPanel(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ControlPanel>())
{
    // Comes before setupUi(), so that the images are registered by the time the form is built.
    registerPanelImages();
    m_ui->setupUi(this);
}

ControlPanel::~ControlPanel() = default;

void ControlPanel::onInitDone()
{
    attach(this);
    if (isPortrait())
        stackGridLayoutInColumn(m_ui->gridLayout_5);
}

bool ControlPanel::isLathe() const
{
    // Whatever is not a gantry counts as a lathe, so a further machine type would get the XZ
    // wording too.
    return mainSettings()->machineType.value() != machine::Gantry;
}

void ControlPanel::updateControls()
{
    // The reset among them goes, lines or not; the others follow their own
    // predicates.
    m_ui->grpControl->setEnabled(isControllerOnlineForStops());
    // With no control functions the buttons keep their last enabled state, while the tooltips and
    // the colour below are still refreshed.
    if (IControlFunctions *control = controlFunctions()) {
        m_ui->cmdHome->setEnabled(control->canHome());
        const bool ready = control->isMachineReady();
        m_ui->cmdZeroXY->setEnabled(ready);
        m_ui->cmdMoveTo->setEnabled(ready);
        m_ui->cmdAxisReturn->setEnabled(ready);
        m_ui->cmdSafePosition->setEnabled(control->canMoveToSafePosition());
        m_ui->cmdTouch->setEnabled(control->canProbeZ());
        m_ui->cmdUnlock->setEnabled(control->canUnlock());
    }
    const bool lathe = isLathe();
    m_ui->cmdZeroXY->setToolTip(lathe ? tr("Zero XZ") : tr("Zero XY"));
    m_ui->cmdAxisReturn->setToolTip(
        lathe ? tr("Move to working X=0,Z=0") : tr("Move to working X=0,Y=0"));
    const QString reason = linesRefusedReason();
    // Runs after the plain tooltips are set, since setToolTip() replaces the whole text and would
    // wipe a reason written earlier.
    for (QAbstractButton *button : m_ui->grpControl->findChildren<QAbstractButton *>()) {
        if (button != m_ui->cmdReset)
            setToolTipReason(button, reason);
    }
    setThemeClassOnChange(m_ui->cmdHome,
        cncStatus()->isHomingDone() ? QStringLiteral("btn success") : QStringLiteral("btn danger"));
}

void ControlPanel::on_cmdHome_clicked()
{
    if (IControlFunctions *control = controlFunctions())
        control->home();
}

void ControlPanel::on_cmdTouch_clicked()
{
    if (IControlFunctions *control = controlFunctions())
        control->probeZ();
}

void ControlPanel::on_cmdZeroXY_clicked()
{
    if (mainSettings()->confirmZeroWork.value()) {
        DialogConfirmZeroWork box(isLathe() ? QStringLiteral("XZ") : QStringLiteral("XY"), this);
        // Escape counts as No here, because No is the box's only button with a rejecting role.
        if (box.exec() == QMessageBox::No)
            return;
    }
    if (IControlFunctions *control = controlFunctions())
        control->zeroXY();
}

void ControlPanel::on_cmdMoveTo_clicked()
{
    auto *dialog = new frmMoveTo(cncDataProvider(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Deletion on close is deferred to the event loop, so the dialog still exists when its command
    // is read here.
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        if (result != QDialog::Accepted)
            return;
        if (IControlFunctions *control = controlFunctions())
            control->moveTo(dialog->command());
    });
    dialog->open();
}

void ControlPanel::on_cmdAxisReturn_clicked()
{
    if (IControlFunctions *control = controlFunctions())
        control->moveToWorkXY0();
}

void ControlPanel::on_cmdSafePosition_clicked()
{
    if (IControlFunctions *control = controlFunctions())
        control->moveToSafePosition();
}

void ControlPanel::on_cmdReset_clicked()
{
    if (IControlFunctions *control = controlFunctions())
        control->reset();
}

void ControlPanel::on_cmdUnlock_clicked()
{
    if (IControlFunctions *control = controlFunctions())
        control->unlock();
}
