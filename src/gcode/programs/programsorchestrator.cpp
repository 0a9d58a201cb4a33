/*
 * Stores program-wide settings and makes the object that holds them reachable through instance(),
 * which gives the one constructed last. The two flags signal real changes, the file name changes
 * silently, and applyHeightMap only emits a request.
 */
#include "programsorchestrator.h"

namespace {

ProgramsOrchestrator *theInstance = nullptr;

} // namespace

ProgramsOrchestrator::ProgramsOrchestrator(QObject *parent)
    : QObject(parent)
{
    theInstance = this;
}

ProgramsOrchestrator::~ProgramsOrchestrator()
{
    // A newer object may have taken the place, and its pointer must survive the end of an older
    // one.
    if (theInstance == this)
        theInstance = nullptr;
}

ProgramsOrchestrator *ProgramsOrchestrator::instance() { return theInstance; }

void ProgramsOrchestrator::setUseHeightMap(bool use)
{
    if (m_useHeightMap == use)
        return;
    m_useHeightMap = use;
    Q_EMIT useHeightMapChanged();
}

void ProgramsOrchestrator::setCheckMode(bool on)
{
    if (m_checkMode == on)
        return;
    m_checkMode = on;
    Q_EMIT checkModeChanged();
}

void ProgramsOrchestrator::setHeightMapFileName(const QString &fileName)
{
    if (m_heightMapFileName != fileName)
        m_heightMapFileName = fileName;
}

void ProgramsOrchestrator::applyHeightMap() { Q_EMIT requestApplyHeightMap(); }
