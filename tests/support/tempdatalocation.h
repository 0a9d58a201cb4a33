#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace support {

// Points Qt's per-user data folders (XDG_DATA_HOME) at a fresh temporary
// folder while it exists, so that what the station keeps there lands in the
// test's own folder. The sub-path lets a test give the folder awkward
// characters. One at a time.
class TemporaryDataLocation
{
public:
    explicit TemporaryDataLocation(const QString &subPath = QString());
    ~TemporaryDataLocation();

    TemporaryDataLocation(const TemporaryDataLocation &) = delete;
    TemporaryDataLocation &operator=(const TemporaryDataLocation &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // What XDG_DATA_HOME now holds.
    const QString &root() const { return m_root; }

private:
    QTemporaryDir m_dir;
    QString m_root;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace support
