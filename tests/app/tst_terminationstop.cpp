#include "app/application.h"
#include "app/managers.h"
#include "app/terminationsignals.h"
#include "controller/config/config.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/executors/machinestop.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "machine/imainexecutor.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "support/stoponthewire.h"
#include "support/testfiles.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "ui/mainwindow/frmmain.h"

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

namespace {

// The environment that makes this program the child: the link ("tcp:PORT"
// or "serial:PATH") and the job's file.
const char *const childLinkVariable = "CNC_TERMINATION_CHILD_LINK";
const char *const childJobVariable = "CNC_TERMINATION_CHILD_JOB";

// The board's settings: no rates or accelerations, so the stop delay is the
// station's own default.
const QList<QByteArray> boardSettings { "$30=24000", "$31=0", "$32=0", "$130=300.000",
    "$131=300.000", "$132=100.000" };

// The child: the real application with its termination signals, as main has
// them, connected to the parent's board. Once the session stands it edits
// the job's first line and starts the job, then runs until it is ended.
int runChild(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    TerminationSignals::catchSignals();
    // The data folder, with the log, is the parent's to read.
    support::TemporaryApplicationDirectory folder;
    auto application = std::make_unique<Application>(argc, argv);
    if (!application->isStarted())
        return 1;
    const QString link = QString::fromLocal8Bit(qgetenv(childLinkVariable));
    const QString job = QString::fromLocal8Bit(qgetenv(childJobVariable));
    MainSettings *settings = application->mainSettings();
    settings->autoLine.setValue(false);
    if (link.startsWith(QLatin1String("serial:"))) {
        settings->port.setValue(link.mid(7));
        settings->connProtocol.setValue(MainSettings::Serial);
    } else {
        settings->tcpIP.setValue(QStringLiteral("127.0.0.1"));
        settings->tcpPort.setValue(link.mid(4).toInt());
        settings->connProtocol.setValue(MainSettings::TCP);
    }
    // After the posted initialisation: the controller and the window exist.
    QTimer::singleShot(0, application.get(), [job] {
        QObject::connect(Managers::controller(), &controller::Controller::newSession,
            Application::instance(), [job] {
                frmMain *window = Application::instance()->mainWindow();
                window->taskListHolder()->create(QString());
                window->taskListHolder()->taskList()->addTasks({ job }, false);
                ProgramData *text = nullptr;
                const bool loaded = QTest::qWaitFor(
                    [&] {
                        ProgramWithData *program = window->activeProgramHolder()->activeProgram();
                        text = program ? dynamic_cast<ProgramData *>(program->data()) : nullptr;
                        return text && text->lineCount() > 100;
                    },
                    30000);
                if (!loaded)
                    return;
                text->setLine(0, QStringLiteral("G1 X7 F1000"));
                window->mainExecutor()->start();
            });
    });
    int exitCode = 0;
    {
        TerminationSignals termination;
        exitCode = Application::exec();
    }
    application.reset();
    return exitCode;
}

} // namespace

// SIGTERM to the running application during a streamed job, over TCP and
// over a pseudo-terminal: the machine stops as the window's own Quit stops
// it, nothing is asked, and unsaved edits stay beside their file.
class tst_TerminationStop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void terminationStopsTheJob_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::newRow("tcp") << false;
        QTest::newRow("serial") << true;
    }

    void terminationStopsTheJob()
    {
        QFETCH(bool, serial);
        NodeTestBoard board;
        board.setSettings(boardSettings);
        support::FakeController &peer = board.peer;
        // Answered slowly enough that the job still streams as it ends.
        peer.setReplyDelay(2);
        const QString link = serial ? QStringLiteral("serial:") + peer.openPty()
                                    : QStringLiteral("tcp:%1").arg(peer.listenTcp(32768, 60999));
        QTemporaryDir folder;
        const QString job = folder.filePath(QStringLiteral("job.nc"));
        QByteArray text;
        for (int i = 1; i <= 3000; ++i)
            text += "G1 X" + QByteArray::number(i % 200) + " F1000\r\n";
        QVERIFY(support::writeFile(job, text));

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(childLinkVariable), link);
        env.insert(QString::fromLatin1(childJobVariable), job);
        env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.start();
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(peer.lines().size() > 20, 60000);

        support::StopOnTheWire wire(peer);
        // The board reads on while the child stops: no blocking wait here.
        QSignalSpy finished(&child, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
        ::kill(pid_t(child.processId()), SIGTERM);
        QVERIFY(finished.wait(60000));
        const QByteArray errors = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, errors.constData());

        QVERIFY(wire.waitForStop());
        QStringList lines;
        for (const QByteArray &line : boardSettings)
            lines << QString::fromLatin1(line);
        const controller::config::Config settings(lines);
        const QString problem = wire.problem(controller::stopDelayMs(&settings));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // The edit is kept beside the file, and the log says where.
        QFile aside(job + QStringLiteral(".unsaved"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readLine(), QByteArray("G1 X7 F1000\r\n"));
        QByteArray log;
        QDirIterator logs(folder.filePath(QStringLiteral("data")), { QStringLiteral("*.log") },
            QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile file(logs.next());
            if (file.open(QIODevice::ReadOnly))
                log += file.readAll();
        }
        QVERIFY2(log.contains("kept in " + job.toLocal8Bit() + ".unsaved"), log.constData());
        QFile original(job);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readLine(), QByteArray("G1 X1 F1000\r\n"));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(childLinkVariable))
        return runChild(argc, argv);
    QCoreApplication application(argc, argv);
    tst_TerminationStop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_terminationstop.moc"
