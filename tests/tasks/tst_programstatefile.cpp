/*
 * Checks how the state of a run is kept per connection: which defaults fill gaps, when the file is
 * written, and which records are refused. The tests put records in the file through QSettings or
 * through a keeper's state hook, then read them back through a keeper or straight from the file. A
 * temporary data location comes first in each test, because the path of the file depends on it. A
 * connection has to be named before its record can be read or updated.
 */
#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/status/cncstatus.h"
#include "support/messagelog.h"
#include "support/tempdatalocation.h"
#include "tasks/restoreexecutable.h"
#include "tasks/restoreprogramstate.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <cmath>
#include <limits>

// The remembered runs in "state.dat" of the data folder, read and written by
// the keeper without a controller or a run.
class TestProgramStateFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readRecordsAreCheckedAndRoundTrip_data();
    void readRecordsAreCheckedAndRoundTrip();

    void missingKeysReadAsTheirDefaults()
    {
        support::TemporaryDataLocation data;
        // This keeper lives only long enough to give the path; the one under test is made after
        // the file has been filled.
        const QString path = RestoreProgramState(nullptr, nullptr).stateFilePath();
        {
            // The inner block matters: QSettings writes its pending changes when it is destroyed,
            // so the record is on disk before the keeper is built.
            QSettings file(path, QSettings::IniFormat);
            file.setValue(QStringLiteral("COM3/gcodeProgramFile"), QStringLiteral("/jobs/a.nc"));
            file.setValue(QStringLiteral("COM3/gcodeProgramLastLine"), QStringLiteral("many"));
        }
        RestoreProgramState keeper(nullptr, nullptr);
        keeper.setConnectionName(QStringLiteral("COM3"));
        const ProgramState state = keeper.currentState();
        QCOMPARE(state.fileName, QStringLiteral("/jobs/a.nc"));
        QCOMPARE(state.status, QStringLiteral("completed"));
        QCOMPARE(state.mode, QStringLiteral("milling"));
        // A value of another type that does not convert reads as 0.
        QCOMPARE(state.lastLine, 0);
        QCOMPARE(state.toolNumber, 0);
        QCOMPARE(state.cloneCurrentStep, 0);
        // A file name alone does not make a run restorable; the missing status has been read as
        // completed.
        QVERIFY(!keeper.isRestorable());
        // A connection without a group gives an empty status, unlike a group that merely lacks the
        // key, which reads as completed.
        keeper.setConnectionName(QStringLiteral("COM4"));
        QCOMPARE(keeper.currentStatus(), QString());
    }

    void writesOnlyChangesAndKeepsOtherConnections()
    {
        support::TemporaryDataLocation data;
        const QString path = RestoreProgramState(nullptr, nullptr).stateFilePath();
        {
            QSettings file(path, QSettings::IniFormat);
            // Only two keys of this group are written by hand. The update adds the other 18 as
            // defaults, which is how both groups reach twenty keys.
            file.setValue(QStringLiteral("other_1/gcodeProgramStatus"), QStringLiteral("paused"));
            file.setValue(QStringLiteral("other_1/gcodeProgramFile"), QStringLiteral("/b.nc"));
        }
        RestoreProgramState keeper(nullptr, nullptr);
        keeper.setConnectionName(QStringLiteral("127.0.0.1_5000"));
        // updateState passes the state through this hook before saving, so the test can change a
        // field without a controller.
        keeper.setStateHook([](ProgramState &state) { state.toolNumber = 7; });
        keeper.updateState();
        {
            QSettings file(path, QSettings::IniFormat);
            QCOMPARE(file.childGroups(),
                QStringList({ QStringLiteral("127.0.0.1_5000"), QStringLiteral("other_1") }));
            QCOMPARE(
                file.value(QStringLiteral("127.0.0.1_5000/gcodeProgramToolNumber")).toInt(), 7);
            QCOMPARE(file.value(QStringLiteral("other_1/gcodeProgramStatus")).toString(),
                QStringLiteral("paused"));
            // Twenty keys a group, the other one's read with their defaults.
            QCOMPARE(file.allKeys().size(), 40);
        }
        // Nothing changed: the file is not touched.
        QFile::remove(path);
        // The hook sets 7 again, so the state equals the one last written. With the file removed,
        // a needless write would show up as a new file.
        keeper.updateState();
        QVERIFY(!QFileInfo::exists(path));

        // Forget takes only the current connection out.
        keeper.forget();
        // The file was deleted above, so finding the other connection here means that forget wrote
        // the remaining records back.
        QSettings file(path, QSettings::IniFormat);
        QCOMPARE(file.childGroups(), QStringList({ QStringLiteral("other_1") }));
    }

    // A controller whose settings lack the tool mode keeps the mode last
    // known instead of ending the update with the configuration's error.
    void missingToolModeKeepsTheLastMode()
    {
        support::TemporaryDataLocation data;
        const QString path = RestoreProgramState(nullptr, nullptr).stateFilePath();
        {
            QSettings file(path, QSettings::IniFormat);
            file.setValue(QStringLiteral("COM3/gcodeProgramMode"), QStringLiteral("laser"));
        }
        // The only setting given is $30, so asking this configuration for the tool mode fails.
        controller::config::Config config(QStringList { QStringLiteral("$30=1000") });
        controller::CncStatus status;
        controller::CncDataProvider source;
        // The provider reaches the configuration and the status through source, and all of them
        // are locals declared before the keeper, so they outlive it.
        source.setObject(source.config, &config);
        source.setObject(source.status, &status);
        controller::CncDataProxyProvider provider(&source);
        RestoreProgramState keeper(&provider, nullptr);
        keeper.setConnectionName(QStringLiteral("COM3"));
        // The tool number is a marker: it reaches the file only if the update carries on past the
        // failed reading of the mode.
        keeper.setStateHook([](ProgramState &state) { state.toolNumber = 4; });
        keeper.updateState();
        QCOMPARE(keeper.currentState().mode, QStringLiteral("laser"));
        // The rest of the update went through and was written.
        QCOMPARE(QSettings(path, QSettings::IniFormat)
                     .value(QStringLiteral("COM3/gcodeProgramToolNumber"))
                     .toInt(),
            4);
        QCOMPARE(QSettings(path, QSettings::IniFormat)
                     .value(QStringLiteral("COM3/gcodeProgramMode"))
                     .toString(),
            QStringLiteral("laser"));

        // Once the configuration knows the mode, the next update replaces the remembered one, so
        // laser was kept only for want of a reading.
        config.setToolMode(controller::Tool::Plasma);
        keeper.updateState();
        QCOMPARE(keeper.currentState().mode, QStringLiteral("plasma"));
    }
};

