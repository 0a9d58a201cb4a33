#pragma once

#include <QString>
#include <QTemporaryDir>

namespace support {

// Points the station's application directory at a fresh temporary folder
// while it exists, so that "settings.ini", "cnc_cfg.ini" and the like are read
// and written there. One at a time.
class TemporaryApplicationDirectory
{
public:
    TemporaryApplicationDirectory();
    ~TemporaryApplicationDirectory();

    TemporaryApplicationDirectory(const TemporaryApplicationDirectory &) = delete;
    TemporaryApplicationDirectory &operator=(const TemporaryApplicationDirectory &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // The path of a file in the folder.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace support
