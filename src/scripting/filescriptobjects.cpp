/*
 * Gives scripts text files. FileFactory::open turns a flag into an open mode and returns a
 * FileObj, or null for an unknown flag, a missing file to read or a failed open. The FileObj then
 * reads and writes UTF-8 through a single stream until it is closed.
 */
#include "filescriptobjects.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

FileObj::FileObj(std::unique_ptr<QFile> file, QObject *parent)
    : QObject(parent)
    , m_file(std::move(file))
    , m_stream(std::make_unique<QTextStream>(m_file.get()))
{
    m_stream->setCodec("UTF-8");
}

FileObj::~FileObj() { close(); }

QString FileObj::read()
{
    if (!m_file->isOpen())
        return {};
    // Rewinds first, so every call returns the whole text and not just the rest.
    m_stream->seek(0);
    return m_stream->readAll();
}

void FileObj::write(const QString &text)
{
    if (m_file->isOpen())
        *m_stream << text;
}

void FileObj::close()
{
    if (!m_file->isOpen())
        return;
    // Must precede closing the file, because buffered text still needs an open device.
    m_stream->flush();
    m_file->close();
}

FileObj *FileFactory::open(const QString &filePath, const QString &flag)
{
    QIODevice::OpenMode mode;
    if (flag == QLatin1String("r"))
        mode = QIODevice::ReadOnly | QIODevice::Text;
    else if (flag == QLatin1String("w"))
        mode = QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Text;
    else if (flag == QLatin1String("a"))
        mode = QIODevice::ReadWrite | QIODevice::Append | QIODevice::Text;
    else
        return nullptr;
    if (flag == QLatin1String("r") && !QFileInfo::exists(filePath))
        return nullptr;
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(mode))
        return nullptr;
    return new FileObj(std::move(file), this);
}

FileObj *FileFactory::open(const QString &filePath) { return open(filePath, QStringLiteral("r")); }
