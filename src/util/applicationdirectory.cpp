/*
 * Keeps one override string, which the setter writes and the getter checks at each call.
 */
#include "applicationdirectory.h"

#include <QCoreApplication>

namespace {
QString &overridingDirectory()
{
    // Constructed on first use, whatever the order of static initialisation.
    static QString directory;
    return directory;
}
} // namespace

QString applicationDirectory()
{
    const QString &directory = overridingDirectory();
    return directory.isEmpty() ? QCoreApplication::applicationDirPath() : directory;
}

void setApplicationDirectory(const QString &path) { overridingDirectory() = path; }
