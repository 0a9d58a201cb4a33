#pragma once

#include <QString>

// The folder of the program, where "settings.ini", "config.db" and the other
// files of the installation live: Qt's application directory unless a folder
// was set in its place.
QString applicationDirectory();

// Puts a folder in place of Qt's application directory (tests run the stores
// on a folder of their own); an empty path returns to Qt's.
void setApplicationDirectory(const QString &path);
