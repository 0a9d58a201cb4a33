#pragma once

#include <QByteArray>
#include <QString>

namespace support {

// Writes a theme folder "themes/<folder>" into the application directory:
// its "settings.ini" and, unless the sheet is null, a "theme.rcc" that the
// resource compiler builds in binary mode around the sheet. False with a
// warning when a step fails.
bool writeThemeFolder(const QString &folder, const QString &settings, const QByteArray &sheet);

} // namespace support
