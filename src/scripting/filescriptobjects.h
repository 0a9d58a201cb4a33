#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QFile;
class QTextStream;

// One text file a macro opened, read and written as UTF-8. Text written
// reaches the file when the stream is flushed: at close, or when the object
// goes, which the factory makes happen at the end of the macro's run at the
// latest.
class FileObj : public QObject
{
    Q_OBJECT
public:
    // Takes the open file.
    FileObj(std::unique_ptr<QFile> file, QObject *parent = nullptr);
    ~FileObj() override;

    // Everything from the file's start; empty once closed.
    Q_INVOKABLE QString read();
    // The text as it is, no line end added; nothing once closed.
    Q_INVOKABLE void write(const QString &text);
    Q_INVOKABLE void close();

private:
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QTextStream> m_stream;
};

// `$.file`: opens text files for macros. The files it hands out are its
// children, so they are flushed and closed when the macro's run ends.
class FileFactory : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // flag exactly "r" (an existing file), "w" (emptied or created) or "a"
    // (appended to or created); null for any other flag or a file that does
    // not open.
    Q_INVOKABLE FileObj *open(const QString &filePath, const QString &flag);
    Q_INVOKABLE FileObj *open(const QString &filePath);
};
