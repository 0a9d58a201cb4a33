#include "axisid.h"

#include <QMetaEnum>

namespace controller {

QString axisIdToString(AxisId axis)
{
    return QString::fromLatin1(QMetaEnum::fromType<AxisId>().valueToKey(axis));
}

} // namespace controller
