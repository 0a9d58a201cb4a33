#pragma once

#include <QByteArray>
#include <QString>

// A block of bytes built into the program. It only borrows the block, so
// copies are cheap and the bytes are never freed.
class EmbedFile
{
public:
    EmbedFile(const char *data, int size);
    virtual ~EmbedFile();

    EmbedFile(const EmbedFile &) = default;
    EmbedFile &operator=(const EmbedFile &) = default;

    const char *data() const { return m_data; }
    int size() const { return m_size; }

    QByteArray toByteArray() const;
    // Bytes that are no UTF-8 read as replacement characters.
    QString toString() const;

private:
    const char *m_data;
    int m_size;
};

// The template machine database: written as "config.db" when that file does
// not exist yet.
class config : public EmbedFile
{
public:
    config();
};
