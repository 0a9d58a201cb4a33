#include "configchangescope.h"

#include "config.h"

namespace controller::config {

ConfigChangeScope::ConfigChangeScope(Config *target, const Config *source)
    : m_target(target)
    , m_snapshot(std::make_unique<Config>(*target, source && source->isFromController()))
{
    m_target->m_tracking = false;
}

ConfigChangeScope::~ConfigChangeScope()
{
    Config::SPtr difference = Config::difference(*m_target, *m_snapshot);
    // Tracking comes back before the signal, so receivers that write into the
    // same configuration get scopes and signals of their own.
    m_target->m_tracking = true;
    m_snapshot.reset();
    if (difference)
        Q_EMIT m_target->changed(difference);
}

} // namespace controller::config
