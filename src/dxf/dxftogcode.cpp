/*
 * Runs a conversion in two steps that share one element list: parse fills it from the device, and
 * generate passes it to a generator, which deletes the elements as it writes.
 */
#include "dxftogcode.h"

#include "dxfparser.h"
#include "gcodegenerator.h"
#include "generationsettings.h"

namespace dxf {

DxfToGcode::DxfToGcode(QIODevice *device, QObject *parent)
    : QObject(parent)
    , m_device(device)
{ }

DxfToGcode::~DxfToGcode() { qDeleteAll(m_elements); }

void DxfToGcode::parse(const GenerationSettings *settings)
{
    if (!settings)
        throw GcodeGenerator::failure(tr("there are no conversion settings"));
    // Emptied before reading, so that a parse that throws leaves no deleted pointers for the
    // destructor to delete again.
    qDeleteAll(m_elements);
    m_elements.clear();
    DxfParser parser;
    parser.setMaxChords(m_maxChords);
    try {
        m_elements = parser.parse(m_device, settings->arcTolerance());
    } catch (const QString &reason) {
        throw GcodeGenerator::failure(reason);
    }
}

QString DxfToGcode::generate(const GenerationSettings *settings, const QString &title)
{
    GcodeGenerator generator(settings);
    return generator.generate(m_elements, title);
}

QString DxfToGcode::convert(const GenerationSettings *settings, const QString &title)
{
    parse(settings);
    return generate(settings, title);
}

} // namespace dxf
