/*
 * Tells drawings by their file suffix and gives each conversion a DxfToGcode of its own, so no
 * elements outlive a call.
 */
#include "fileconverter.h"

#include "dxftogcode.h"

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
    DxfToGcode conversion(m_device);
    return conversion.convert(settings, title);
}

} // namespace dxf
