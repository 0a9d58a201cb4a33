#pragma once

#include "dxfelement.h"

#include <QObject>
#include <QString>

class QIODevice;

namespace dxf {

class GenerationSettings;

// One conversion: the reader's elements, then the generator's program.
class DxfToGcode : public QObject
{
    Q_OBJECT

public:
    // The device stays the caller's and must outlive the conversion.
    explicit DxfToGcode(QIODevice *device, QObject *parent = nullptr);
    ~DxfToGcode() override;

    // The chords the drawing may have; DxfElement::maxDrawingChords unless
    // set.
    void setMaxChords(int chords) { m_maxChords = chords; }

    // Reads the drawing into the element list, replacing what it held.
    void parse(const GenerationSettings *settings);
    // The program of the element list, which is emptied.
    QString generate(const GenerationSettings *settings, const QString &title);
    // parse, then generate. Every refusal is thrown as a QString that names
    // the reason and, for the drawing's faults, the file line.
    QString convert(const GenerationSettings *settings, const QString &title);

private:
    QIODevice *m_device;
    int m_maxChords = DxfElement::maxDrawingChords;
    ElementList m_elements;
};

} // namespace dxf
