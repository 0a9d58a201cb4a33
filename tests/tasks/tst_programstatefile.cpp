#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/status/cncstatus.h"
#include "support/tempdatalocation.h"
#include "tasks/restoreprogramstate.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

// The remembered runs in "state.dat" of the data folder, read and written by
// the keeper without a controller or a run.
class TestProgramStateFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingKeysReadAsTheirDefaults()
    {
        support::TemporaryDataLocation data;
        const QString path = RestoreProgramState(nullptr, nullptr).stateFilePath();
        {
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
        QVERIFY(!keeper.isRestorable());
        keeper.setConnectionName(QStringLiteral("COM4"));
        QCOMPARE(keeper.currentStatus(), QString());
    }

    void writesOnlyChangesAndKeepsOtherConnections()
    {
        support::TemporaryDataLocation data;
        const QString path = RestoreProgramState(nullptr, nullptr).stateFilePath();
        {
            QSettings file(path, QSettings::IniFormat);
            file.setValue(QStringLiteral("other_1/gcodeProgramStatus"), QStringLiteral("paused"));
            file.setValue(QStringLiteral("other_1/gcodeProgramFile"), QStringLiteral("/b.nc"));
        }
        RestoreProgramState keeper(nullptr, nullptr);
        keeper.setConnectionName(QStringLiteral("127.0.0.1_5000"));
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
        keeper.updateState();
        QVERIFY(!QFileInfo::exists(path));

        // Forget takes only the current connection out.
        keeper.forget();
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
        controller::config::Config config(QStringList { QStringLiteral("$30=1000") });
        controller::CncStatus status;
        controller::CncDataProvider source;
        source.setObject(source.config, &config);
        source.setObject(source.status, &status);
        controller::CncDataProxyProvider provider(&source);
        RestoreProgramState keeper(&provider, nullptr);
        keeper.setConnectionName(QStringLiteral("COM3"));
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

        config.setToolMode(controller::Tool::Plasma);
        keeper.updateState();
        QCOMPARE(keeper.currentState().mode, QStringLiteral("plasma"));
    }
};

QTEST_MAIN(TestProgramStateFile)
#include "tst_programstatefile.moc"
