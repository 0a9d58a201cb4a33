#include "tasks/restoreprogramstate.h"

#include "util/executable.h"

#include <QObject>
#include <QVariant>

namespace {

const char *const restoredProperty = "restored";

} // namespace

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
