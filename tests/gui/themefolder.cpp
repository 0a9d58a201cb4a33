/*
 * Writes the settings straight into the theme folder, then runs the resource compiler on a
 * temporary source tree for the sheet. A failed step returns false and leaves in place what was
 * already written.
 */
#include "themefolder.h"

#include "settings/database/theme.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace support {

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // Comparing the sizes also catches a partial write.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qWarning() << "cannot write" << path;
        return false;
    }
    return true;
}

} // namespace

bool writeThemeFolder(const QString &folder, const QString &settings, const QByteArray &sheet)
{
    const QString path = themesDirectory() + folder;
    if (!QDir().mkpath(path)
        || !writeFile(path + QStringLiteral("/settings.ini"), settings.toUtf8()))
        return false;
    // An empty sheet that is not null still gets a resource file.
    if (sheet.isNull())
        return true;

    // Removed with its contents when the function returns, so the compiler writes its result
    // directly into the theme folder.
    QTemporaryDir source;
    if (!QDir(source.path()).mkdir(QStringLiteral("styles"))
        || !writeFile(source.filePath(QStringLiteral("styles/default.qss")), sheet)
        || !writeFile(source.filePath(QStringLiteral("theme.qrc")),
            "<RCC><qresource prefix=\"/\"><file>styles/default.qss</file></qresource></RCC>"))
        return false;
    QProcess rcc;
    rcc.start(QStringLiteral(CNC_RCC),
        { QStringLiteral("--binary"), source.filePath(QStringLiteral("theme.qrc")),
            QStringLiteral("-o"), path + QStringLiteral("/theme.rcc") });
    if (!rcc.waitForFinished(60000) || rcc.exitCode() != 0) {
        qWarning() << "rcc failed:" << rcc.readAllStandardError();
        return false;
    }
    return true;
}

} // namespace support
