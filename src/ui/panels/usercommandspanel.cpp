/*
 * Turns clicks on the panel's buttons into configuration writes and one direct command, and turns
 * controller reports back into button states. onInitDone() copies the present values and then
 * subscribes to later ones, so configuration and status signals keep the buttons current. The
 * configuration buttons act on clicked, which setting them from code does not raise; the
 * mobile-app button acts on toggled, so code that sets it has to block its signals first.
 */
#include "usercommandspanel.h"

#include "controller/config/configkeys.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "panelimages.h"
#include "settings/mainsettings.h"
#include "ui_usercommandspanel.h"

#include <QMessageBox>
#include <QSignalBlocker>

using controller::config::Config;
using controller::config::ConfigKeys;

namespace settings_adapter {

QList<ui_binders::UIBinder *> UserCommandsPanel::getBinders(
    Ui::UserCommandsPanel *form, MainSettings *settings)
{
    return { new ui_binders::Checked<GroupBox *>(
        form->grpUserCommands, new ui_binders::StorageFilter<bool>(&settings->userCommandsPanel)) };
}

} // namespace settings_adapter

// The adapter base is built before m_ui, so it gets a lambda that reads the pointer when called,
// not the pointer itself.
UserCommandsPanel::UserCommandsPanel(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::UserCommandsPanel([this] { return m_ui.get(); })
    , m_ui(std::make_unique<Ui::UserCommandsPanel>())
{
    registerPanelImages();
    m_ui->setupUi(this);
    m_busyBox = new QMessageBox(QMessageBox::Critical, windowTitle(),
        tr("Action forbidden, controller is busy."), QMessageBox::Ok, this,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Shown by its settings, once they are applied.
    hide();
}

UserCommandsPanel::~UserCommandsPanel() = default;

void UserCommandsPanel::onInitDone()
{
    attach(this);
    if (isPortrait())
        stackGridLayoutInColumn(m_ui->gridLayout_70);
    Config *config = MainProviderInheritable::config();
    // The signal connected below reports later changes, so the present values are applied here.
    // Passing the whole configuration as the change lets through both keys if it holds them.
    if (config)
        applyConfig(*config);
    updateMobileAppButton();
    if (config) {
        connect(config, &Config::changed, this,
            [this](const Config::SPtr &changed) { applyConfig(changed); });
    }
    if (controller::CncStatus *status = cncStatus()) {
        connect(status, &controller::CncStatus::mpgChanged, this,
            &UserCommandsPanel::updateMobileAppButton);
    }
}

void UserCommandsPanel::updateControls()
{
    const bool ready = isMachineReady();
    m_ui->cmdDisableSteppers->setEnabled(ready);
    m_ui->cmdSoftLimits->setEnabled(ready);
    const controller::connection::Connection *link = connection();
    const controller::CncStatus *status = cncStatus();
    m_ui->cmdMobileApp->setEnabled(link && link->isOpen() && status && !status->isDesktopAppMode());
}

void UserCommandsPanel::applySettings()
{
    if (MainSettings *settings = mainSettings())
        setVisible(settings->panelUserCommandsVisible.value());
}

void UserCommandsPanel::applyConfig(const Config::SPtr &changed)
{
    if (changed)
        applyConfig(*changed);
}

void UserCommandsPanel::applyConfig(const Config &changed)
{
    // Read from the current configuration: the change may hold only its keys.
    const Config *config = MainProviderInheritable::config();
    if (!config)
        return;
    // A key must be in the change and in the configuration: a change of $20 alone leaves the
    // steppers button as it is. setChecked() raises toggled but not clicked, so showing a value
    // does not write it back.
    if (changed.contains(ConfigKeys::SOFT_LIMITS_ENABLE)
        && config->contains(ConfigKeys::SOFT_LIMITS_ENABLE))
        m_ui->cmdSoftLimits->setChecked(config->softLimitsEnabled());
    if (changed.contains(ConfigKeys::DISABLE_STEPPERS_CHECKED)
        && config->contains(ConfigKeys::DISABLE_STEPPERS_CHECKED))
        m_ui->cmdDisableSteppers->setChecked(config->disableSteppersChecked());
}

// Runs at start and on each mpgChanged. With signals unblocked, the end of mobile-app mode would
// uncheck the button, run on_cmdMobileApp_toggled(false) and could send $MPG=0 without a click. A
// missing status shows as not active.
void UserCommandsPanel::updateMobileAppButton()
{
    const controller::CncStatus *status = cncStatus();
    const bool mobileApp = status && status->isMobileAppMode();
    // The status sets the button; only the operator's release acts.
    const QSignalBlocker blocker(m_ui->cmdMobileApp);
    m_ui->cmdMobileApp->setChecked(mobileApp);
    m_ui->cmdMobileApp->setToolTip(
        mobileApp ? tr("Deactivate mobile app") : tr("Mobile app not active"));
}

void UserCommandsPanel::on_cmdSoftLimits_clicked(bool checked)
{
    writeSetting(ConfigKeys::SOFT_LIMITS_ENABLE, checked ? 1 : 0);
}

void UserCommandsPanel::on_cmdDisableSteppers_clicked(bool checked)
{
    // The value runs opposite to the button: checked writes 0, unchecked writes 7.
    writeSetting(ConfigKeys::DISABLE_STEPPERS_CHECKED, checked ? 0 : 7);
}

void UserCommandsPanel::writeSetting(int key, int value)
{
    // A configuration that tracks changes announces this one as the write
    // ends, and the controller link sends it; an absent key is inserted.
    if (Config *config = MainProviderInheritable::config())
        config->set(key, value);
}

void UserCommandsPanel::on_cmdMobileApp_toggled(bool checked)
{
    if (checked)
        return;
    const controller::CncStatus *status = cncStatus();
    if (status && status->isIdleOrAlarm()) {
        // The mobile-app indicator follows from the next report.
        if (controller::Controller *cnc = controller())
            cnc->send(QStringLiteral("$MPG=0"));
        return;
    }
    {
        // Refused, also when there is no status: the button has already changed to released, so it
        // is checked again without raising toggled a second time.
        const QSignalBlocker blocker(m_ui->cmdMobileApp);
        m_ui->cmdMobileApp->setChecked(true);
    }
    m_busyBox->setWindowModality(Qt::WindowModal);
    // open() returns at once, so controller reports are still handled while the message stands.
    // The box is a child of the panel and is used again next time.
    m_busyBox->open();
}

void UserCommandsPanel::on_grpUserCommands_toggled(bool checked)
{
    repolishWidget(m_ui->widgetUserCommands);
    m_ui->widgetUserCommands->setVisible(checked);
}
