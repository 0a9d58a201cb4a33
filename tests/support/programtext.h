#pragma once

#include "gcode/programdata.h"
#include "gcode/programline.h"

#include <QStringList>

namespace support {

// The program's lines as text; none for data that holds no G-code lines.
inline QStringList programLines(const AProgramData *data)
{
    const auto *lines = qobject_cast<const ProgramData *>(data);
    QStringList texts;
    for (int i = 0; lines && i < lines->lineCount(); ++i)
        texts << lines->lineAt(i)->toString();
    return texts;
}

} // namespace support
