#pragma once

#include <QFile>
#include <QString>
#include <QtEndian>

namespace support {

// How many write transactions an SQLite database file has committed: the
// change counter of its header. 0 when the file cannot be read.
inline quint32 databaseCommits(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(28);
    return header.size() == 28 ? qFromBigEndian<quint32>(header.constData() + 24) : 0;
}

} // namespace support
