/*
 * Keeps one path override for the whole process in a function-local static, created at first use;
 * an empty one counts as unset.
 */
#include "settings/database/applicationdir.h"

#include <QCoreApplication>

namespace {

QString &overridden()
{
    static QString path;
    return path;
}

} // namespace

QString applicationDir()
{
    const QString &path = overridden();
    return path.isEmpty() ? QCoreApplication::applicationDirPath() : path;
}

void setApplicationDir(const QString &path) { overridden() = path; }
