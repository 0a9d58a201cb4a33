/*
 * Creates and owns the crash report locations, running their set-up hook once at construction.
 */
#include "crashreport.h"

#include "crashreportbase.h"

namespace crash_report {

CrashReport::CrashReport(QObject *parent)
    : QObject(parent)
    , m_base(std::make_unique<CrashReportBase>())
{
    m_base->initialize();
}

CrashReport::~CrashReport() = default;

} // namespace crash_report