// Before the start-up offer: what the file holds is sent as it stands, so
// a record that would send something wrong is refused, and what is offered
// keeps its decimals; any port name finds its record again.
void TestProgramStateFile::readRecordsAreCheckedAndRoundTrip_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("coordSystem");
    QTest::addColumn<double>("x");
    // The text expected in the offset command; left empty, it marks a record that has to be
    // refused. The closing Y pins the end of the number, so X1Y does not match X1.000Y.
    QTest::addColumn<QString>("g10");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("a line break in the coordinate system") << "COM3"
                                                           << "G54\nG0" << 1.0 << QString();
    // This one has no line break, so looking for line breaks alone would let it through.
    QTest::newRow("a reset as the coordinate system") << "COM3"
                                                      << "$RST=*" << 1.0 << QString();
    QTest::newRow("an offset that is no number") << "COM3"
                                                 << "G55" << nan << QString();
    // 1e300 is a finite number, so it passes a test for NaN or infinity and has to be caught by
    // its size.
    QTest::newRow("an offset past any machine") << "COM3"
                                                << "" << 1e300 << QString();
    // Six significant digits, the default of QString::number, would turn this into -1234.57 and
    // lose a decimal.
    QTest::newRow("three decimals") << "COM3"
                                    << "G55" << -1234.567 << "X-1234.567Y";
    // The default number format would write 5e-05 here; the command needs plain decimals.
    QTest::newRow("lower case") << "COM3"
                                << "g59.1" << 0.00005 << "X0.00005Y";
    // QSettings takes a slash as the border between groups, so the bare name would end up as group
    // pts with a group 3 inside it.
    QTest::newRow("a port name with a slash") << "pts/3"
                                              << "" << 12.5 << "X12.5Y";
    // In percent-encoding %41 stands for the letter A, so a name that already holds it must not
    // come back decoded.
    QTest::newRow("a port name with a percent") << "serial/by-id/usb-%41"
                                                << "" << 1.0 << "X1Y";
}

void TestProgramStateFile::readRecordsAreCheckedAndRoundTrip()
{
    QFETCH(QString, connection);
    QFETCH(QString, coordSystem);
    QFETCH(double, x);
    QFETCH(QString, g10);
    support::TemporaryDataLocation data;
    const QString path = RestoreProgramState(nullptr, nullptr).stateFilePath();
    {
        RestoreProgramState writer(nullptr, nullptr);
        writer.setConnectionName(connection);
        writer.setStateHook([&](ProgramState &state) {
            state.fileName = QStringLiteral("/jobs/a.nc");
            // A sound record is offered only for a run that was under way, so the status must not
            // be what holds back the refused rows.
            state.status = RestoreProgramState::inProgressStatus;
            state.coordSystem = coordSystem;
            state.workOffset = { x, -3.25, 0, 90 };
        });
        writer.updateState();
    }
    // One group of its own, whatever the name holds.
    QCOMPARE(QSettings(path, QSettings::IniFormat).childGroups(),
        QStringList { RestoreProgramState::groupOf(connection) });

    // The log is opened before the reader exists, so it also catches a warning given while the
    // record is being loaded.
    support::MessageLog log;
    // A second keeper takes the record from the file, not from the writer's memory.
    RestoreProgramState reader(nullptr, nullptr);
    reader.setConnectionName(connection);
    const bool offered = !g10.isEmpty();
    QCOMPARE(reader.isRestorable(), offered);
    // A refused record gives exactly one warning and an accepted one gives none, so a refusal
    // cannot pass unnoticed.
    QCOMPARE(log.warnings().filter(QStringLiteral("is refused")).size(), offered ? 0 : 1);
    if (!offered)
        return;
    const ProgramState state = reader.currentState();
    QCOMPARE(state.coordSystem, coordSystem);
    // QCOMPARE allows doubles a relative difference of about one part in 10^12, so even 0.00005
    // has to survive the file with its digits.
    QCOMPARE(state.workOffset[0], x);
    QCOMPARE(state.workOffset[1], -3.25);
    const QString line
        = RestoreExecutable::workOffsetCommands(coordSystem, state.workOffset).first();
    QVERIFY2(line.contains(g10), qPrintable(line));
}

QTEST_MAIN(TestProgramStateFile)
#include "tst_programstatefile.moc"
