#pragma once

#include <QObject>

#include <memory>

namespace crash_report {

class CrashReportBase;

// Holds, for the life of the application, where crash reports belong. The
// system installs no crash handler of its own.
class CrashReport : public QObject
{
    Q_OBJECT

public:
    explicit CrashReport(QObject *parent = nullptr);
    ~CrashReport() override;

    const CrashReportBase &base() const { return *m_base; }

private:
    std::unique_ptr<CrashReportBase> m_base;
};

} // namespace crash_report
