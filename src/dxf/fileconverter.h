#pragma once

#include <QObject>
#include <QString>

class QIODevice;

namespace dxf {

class GenerationSettings;

// Turns a DXF drawing read from an open device into a G-code program.
class FileConverter : public QObject
{
    Q_OBJECT

public:
    // The device stays the caller's and must outlive the converter.
    explicit FileConverter(QIODevice *device);

    // The suffix decides, in any letter case: a drawing named "PART.DXF"
    // must never be read as G-code text and streamed to the machine.
    static bool isDxf(const QString &fileName);

    // The G-code text of the drawing, with the title as a comment in its
    // header. Throws the reason as a QString when the drawing cannot be
    // converted. The settings stay the caller's.
    QString convert(const GenerationSettings *settings, const QString &title);

private:
    QIODevice *m_device;
};

} // namespace dxf
