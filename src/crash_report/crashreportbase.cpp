/*
 * Fixes the report folder and file prefix at construction; an application name set later is not
 * picked up.
 */
#include "crashreportbase.h"

#include "util/datalocation.h"

#include <QCoreApplication>

namespace crash_report {

CrashReportBase::CrashReportBase()
    : m_filePrefix(QCoreApplication::applicationName() + QLatin1Char(' '))
{
    const QString location = dataLocation();
    // Without this check the folder would become "/CrashDumps" at the root.
    if (!location.isEmpty())
        m_folder = location + QStringLiteral("/CrashDumps");
}

CrashReportBase::~CrashReportBase() = default;

void CrashReportBase::initialize() { }

} // namespace crash_report
