/*
 * Caches one flag, true while the board's model and the operator's setting both allow it, and
 * recomputes it when either source signals a change.
 */
#include "advancedmode.h"

#include "controller/cncinfo.h"
#include "managers.h"
#include "settings/mainsettings.h"

AdvancedMode::AdvancedMode(QObject *parent)
    : QObject(parent)
{
    connect(Managers::mainSettings()->advancedMode.events(), &AttrEvents::changed, this,
        &AdvancedMode::update);
    connect(Managers::cncInfo(), &controller::CncInfo::stateChanged, this, &AdvancedMode::update);
    // Picks up values already set, which no later signal would announce.
    update();
}

AdvancedMode::~AdvancedMode() = default;

AdvancedMode *AdvancedMode::instance() { return Managers::advancedMode(); }

bool AdvancedMode::isSupported()
{
    const auto model = Managers::cncInfo()->modelId();
    return model == controller::CncInfoState::DeviceId::RDX_B5
        || model == controller::CncInfoState::DeviceId::RDX_C5;
}

bool AdvancedMode::isSettingOn() { return Managers::mainSettings()->advancedMode.value(); }

bool AdvancedMode::evaluate() { return isSupported() && isSettingOn(); }

void AdvancedMode::update()
{
    const bool enabled = evaluate();
    if (enabled == m_enabled)
        return;
    // Stored before the signal, so a slot that calls isEnabled() reads the new value.
    m_enabled = enabled;
    Q_EMIT enabledChanged(enabled);
}
