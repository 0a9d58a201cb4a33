#include "fileconverter.h"

#include <QFileInfo>

namespace dxf {

FileConverter::FileConverter(QIODevice *device)
    : m_device(device)
{ }

bool FileConverter::isDxf(const QString &fileName)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0;
}

QString FileConverter::convert(const GenerationSettings *settings, const QString &title)
{
    Q_UNUSED(settings)
    Q_UNUSED(title)
    // No reader for drawings is built in yet; refusing is the only safe answer.
    throw tr("Can't convert the DXF drawing: this version has no DXF converter");
}

} // namespace dxf
