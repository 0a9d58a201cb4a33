/*
 * Keeps one cached flag in step with two sources, the operator's setting and the model of the
 * connected board. A change of either runs update, which evaluates both again and signals only
 * when the result differs.
 */
#include "advancedmode.h"

#include "controller/cncinfo.h"
#include "settings/mainsettings.h"

namespace {

AdvancedMode *theMode = nullptr;

} // namespace

AdvancedMode::AdvancedMode(MainSettings *settings, controller::CncInfo *info, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_info(info)
{
    theMode = this;
    connect(m_settings->advancedMode.events(), &AttrEvents::changed, this, &AdvancedMode::update);
    connect(m_info, &controller::CncInfo::stateChanged, this, &AdvancedMode::update);
    // Sets the starting value. Nobody can be connected to enabledChanged yet, so users read
    // isEnabled first and then follow the signal.
    update();
}

AdvancedMode::~AdvancedMode()
{
    // A newer instance may have taken the pointer; an older one going away must not clear it.
    if (theMode == this)
        theMode = nullptr;
}

AdvancedMode *AdvancedMode::instance() { return theMode; }

bool AdvancedMode::isSupported() const
{
    const auto model = m_info->modelId();
    return model == controller::CncInfoState::DeviceId::RDX_B5
        || model == controller::CncInfoState::DeviceId::RDX_C5;
}

bool AdvancedMode::isSettingOn() const { return m_settings->advancedMode.value(); }

bool AdvancedMode::evaluate() const { return isSupported() && isSettingOn(); }

void AdvancedMode::update()
{
    const bool enabled = evaluate();
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged(enabled);
}
