#include "app/application.h"
#include "app/managers.h"
#include "app/terminationsignals.h"
#include "controller/axisid.h"
#include "controller/config/config.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/executors/machinestop.h"
#include "controller/status/cncstatus.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "machine/ijogcontroller.h"
#include "machine/imainexecutor.h"
#include "services/icontrolfunctions.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "support/fakemachine.h"
#include "support/stoponthewire.h"
#include "support/testfiles.h"
#include "support/waitbound.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "ui/mainwindow/frmmain.h"

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <utility>

namespace {

// The environment that makes this program the child: the link ("tcp:PORT"
// or "serial:PATH"), the job's file and what it does once the session stands
// (workJob, workJog, workMoveTo, workSpindleLine, or nothing: the board
// reports the spindle on).
const char *const childLinkVariable = "CNC_TERMINATION_CHILD_LINK";
const char *const childJobVariable = "CNC_TERMINATION_CHILD_JOB";
const char *const childWorkVariable = "CNC_TERMINATION_CHILD_WORK";
const QString workJob = QStringLiteral("job");
const QString workJog = QStringLiteral("jog");
const QString workMoveTo = QStringLiteral("move-to");
const QString workSpindle = QStringLiteral("spindle");
// "M3 S1000" sent, then, once a report has shown it, a parameter read.
const QString workSpindleLine = QStringLiteral("spindle line");
// Nothing of the child's: another sender on the controller moves the machine.
const QString workForeignMove = QStringLiteral("another sender's move");
const QByteArray moveTo = "G0X50";
const QByteArray laterRead = "$#";

// The board's settings: no rates or accelerations, so the stop delay is the
// station's own default.
const QList<QByteArray> boardSettings { "$30=24000", "$31=0", "$32=0", "$130=300.000",
    "$131=300.000", "$132=100.000" };

// The stop delay the station takes from those settings.
int boardStopDelayMs()
{
    QStringList lines;
    for (const QByteArray &line : boardSettings)
        lines << QString::fromLatin1(line);
    const controller::config::Config settings(lines);
    return controller::stopDelayMs(&settings);
}

// Writes the folder's "job.nc": short moves, long enough to be streaming
// when the child ends, with `second` after the first line, which the child
// edits.
bool writeJob(const QTemporaryDir &folder, const QByteArray &second = {})
{
    QByteArray text = "G1 X1 F1000\r\n" + second;
    for (int i = 2; i <= 3000; ++i)
        text += "G1 X" + QByteArray::number(i % 200) + " F1000\r\n";
    return support::writeFile(folder.filePath(QStringLiteral("job.nc")), text);
}

// What the child logged, from the folder's data.
QByteArray childLog(const QTemporaryDir &folder)
{
    QByteArray log;
    QDirIterator logs(folder.filePath(QStringLiteral("data")), { QStringLiteral("*.log") },
        QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile file(logs.next());
        if (file.open(QIODevice::ReadOnly))
            log += file.readAll();
    }
    return log;
}

int jogLines(const support::FakeController &peer)
{
    const QList<QByteArray> texts = peer.lineTexts();
    return int(std::count_if(
        texts.begin(), texts.end(), [](const QByteArray &text) { return text.startsWith("$J="); }));
}

// Starts this program as the child on the link, with the folder's
// "job.nc" and the work to do.
bool startChild(
    QProcess &child, const QTemporaryDir &folder, const QString &link, const QString &work)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childLinkVariable), link);
    env.insert(QString::fromLatin1(childJobVariable), folder.filePath(QStringLiteral("job.nc")));
    env.insert(QString::fromLatin1(childWorkVariable), work);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.start();
    return child.waitForStarted();
}

// Ends the child with the signal and waits for its normal exit; the peer
// reads on meanwhile.
void endChild(QProcess &child, int signal)
{
    QSignalSpy finished(&child, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    ::kill(pid_t(child.processId()), signal);
    QVERIFY(finished.wait(support::waitBoundMs));
    const QByteArray errors = child.readAllStandardError();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() == 0, errors.constData());
}

