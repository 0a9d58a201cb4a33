/*
 * Saves XDG_DATA_HOME before overwriting it and restores it on destruction, so overlapping objects
 * must end in reverse order.
 */
#include "tempdatalocation.h"

#include <QDir>

namespace support {

namespace {
const char variable[] = "XDG_DATA_HOME";
} // namespace

TemporaryDataLocation::TemporaryDataLocation(const QString &subPath)
    : m_previous(qgetenv(variable))
    , m_hadPrevious(qEnvironmentVariableIsSet(variable))
{
    m_root = subPath.isEmpty() ? m_dir.path() : m_dir.path() + QLatin1Char('/') + subPath;
    QDir().mkpath(m_root);
    qputenv(variable, QFile::encodeName(m_root));
}

TemporaryDataLocation::~TemporaryDataLocation()
{
    // qgetenv gives an empty array for both unset and empty; the flag tells them apart.
    if (m_hadPrevious)
        qputenv(variable, m_previous);
    else
        qunsetenv(variable);
}

} // namespace support
