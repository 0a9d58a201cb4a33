/*
 * Keeps script variables as dynamic properties of an inner QObject, and the last probe position as
 * six axis values.
 */
#include "scriptvars.h"

ScriptVars::ScriptVars(QObject *parent)
    : QObject(parent)
{ }

ScriptVars::~ScriptVars() = default;

void ScriptVars::setVar(const QString &name, const QVariant &value)
{
    if (name.isEmpty())
        return;
    // The name is encoded as UTF-8 here and in var(); both must agree, or a stored variable would
    // not be found.
    m_vars.setProperty(name.toUtf8().constData(), value);
    Q_EMIT varChanged(name, value);
}

QVariant ScriptVars::var(const QString &name) const
{
    if (name.isEmpty())
        return QVariant();
    return m_vars.property(name.toUtf8().constData());
}

void ScriptVars::setProbeCoordinates(double x, double y, double z, double a, double b, double c)
{
    m_probeCoordinates.setX(x);
    m_probeCoordinates.setY(y);
    m_probeCoordinates.setZ(z);
    m_probeCoordinates.setA(a);
    m_probeCoordinates.setB(b);
    m_probeCoordinates.setC(c);
}
