#include "machineposition.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"

#include <QRegularExpression>

namespace controller {

bool isMachinePositionKnown(const config::Config *config)
{
    return config && config->contains(config::ConfigKeys::HOMING_ENABLE) && config->homingEnabled();
}

bool goesToMachinePosition(const QStringList &lines)
{
    static const QRegularExpression machinePosition(
        QStringLiteral("G0*53(?![\\d.])"), QRegularExpression::CaseInsensitiveOption);
    return !lines.filter(machinePosition).isEmpty();
}

} // namespace controller