// The job: its first line edited, then started.
void startEditedJob(frmMain *window, const QString &job)
{
    window->taskListHolder()->create(QString());
    window->taskListHolder()->taskList()->addTasks({ job }, false);
    ProgramData *text = nullptr;
    const bool loaded = QTest::qWaitFor(
        [&] {
            ProgramWithData *program = window->activeProgramHolder()->activeProgram();
            text = program ? dynamic_cast<ProgramData *>(program->data()) : nullptr;
            return text && text->lineCount() > 100;
        },
        support::waitBoundMs);
    if (!loaded)
        return;
    text->setLine(0, QStringLiteral("G1 X7 F1000"));
    window->mainExecutor()->start();
}

// "M3 S1000", then the parameter read once a report has shown the spindle on.
void sendSpindleLine()
{
    Managers::controller()->send(QStringLiteral("M3 S1000"));
    const auto shown = std::make_shared<QMetaObject::Connection>();
    *shown = QObject::connect(
        Managers::cncStatus(), &controller::CncStatus::reported, Application::instance(), [shown] {
            if (!Managers::cncStatus()->isToolWorking())
                return;
            QObject::disconnect(*shown);
            Managers::controller()->send(QString::fromLatin1(laterRead));
        });
}

// The child: the real application with its termination signals, as main has
// them, connected to the parent's board. Once the session stands it does its
// work (a job with an edited first line, a continuous jog or a move-to), then
// runs until it is ended.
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
    const QString work = QString::fromLocal8Bit(qgetenv(childWorkVariable));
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
    QTimer::singleShot(0, application.get(), [job, work] {
        const auto started = std::make_shared<bool>(false);
        const auto startWork = [job, work, started] {
            if (std::exchange(*started, true))
                return;
            frmMain *window = Application::instance()->mainWindow();
            if (work == workJob) {
                startEditedJob(window, job);
                return;
            }
            if (!QTest::qWaitFor(
                    [] { return Managers::cncStatus()->isIdle(); }, support::waitBoundMs))
                return;
            if (work == workJog)
                Managers::jogController()->continuousJogStart(controller::AxisId::X, 1000);
            else if (work == workMoveTo)
                Managers::controlFunctions()->moveTo(QString::fromLatin1(moveTo));
            else if (work == workSpindleLine)
                sendSpindleLine();
        };
        QObject::connect(Managers::controller(), &controller::Controller::newSession,
            Application::instance(), startWork);
        // Plain GRBL does not identify itself: no session comes.
        QObject::connect(Managers::controller(), &controller::Controller::identificationFailed,
            Application::instance(), startWork);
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

// SIGTERM or SIGINT to the running application, during a streamed job (over
// TCP and over a pseudo-terminal) or with no job while the machine moves or
// its spindle turns: the machine stops as the window's own Quit stops it, the
// link closes after the stop, nothing is asked, and unsaved edits stay beside
// their file.
class tst_TerminationStop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void terminationStopsTheMachine_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("serial");
        QTest::addColumn<int>("signal");
        // The byte that halts the motion before the stop byte.
        QTest::addColumn<char>("halt");
        const char hold = support::StopOnTheWire::feedHold;
        QTest::newRow("job, tcp") << workJob << false << SIGTERM << hold;
        QTest::newRow("job, serial") << workJob << true << SIGTERM << hold;
        QTest::newRow("spindle on") << workSpindle << false << SIGTERM << hold;
        QTest::newRow("spindle on, SIGINT") << workSpindle << false << SIGINT << hold;
        QTest::newRow("continuous jog")
            << workJog << false << SIGTERM << support::StopOnTheWire::jogCancel;
        QTest::newRow("move-to running") << workMoveTo << false << SIGTERM << hold;
    }

    void terminationStopsTheMachine()
    {
        QFETCH(QString, work);
        QFETCH(bool, serial);
        QFETCH(int, signal);
        QFETCH(char, halt);
        NodeTestBoard board;
        board.setSettings(boardSettings);
        support::FakeController &peer = board.peer;
        board.answerMoves(moveTo);
        if (work == workSpindle) {
            board.fields = "|Ov:100,100,100|A:S";
            // The board's stop byte switches the spindle off.
            connect(&peer, &support::FakeController::realtimeReceived, this, [&board](char byte) {
                if (byte == support::StopOnTheWire::boardStop)
                    board.fields = "|Ov:100,100,100";
            });
        }
        // Answered slowly enough that the job still streams as it ends, and
        // that a continuous jog's pieces do not race.
        peer.setReplyDelay(work == workJog ? 20 : 2);
        const QString link = serial ? QStringLiteral("serial:") + peer.openPty()
                                    : QStringLiteral("tcp:%1").arg(peer.listenTcp(32768, 60999));
        QTemporaryDir folder;
        const QString job = folder.filePath(QStringLiteral("job.nc"));
        QVERIFY(writeJob(folder));

        QProcess child;
        QVERIFY(startChild(child, folder, link, work));
        if (work == workJob)
            QTRY_VERIFY_WITH_TIMEOUT(peer.lines().size() > 20, support::waitBoundMs);
        else if (work == workJog)
            // The chain follows the reported position, which stands on this
            // board: only the pieces that fill the path ahead go out.
            QTRY_VERIFY_WITH_TIMEOUT(jogLines(peer) >= 2, support::waitBoundMs);
        else if (work == workMoveTo)
            QTRY_VERIFY_WITH_TIMEOUT(peer.lineTexts().contains(moveTo), support::waitBoundMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(peer.lineTexts().contains("$$"), support::waitBoundMs);
        // A few reports for the station to read: the spindle's among them.
        QVERIFY(peer.waitPolls(3));

        support::StopOnTheWire wire(peer, halt);
        // The board reads on while the child stops: no blocking wait here.
        endChild(child, signal);
        if (QTest::currentTestFailed())
            return;

        QVERIFY2(wire.waitForStop(), childLog(folder).constData());
        // A machine known to stand gets its stop byte at once.
        const QString problem = wire.problem(work == workSpindle ? 0 : boardStopDelayMs());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        if (!serial)
            QTRY_VERIFY(!peer.isConnected());
        if (work != workJob)
            return;

        // The edit is kept beside the file, and the log says where.
        QFile aside(job + QStringLiteral(".unsaved"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readLine(), QByteArray("G1 X7 F1000\r\n"));
        const QByteArray log = childLog(folder);
        QVERIFY2(log.contains("kept in " + job.toLocal8Bit() + ".unsaved"), log.constData());
        QFile original(job);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readLine(), QByteArray("G1 X1 F1000\r\n"));
    }

    void terminationLeavesTheMachineAtRest_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("board");
        // The job and the move-to on the board are the suite's first cases.
        for (const bool board : { false, true }) {
            const char *kind = board ? "board" : "plain GRBL";
            QTest::addRow("jog held, a line unanswered, %s", kind) << workJog << SIGTERM << board;
            QTest::addRow("spindle on at rest, %s", kind) << workSpindle << SIGTERM << board;
        }
        QTest::addRow("move-to, plain GRBL") << workMoveTo << SIGTERM << false;
        QTest::addRow("spindle on, SIGINT, plain GRBL") << workSpindle << SIGINT << false;
    }

    // The same against a machine that moves and stops as GRBL does, the
    // board and plain GRBL: the controller's own stop byte, a jog line
    // answered after the cancel cancelled again, and the link closes only
    // with the machine at rest, its spindle off.
    void terminationLeavesTheMachineAtRest()
    {
        QFETCH(QString, work);
        QFETCH(int, signal);
        QFETCH(bool, board);
        support::FakeController peer;
        support::FakeMachine machine(peer,
            board ? support::FakeMachine::Kind::Board : support::FakeMachine::Kind::PlainGrbl);
        machine.script.answers.insert("$$", boardSettings + QList<QByteArray> { "ok" });
        // A full planner: a jog line in the controller's hands at the stop.
        if (work == workJog)
            machine.setPlannerBlocks(1);
        const QString link = QStringLiteral("tcp:%1").arg(peer.listenTcp(32768, 60999));
        QTemporaryDir folder;
        // The spindle goes on after the first line.
        QVERIFY(writeJob(folder, "M3 S1000\r\n"));

        QProcess child;
        QVERIFY(startChild(child, folder, link, work));
        if (work == workJog)
            QTRY_VERIFY_WITH_TIMEOUT(
                machine.state() == "Jog" && machine.linesWaiting() > 0, support::waitBoundMs);
        else if (work == workMoveTo || work == workJob)
            QTRY_VERIFY_WITH_TIMEOUT(machine.state() == "Run", support::waitBoundMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(
                peer.lineTexts().contains(board ? "$$" : "$458"), support::waitBoundMs);
        // On after the connection's reset, which switches it off.
        if (work == workSpindle)
            machine.setSpindle(1000);
        QVERIFY(peer.waitPolls(3));

        bool restedAtClose = false;
        QByteArray stateAtClose = "open";
        connect(&peer, &support::FakeController::clientDisconnected, this, [&] {
            restedAtClose = machine.isAtRestAndOff();
            stateAtClose = machine.statusReport();
        });
        support::StopOnTheWire wire(peer,
            work == workJog ? support::StopOnTheWire::jogCancel : support::StopOnTheWire::feedHold,
            board ? support::StopOnTheWire::boardStop : support::StopOnTheWire::softReset);
        endChild(child, signal);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!peer.isConnected());
        QVERIFY2(wire.waitForStop(), childLog(folder).constData());
        const QString problem = wire.problem(work == workSpindle ? 0 : boardStopDelayMs());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(restedAtClose, stateAtClose.constData());
    }

    void terminationStopsAMachineItDoesNotKnow_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("board");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray hold(1, support::StopOnTheWire::feedHold);
        QTest::newRow("a move answered, reports stop, board")
            << workMoveTo << true << hold + support::StopOnTheWire::boardStop;
        const QByteArray door(1, support::StopOnTheWire::safetyDoor);
        QTest::newRow("a move answered, reports stop, plain GRBL")
            << workMoveTo << false << hold + door;
        QTest::newRow("spindle on at rest, reports stop, plain GRBL")
            << workSpindleLine << false << hold + door;
        QTest::newRow("another sender's move while reports are silent, plain GRBL")
            << workForeignMove << false << hold + door;
    }

    // Reports that stop while the controller still answers lines leave the
    // machine's state unknown, however it was last seen: SIGTERM sends the
    // feed hold, then the board's stop byte after its delay, plain GRBL's
    // safety door, which brakes it on its own settings and switches its tool
    // off; no soft reset without reports of rest. The stop ends once no
    // report came for a while, and the log says the state is unknown.
    void terminationStopsAMachineItDoesNotKnow()
    {
        QFETCH(QString, work);
        QFETCH(bool, board);
        QFETCH(QByteArray, bytes);
        support::FakeController peer;
        support::FakeMachine machine(peer,
            board ? support::FakeMachine::Kind::Board : support::FakeMachine::Kind::PlainGrbl);
        machine.script.answers.insert("$$", boardSettings + QList<QByteArray> { "ok" });
        const QByteArray lastLine
            = work == workMoveTo ? moveTo : (work == workForeignMove ? "$458" : laterRead);
        if (work == workForeignMove) {
            // GRBL's own rates, which the station takes for plain GRBL.
            machine.setTopRate(500);
            machine.setAcceleration(10);
        } else {
            machine.holdReportsAfter(lastLine);
        }
        const QString link = QStringLiteral("tcp:%1").arg(peer.listenTcp(32768, 60999));
        QTemporaryDir folder;
        QVERIFY(writeJob(folder));

        QProcess child;
        QVERIFY(startChild(child, folder, link, work));
        QTRY_VERIFY_WITH_TIMEOUT(peer.lineTexts().contains(lastLine), support::waitBoundMs);
        if (work == workForeignMove)
            machine.setReportsHeld(true);
        // Ten polls, then one in ten ticks: past the silence at any status
        // period from 20 ms on.
        QVERIFY(peer.waitPolls(2 * controller::Controller::maxUnansweredPolls));
        // A pendant's move, with the spindle, that no report shows.
        if (work == workForeignMove)
            machine.runForeignLine("M3 S1000 G0 X150");
        peer.clearReceived();

        endChild(child, SIGTERM);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!peer.isConnected());
        QCOMPARE(QByteArray(peer.realtimeBytes()).replace('?', QByteArray()).toHex(' '),
            bytes.toHex(' '));
        QCOMPARE(machine.resetsInMotion(), 0);
        if (work != workMoveTo)
            QVERIFY(!machine.isSpindleOn());
        const QByteArray log = childLog(folder);
        QVERIFY2(log.contains("the machine's state is unknown"), log.constData());
        QVERIFY2(!log.contains("did not complete before the exit"), log.constData());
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
