/*
 * Hands derived tools the settings as a pointer, not a copy.
 */
#include "gcodetool.h"

namespace dxf {

GcodeTool::GcodeTool(const GenerationSettings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{ }

} // namespace dxf
