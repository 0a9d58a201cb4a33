#include "tasks/restoreprogramstate.h"

#include "tasks/tasklistholder.h"
#include "util/executable.h"

#include <QVariant>

namespace {

const char *const restoredProperty = "restored";

} // namespace

RestoreProgramState::RestoreProgramState(
    controller::CncDataProxyProvider *provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
{ }

RestoreProgramState::~RestoreProgramState() = default;

bool RestoreProgramState::isRestored(const Executable *executable)
{
    const QObject *token = executable ? executable->runToken() : nullptr;
    return token && token->property(restoredProperty).toBool();
}

void RestoreProgramState::markRestored(Executable *executable)
{
    if (QObject *token = executable ? executable->runToken() : nullptr)
        token->setProperty(restoredProperty, true);
}
