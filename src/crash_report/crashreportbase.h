#pragma once

#include <QString>

namespace crash_report {

// Where crash reports belong and how their file names begin. Nothing is
// written or created; the values are fixed at construction.
class CrashReportBase
{
public:
    CrashReportBase();
    virtual ~CrashReportBase();

    CrashReportBase(const CrashReportBase &) = delete;
    CrashReportBase &operator=(const CrashReportBase &) = delete;

    // The hook for platform-specific set-up; there is none.
    virtual void initialize();

    // "CrashDumps" in the per-user data folder; empty without one.
    const QString &folder() const { return m_folder; }
    // The application name and one blank.
    const QString &filePrefix() const { return m_filePrefix; }

private:
    QString m_folder;
    QString m_filePrefix;
};

} // namespace crash_report
