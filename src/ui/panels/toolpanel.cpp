/*
 * Shows and drives the working tool by the controller's tool mode: the mode picks the page, the
 * slider that may send a speed or power, and the button that shows whether the tool works. User
 * input goes to IToolControl, whose signals come back through updateValue, updateCurrentValue and
 * updateWorking. Changes of mode or active node refresh the limits before the value, so that the
 * value meets the new range. The tool control and configuration are fetched anew at each use and
 * may be null, in which case the update methods do nothing or fall back to a neutral state.
 */
#include "toolpanel.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "gui/labelindicator.h"
#include "gui/sliderbox.h"
#include "panelimages.h"
#include "services/control/itoolcontrol.h"
#include "services/control/toolcontrol.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "ui_toolpanel.h"

#include <QDebug>

using controller::Tool;
using controller::config::Config;
using controller::config::ConfigKeys;

namespace settings_adapter {

namespace {

// Slider bounds, copied into the binder and so fixed from the moment it is made.
struct Range
{
    int minimum;
    int maximum;
};

// The value is captured as a pointer and read each time the binder runs, so it has to outlive the
// binder. The bounds are set first so that the value is applied to the new range.
ui_binders::UIBinder *rangeAndValue(SliderBox *box, Range range, BaseAttribute<int> *value)
{
    return new ui_binders::UIBinder({}, [box, range, value] {
        box->setMinimum(range.minimum);
        box->setMaximum(range.maximum);
        box->setValue(value->value());
    });
}

} // namespace

// The user's limits are taken only if their switch is on; otherwise the spindle gets 0 to 24000
// and the laser 0 to 1000. These ranges hold until updateLimits finds an active node and replaces
// them.
QList<ui_binders::UIBinder *> ToolPanel::getBinders(Ui::ToolPanel *form, MainSettings *settings)
{
    const Range spindle = settings->setSpindleRpmLimits.value()
        ? Range { settings->spindleSpeedMin.value(), settings->spindleSpeedMax.value() }
        : Range { 0, 24000 };
    const Range laser = settings->setLaserPowerLimits.value()
        ? Range { settings->laserPowerMin.value(), settings->laserPowerMax.value() }
        : Range { 0, 1000 };
    return {
        rangeAndValue(form->slbSpindle, spindle, &settings->spindleSpeed),
        rangeAndValue(form->slbLaser, laser, &settings->laserPower),
    };
}

} // namespace settings_adapter

