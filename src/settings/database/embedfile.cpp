/*
 * Wraps a borrowed block of bytes and copies it out as a byte array or UTF-8 text, with the
 * configuration template as one such block.
 */
#include "settings/database/embedfile.h"

#include "resources/configtemplate.h"

EmbedFile::EmbedFile(const char *data, int size)
    : m_data(data)
    , m_size(size)
{ }

EmbedFile::~EmbedFile() = default;

QByteArray EmbedFile::toByteArray() const { return QByteArray(m_data, m_size); }

QString EmbedFile::toString() const { return QString::fromUtf8(m_data, m_size); }

config::config()
    : EmbedFile(resources::configTemplateData, resources::configTemplateSize)
{ }
