#include "scriptvars.h"

ScriptVars::ScriptVars(QObject *parent)
    : QObject(parent)
{ }

ScriptVars::~ScriptVars() = default;

void ScriptVars::setVar(const QString &name, const QVariant &value)
{
    if (name.isEmpty())
        return;
    m_vars.setProperty(name.toUtf8().constData(), value);
    Q_EMIT varChanged(name, value);
}

QVariant ScriptVars::var(const QString &name) const
{
    if (name.isEmpty())
        return QVariant();
    return m_vars.property(name.toUtf8().constData());
}
