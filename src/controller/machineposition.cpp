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
    // The controller reads a word through blanks ("G 53") and a number with
    // a fraction of zero as the whole one ("G53.0"); G53.1 is another word.
    static const QRegularExpression machinePosition(
        QStringLiteral("G0*53(\\.0*)?(?![\\d.])"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (QString line : lines) {
        if (line.remove(blanks).contains(machinePosition))
            return true;
    }
    return false;
}

} // namespace controller
