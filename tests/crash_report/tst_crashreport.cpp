/*
 * Checks that a crash report derives its dump folder from the data location and its file prefix
 * from the application name, without creating the folder.
 */
#include "crash_report/crashreport.h"
#include "crash_report/crashreportbase.h"
#include "support/tempdatalocation.h"
#include "util/datalocation.h"

#include <QtTest>

using namespace crash_report;

class TestCrashReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderAndPrefixAreFixedAndNothingIsCreated();
};

void TestCrashReport::folderAndPrefixAreFixedAndNothingIsCreated()
{
    support::TemporaryDataLocation location;
    // Set before the report is constructed, because the expected prefix is this name followed by a
    // space.
    QCoreApplication::setApplicationName(QStringLiteral("Tolvarn CNC Varneo"));
    QObject application;
    auto *report = new CrashReport(&application);

    QCOMPARE(report->base().folder(), dataLocation() + QStringLiteral("/CrashDumps"));
    QVERIFY(report->base().folder().startsWith(location.root()));
    // Constructing the report and asking for its folder must leave the disk untouched.
    QVERIFY(!QFileInfo::exists(report->base().folder()));
    QCOMPARE(report->base().filePrefix(), QStringLiteral("Tolvarn CNC Varneo "));
}

QTEST_GUILESS_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
