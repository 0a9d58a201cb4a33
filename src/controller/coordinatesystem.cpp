/*
 * Translates between the enumerator names and their G-code spelling and tracks the current system.
 * setCurrentName() is where m_current changes; select() builds on it and also sends a change made
 * on the station's side. restore() only asks for the saved system and leaves m_current as it is
 * until a name is set again.
 */
#include "coordinatesystem.h"

#include <QDebug>
#include <QMetaEnum>

namespace controller {

namespace {

// -1 when the name is no type.
int typeValue(const QString &name)
{
    // Enumerators cannot contain a dot, so "g59.1" is looked up as "G59_1".
    const QByteArray key = name.toUpper().replace(QLatin1Char('.'), QLatin1Char('_')).toLatin1();
    bool ok = false;
    const int value
        = QMetaEnum::fromType<CoordinateSystem::Type>().keyToValue(key.constData(), &ok);
    return ok ? value : -1;
}

} // namespace

CoordinateSystem::CoordinateSystem(QObject *parent)
    : QObject(parent)
{ }

QString CoordinateSystem::typeName(Type type)
{
    // Without this the enumerator's own key, "CURRENT", would come out as if it were a G-code.
    if (type == CURRENT)
        return {};
    const char *key = QMetaEnum::fromType<Type>().valueToKey(type);
    return QString::fromLatin1(key).replace(QLatin1Char('_'), QLatin1Char('.'));
}

void CoordinateSystem::forEachType(const std::function<void(Type, int)> &visit)
{
    // Relies on G54 to G59_2 being consecutive: values 1 to 8 give the indexes 0 to 7.
    for (int value = G54; value <= G59_2; ++value)
        visit(Type(value), value - G54);
}

bool CoordinateSystem::setCurrentName(const QString &name)
{
    const int value = typeValue(name);
    if (value < 0 || Type(value) == m_current)
        return false;
    m_current = Type(value);
    qDebug() << "Current coordinate system changed" << m_current;
    Q_EMIT changed();
    return true;
}

bool CoordinateSystem::select(const QString &name, bool fromController)
{
    const bool changedNow = setCurrentName(name);
    if (changedNow && !fromController)
        Q_EMIT sendCommand(name);
    return changedNow;
}

CoordinateSystem::Type CoordinateSystem::typeFromName(const QString &name) const
{
    const int value = typeValue(name);
    return value < 0 ? m_current : Type(value);
}

void CoordinateSystem::restore()
{
    if (m_saved != CURRENT)
        Q_EMIT sendCommand(typeName(m_saved));
    m_saved = CURRENT;
}

} // namespace controller
