#include "axisid.h"

#include <QMetaEnum>

namespace controller {

QString axisIdToString(AxisId axis)
{
    return QString::fromLatin1(QMetaEnum::fromType<AxisId>().valueToKey(axis));
}

int axisIdFromString(const QString &text)
{
    // Compared key by key: QMetaEnum::keyToValue would also take the scoped
    // form "controller::X".
    const QMetaEnum axes = QMetaEnum::fromType<AxisId>();
    for (int i = 0; i < axes.keyCount(); ++i) {
        if (text == QLatin1String(axes.key(i)))
            return axes.value(i);
    }
    return -1;
}

AxisId toAxisId(const QString &text, AxisId fallback)
{
    const int axis = axisIdFromString(text);
    return axis < 0 ? fallback : AxisId(axis);
}

} // namespace controller