// The adapter base gets a function instead of the pointer because bases are built before m_ui. It
// reads the member when called, so it must not be called until m_ui is set.
ToolPanel::ToolPanel(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::ToolPanel([this] { return m_ui; })
    , m_ui(new Ui::ToolPanel)
{
    registerPanelImages();
    m_ui->setupUi(this);
    // The mode lists match modeSlider: the slider that shows the speed in a mode is also the one
    // allowed to send it.
    setupSlider(m_ui->slbSpindle, tr("Speed:"), { Tool::Milling, Tool::Lathe });
    setupSlider(m_ui->slbLaser, tr("Power:"), { Tool::Laser });
    // Collapsed and disabled until a controller with a valid status is there.
    m_ui->gb_node->setChecked(false);
    setEnabled(false);
    m_ui->slbSpindle->disableWheel();
    m_ui->slbLaser->disableWheel();
}

// m_ui only holds pointers to the widgets; the widgets themselves belong to this QWidget, which
// deletes them afterwards.
ToolPanel::~ToolPanel() { delete m_ui; }

void ToolPanel::setupSlider(
    SliderBox *box, const QString &title, QList<controller::Tool::ToolType> modes)
{
    box->setTitle(title);
    // A plain label, and checked so that the box marks a controller value
    // that differs from the one asked for.
    box->setCheckable(false);
    box->setChecked(true);
    // Both sliders stay connected, and the mode is checked at each change. In laser mode, a
    // spindle slider moved by new limits or loaded settings therefore sends nothing, and the laser
    // power is not overwritten by a spindle speed.
    connect(box, &SliderBox::valueChanged, this, [this, box, modes] {
        IToolControl *tool = toolControl();
        if (tool && modes.contains(toolMode()))
            tool->setSpeed(box->value());
    });
}

IToolControl *ToolPanel::toolControl() const
{
    IControlFunctions *functions = controlFunctions();
    return functions ? functions->toolControl() : nullptr;
}

// Asks contains() first, so a configuration that has not been read yet gives None instead of a
// failed lookup.
Tool::ToolType ToolPanel::toolMode() const
{
    const Config *config = MainProviderInheritable::config();
    if (!config || !config->contains(ConfigKeys::TOOL_MODE))
        return Tool::None;
    return config->toolMode();
}

// Plasma has no slider here and gives null like an unknown mode, so callers test the result.
SliderBox *ToolPanel::modeSlider() const
{
    switch (toolMode()) {
    case Tool::Milling:
    case Tool::Lathe:
        return m_ui->slbSpindle;
    case Tool::Laser:
        return m_ui->slbLaser;
    default:
        return nullptr;
    }
}

// Connects the sources first and then calls each update once, because the signals report only
// later changes. Limits come before the value here too.
void ToolPanel::onInitDone()
{
    if (IToolControl *tool = toolControl()) {
        connect(tool, &IToolControl::speedChanged, this, &ToolPanel::updateValue);
        connect(tool, &IToolControl::cncSpeedChanged, this, &ToolPanel::updateCurrentValue);
        connect(tool, &IToolControl::workingChanged, this, &ToolPanel::updateWorking);
    }
    bindMachineStateChanges(this, [this] { updateEnabled(); });
    Config *config = MainProviderInheritable::config();
    if (config) {
        connect(config, &Config::changed, this, [this](const Config::SPtr &difference) {
            if (!difference || !difference->contains(ConfigKeys::TOOL_MODE))
                return;
            // A new mode can bring another slider and another button into use, so the page, range,
            // value and working state are all renewed, not just the page.
            updateMode();
            updateLimits();
            updateValue();
            updateWorking();
        });
    }
    m_ui->w_nodesSelector->init(config);
    connect(m_ui->w_nodesSelector, &ToolSelector::toolTypeChanged, this, [this] {
        const std::optional<Tool::ToolType> type = m_ui->w_nodesSelector->toolType();
        // Only passes the choice to the configuration. The page does not change here; that happens
        // in the handler above once Config::changed reports the tool mode.
        if (Config *config = MainProviderInheritable::config(); type && config)
            config->setToolMode(*type);
    });
    if (ExecutiveNodeManager *manager = ExecutiveNodeManager::instance()) {
        // Another node may have other limits, and the speed is set again because a new range can
        // move the slider.
        connect(manager, &ExecutiveNodeManager::activeNodeChanged, this, [this] {
            updateLimits();
            updateValue();
        });
    }
    updateMode();
    initArcIndicator();
    updateEnabled();
    updateLimits();
    updateValue();
    updateCurrentValue();
    updateWorking();
}

// Called when the group box is checked or unchecked, by the user or by updateEnabled, so a lost
// controller status also folds the content away.
void ToolPanel::on_gb_node_toggled(bool arg1)
{
    m_ui->w_content->setVisible(arg1);
    repolishWidget(this);
}

// toolToggle() takes no argument: the three tool buttons ask for the same thing, and the tool
// control decides what is switched. The checked state is set by updateWorking from what the tool
// control reports.
void ToolPanel::on_cmdLaser_clicked()
{
    if (IToolControl *tool = toolControl())
        tool->toolToggle();
}

void ToolPanel::on_cmdSpindle_clicked()
{
    if (IToolControl *tool = toolControl())
        tool->toolToggle();
}

void ToolPanel::on_cmdPlasma_clicked()
{
    if (IToolControl *tool = toolControl())
        tool->toolToggle();
}

// The page index must match the order in stkwTools: 0 for milling and lathe, 1 for laser, 2 for
// plasma. In any other mode the stack is hidden, so no button of a wrong tool can be pressed.
void ToolPanel::updateMode()
{
    switch (toolMode()) {
    case Tool::Milling:
    case Tool::Lathe:
        m_ui->stkwTools->setCurrentIndex(0);
        m_ui->stkwTools->show();
        break;
    case Tool::Laser:
        m_ui->stkwTools->setCurrentIndex(1);
        m_ui->stkwTools->show();
        break;
    case Tool::Plasma:
        m_ui->stkwTools->setCurrentIndex(2);
        m_ui->stkwTools->show();
        break;
    default:
        m_ui->stkwTools->hide();
        break;
    }
}

// The active node gives the limits, and the user's settings replace them pair by pair where
// switched on. If a node allows 0 to 24000 and the settings say 1000 to 18000, the slider runs
// from 1000 to 18000, while the laser may still follow the node. Without an active node the
// present ranges stay.
void ToolPanel::updateLimits()
{
    const ExecutiveNodeManager *manager = ExecutiveNodeManager::instance();
    const executivenode::ExecutiveNode *node = manager ? manager->activeNode() : nullptr;
    if (!node)
        return;
    int spindleMin = node->minSpindleRpm();
    int spindleMax = node->maxSpindleRpm();
    int laserMin = node->minLaserPower();
    int laserMax = node->maxLaserPower();
    if (const MainSettings *settings = mainSettings()) {
        if (settings->setSpindleRpmLimits.value()) {
            spindleMin = settings->spindleSpeedMin.value();
            spindleMax = settings->spindleSpeedMax.value();
        }
        if (settings->setLaserPowerLimits.value()) {
            laserMin = settings->laserPowerMin.value();
            laserMax = settings->laserPowerMax.value();
        }
    }
    m_ui->slbSpindle->setMaximum(spindleMax);
    m_ui->slbSpindle->setMinimum(spindleMin);
    m_ui->slbLaser->setMaximum(laserMax);
    m_ui->slbLaser->setMinimum(laserMin);
}

// Shows the speed asked for, in the slider of the current mode.
void ToolPanel::updateValue()
{
    const IToolControl *tool = toolControl();
    if (!tool)
        return;
    const int value = tool->speed();
    if (SliderBox *box = modeSlider())
        box->setValue(value);
    // While synced, the current value is taken from the same speed, so it has to move along with
    // it.
    if (tool->isSpeedSynced())
        updateCurrentValue();
    qDebug() << "[tool_panel]"
             << "Update tool slb value to" << value;
}

// Shows what the controller runs at. If 12000 is asked for and the controller reports 11800, the
// box gets 11800 when not synced and 12000 when synced.
void ToolPanel::updateCurrentValue()
{
    const IToolControl *tool = toolControl();
    if (!tool)
        return;
    const int value = tool->isSpeedSynced() ? tool->speed() : tool->cncSpeed();
    if (SliderBox *box = modeSlider())
        box->setCurrentValue(value);
    qDebug() << "[tool_panel]"
             << "Update tool slb current value to" << value;
}

// Updates only the button of the current mode. A change of mode calls this again, which brings the
// newly shown button up to date.
void ToolPanel::updateWorking()
{
    const IToolControl *tool = toolControl();
    if (!tool)
        return;
    const bool working = tool->isWorking();
    const Tool::ToolType mode = toolMode();
    switch (mode) {
    case Tool::Milling:
    case Tool::Lathe:
        m_ui->cmdSpindle->setChecked(working);
        break;
    case Tool::Laser:
        m_ui->cmdLaser->setChecked(working);
        break;
    case Tool::Plasma:
        m_ui->cmdPlasma->setChecked(working);
        break;
    default:
        break;
    }
    qDebug() << "[tool_panel]"
             << "updateWorking mode=" << Tool::toolTypeTitle(mode) << "working=" << int(working);
}

// Two separate conditions apply: a valid controller status unfolds the box, and the tool control's
// canToggle() enables the whole panel. With no tool control the panel is disabled.
void ToolPanel::updateEnabled()
{
    m_ui->gb_node->setChecked(isControllerStatusValid());
    const IToolControl *tool = toolControl();
    setEnabled(tool && tool->canToggle());
    // The buttons receive the reason as their tooltip, so the user can see why the tool cannot be
    // switched.
    const QString reason = linesRefusedReason();
    for (QWidget *button : { m_ui->cmdSpindle, m_ui->cmdLaser, m_ui->cmdPlasma })
        setToolTipReason(button, reason);
}

// To be called once, from onInitDone, as each call would add a connection. The last line shows the
// present state without waiting for a signal.
void ToolPanel::initArcIndicator()
{
    m_ui->lbl_a->setColor(Qt::blue, LabelIndicator::ActiveColor);
    if (controller::CncStatus *status = cncStatus())
        connect(status, &controller::CncStatus::thcSignalsChanged, this,
            &ToolPanel::updateArcIndicator);
    updateArcIndicator();
}

// The arc counts as present when the signal letters contain a capital A: "AU" gives true, while
// "U" or a lower-case "a" gives false. Without a status it is false as well.
void ToolPanel::updateArcIndicator()
{
    const controller::CncStatus *status = cncStatus();
    const bool arc = status && status->thcSignals().contains(QLatin1Char('A'), Qt::CaseSensitive);
    m_ui->lbl_a->updateState(0, arc ? QStringLiteral(" ") : QString(), false);
}
