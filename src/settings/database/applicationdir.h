#pragma once

#include <QString>

// The folder that relative data paths such as "config.db" resolve against:
// the program's own folder, unless setApplicationDir has pointed it elsewhere
// (tests point it at a temporary folder).
QString applicationDir();

// An empty path returns to the program's own folder.
void setApplicationDir(const QString &path);
