#include "app/application.h"
#include "app/managers.h"
#include "controller/controller.h"
#include "controller/coordinatesystem.h"
#include "settings/mainsettings.h"
#include "support/boardscript.h"
#include "support/fakecontroller.h"
#include "support/gantryprogram.h"
#include "support/recordinginterface.h"
#include "support/speedsync.h"
#include "support/waitbound.h"
#include "tasks/mainexecutor.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "tasks/taskprogram.h"
#include "ui/mainwindow/frmmain.h"
#include "util/applicationdirectory.h"

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QQueue>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

using Lines = QList<QByteArray>;

// The executor's signals carry the executable.
Q_DECLARE_METATYPE(Executable *)

namespace {

// The helper's part: "run" starts the job, any other value is the button the
// helper presses in the restore prompt.
const char helperVariable[] = "CNC_RESTORE_HELPER";
const char folderVariable[] = "CNC_RESTORE_FOLDER";
const char portVariable[] = "CNC_RESTORE_PORT";

const int programLines = 300;

QString programPath(const QString &folder) { return folder + QStringLiteral("/job.nc"); }

frmMain *window() { return Application::instance()->mainWindow(); }

QMessageBox *openPrompt()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

// The station as the operator runs it, with its folders in the test's one:
// connects to the fake's port, then either starts the one-task job and runs
// until it is killed, or answers the restore prompt, printing its text, and
// ends after the restored run.
int runHelper(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString folder = qEnvironmentVariable(folderVariable);
    const QString role = qEnvironmentVariable(helperVariable);
    QDir().mkpath(folder + QStringLiteral("/app"));
    setApplicationDirectory(folder + QStringLiteral("/app"));
    Application application(argc, argv);
    if (!application.isStarted())
        return 1;
    if (!QTest::qWaitFor([] { return window() != nullptr; }, support::waitBoundMs))
        return 2;
    // Dialogs of the run are recorded, and shown in the output when it fails.
    support::RecordingInterface dialogs;
    Application::instance()->setUserInterface(&dialogs);
    auto *executor = dynamic_cast<MainExecutor *>(window()->mainExecutor());
    controller::Controller *cnc = Managers::controller();
    support::stopParserStateReads();
    QSignalSpy sessions(cnc, &controller::Controller::newSession);
    MainSettings *settings = Managers::mainSettings();
    settings->tcpIP.setValue(QStringLiteral("127.0.0.1"));
    settings->tcpPort.setValue(qEnvironmentVariableIntValue(portVariable));
    settings->connProtocol.setValue(MainSettings::TCP);
    if (!sessions.wait(support::waitBoundMs))
        return 3;
    if (!QTest::qWaitFor([executor] { return executor->isMachineReady(); }, support::waitBoundMs))
        return 4;
    // The coordinate system in use is known once the parser state is read.
    cnc->readParserState();
    if (!QTest::qWaitFor(
            [cnc] { return cnc->coordinateSystem->current() == controller::CoordinateSystem::G54; },
            30000))
        return 8;
    // The tool path each task's start line is found in, as the 3D view builds it.
    const auto equip = [](ProgramTaskList *list) {
        for (int row = 0; row < list->count(); ++row) {
            GCodeProgramData *data = list->task(row)->taskProgram()->programData();
            support::registerGantryModel(data);
            data->findOrCreateChild<VisualizerProgramData>();
        }
    };
    QObject::connect(window()->taskListHolder(), &TaskListHolder::newCreated, equip);

    if (role == QLatin1String("run")) {
        // The job runs past the fake board's travel; the hard-limits question
        // is not what this station is about.
        settings->gCodeCheckLimitsBeforeStart.setValue(false);
        ProgramTaskList *list = window()->taskListHolder()->create(QString());
        list->addTasks({ programPath(folder) }, true);
        ProgramTask *task = list->task(0);
        task->setSelectedExecutors(QList<int> { 1 });
        task->setPauseBeforeTaskStart(false);
        executor->start(nullptr);
        return application.exec();
    }

    QMessageBox *box = nullptr;
    if (!QTest::qWaitFor([&box] { return (box = openPrompt()) != nullptr; }, support::waitBoundMs))
        return 5;
    std::fputs(box->text().toUtf8().constData(), stdout);
    std::fflush(stdout);
    QAbstractButton *pressed = nullptr;
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        if (button->text() == role)
            pressed = button;
    }
    if (!pressed)
        return 6;
    qRegisterMetaType<Executable *>();
    QSignalSpy done(executor->events(), &MainExecutorEvents::executionDone);
    pressed->click();
    if (role != QLatin1String("Yes"))
        return 0;
    if (!done.wait(60000))
        return 7;
    const auto *run = done.first().first().value<Executable *>();
    if (!run || !run->isSuccessful()) {
        std::fprintf(
            stderr, "run failed: %s\n", run ? qPrintable(run->error().message()) : "no run");
        for (const QPointer<support::RecordedDialog> &dialog : qAsConst(dialogs.dialogs)) {
            if (dialog)
                std::fprintf(stderr, "dialog: %s\n", qPrintable(dialog->text()));
        }
        return 9;
    }
    return 0;
}

} // namespace

// A job killed mid-run and continued by a restarted station on the same data
// folder and port, against a fake that reports each line running before its
// "ok".
class TestRestoreAfterKill : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    support::FakeController m_peer;
    support::BoardScript m_script;
    quint16 m_port = 0;
    QQueue<support::FakeController::Line> m_pending;
    bool m_working = false;
    // Set when line 150 arrives: the fake answers nothing more, as a busy
    // controller, so the job cannot run on while the test waits for its
    // state to be written.
    bool m_holding = false;
    // Only the first run is held.
    bool m_holdAtLine150 = false;

    QString group() const { return QStringLiteral("127.0.0.1_%1").arg(m_port); }
    // Under the data folder, in the station's own folder.
    QString stateFile() const
    {
        QDirIterator files(m_folder.filePath(QStringLiteral("data")),
            { QStringLiteral("state.dat") }, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }

    // One line at a time: "run" at once, "ok" 20 ms later.
    void work()
    {
        if (m_working || m_holding || m_pending.isEmpty())
            return;
        m_working = true;
        const support::FakeController::Line line = m_pending.dequeue();
        m_peer.sendLine("run" + support::FakeController::frame(line.number));
        QTimer::singleShot(20, this, [this, line] {
            m_peer.reply(line, "ok");
            m_working = false;
            work();
        });
    }

    void startHelper(QProcess &helper, const QString &role)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(helperVariable), role);
        env.insert(QString::fromLatin1(folderVariable), m_folder.path());
        env.insert(QString::fromLatin1(portVariable), QString::number(m_port));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        helper.setProcessEnvironment(env);
        helper.setProgram(QCoreApplication::applicationFilePath());
        helper.start();
        QVERIFY(helper.waitForStarted());
    }

    // Runs the helper that answers the prompt to its end; its printed text.
    QString answerPrompt(const QString &answer)
    {
        QProcess helper;
        startHelper(helper, answer);
        const bool finished
            = QTest::qWaitFor([&helper] { return helper.state() == QProcess::NotRunning; }, 120000);
        if (!finished)
            helper.kill();
        const QByteArray errors = helper.readAllStandardError();
        if (!finished || helper.exitCode() != 0)
            qWarning() << "helper" << helper.exitCode() << errors.right(2000);
        return QString::fromUtf8(helper.readAllStandardOutput());
    }

    QVariant stateValue(const QString &key) const
    {
        QSettings file(stateFile(), QSettings::IniFormat);
        return file.value(group() + QLatin1Char('/') + key);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QVERIFY(QDir().mkpath(m_folder.filePath(QStringLiteral("data"))));
        QByteArray program = "G21 G90\n";
        for (int i = 1; i <= programLines; ++i)
            program += "G1 X" + QByteArray::number(i) + " F6000\n";
        program += "M30\n";
        QFile file(programPath(m_folder.path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(program);
        file.close();

        m_script.answers.insert("$459", { "$459=10", "ok" });
        m_script.answers.insert(
            "$$", { "$30=24000", "$31=0", "$32=0", "$130=300.000", "$131=300.000", "ok" });
        m_script.answers.insert("$G", { "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]", "ok" });
        m_peer.setResetBanner(m_script.banner);
        m_peer.setResponder([this](const support::FakeController::Line &line) {
            if (m_script.answer(m_peer, line))
                return;
            if (m_holdAtLine150 && line.text == "G1 X150 F6000")
                m_holding = true;
            m_pending.enqueue(line);
            work();
        });
        connect(&m_peer, &support::FakeController::realtimeReceived, this, [this](char byte) {
            if (byte == '?')
                m_peer.sendLine("<Idle|MPos:0.000,0.000,0.000|WCO:12.500,-3.250,0.000>");
        });
        m_port = m_peer.listenTcp(32768, 60999);
        QVERIFY(m_port != 0);
    }

    void killedRunIsContinuedWhereItStopped()
    {
        QProcess helper;
        m_holdAtLine150 = true;
        startHelper(helper, QStringLiteral("run"));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return m_holding || helper.state() == QProcess::NotRunning; }, 120000),
            "the job never reached line 150");
        QCOMPARE(helper.state(), QProcess::Running);
        // The state of a run is written about once a second.
        QVERIFY(QTest::qWaitFor(
            [this] { return stateValue(QStringLiteral("gcodeProgramLastLine")).toInt() >= 100; },
            30000));
        ::kill(pid_t(helper.processId()), SIGKILL);
        QVERIFY(helper.waitForFinished(30000));
        // What was on its way when it died must not count for the restart.
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer.isConnected(), support::waitBoundMs);
        QVERIFY(!stateFile().isEmpty());

        QCOMPARE(stateValue(QStringLiteral("gcodeProgramStatus")).toString(),
            QStringLiteral("inProgress"));
        const int last = stateValue(QStringLiteral("gcodeProgramLastLine")).toInt();
        qInfo() << "last line" << last;
        QVERIFY2(last >= 100 && last <= 150, qPrintable(QString::number(last)));

        m_peer.clearReceived();
        m_pending.clear();
        m_holdAtLine150 = false;
        m_holding = false;
        const QString text = answerPrompt(QStringLiteral("Yes"));
        QCOMPARE(text,
            QStringLiteral("Attention!\nIncorrectly terminated G code program found %1.\nPerform "
                           "homing and continue the program?")
                .arg(programPath(m_folder.path())));

        const Lines sent = support::withoutSpeedSync(m_peer.lineTexts());
        const int start = sent.lastIndexOf("$#", sent.indexOf("T0"));
        QVERIFY2(start >= 0, sent.join(' ').constData());
        // The offsets in millimetres; the homing may have run start-up
        // lines, so the distance mode goes back too.
        Lines expected { "$#", "T0", "$H", "G21", "G10 L2 P1 X12.5Y-3.25Z0", "G90", "$G", "G21G90",
            "G53G0Z0", "G21 G90 G0 X" + QByteArray::number(last - 1) + ".0000 Y0.0000",
            "G21 G90 G1 F6000" };
        for (int i = last; i <= programLines; ++i)
            expected << "G1 X" + QByteArray::number(i) + " F6000";
        expected << "M30";
        const Lines restored = sent.mid(start);
        if (restored != expected)
            qInfo() << "sent" << restored;
        QCOMPARE(restored, expected);
        QCOMPARE(stateValue(QStringLiteral("gcodeProgramStatus")).toString(),
            QStringLiteral("completed"));
    }

    void promptAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Cancel keeps the job") << QStringLiteral("Cancel") << true;
        QTest::newRow("Forget removes only its group") << QStringLiteral("Forget") << false;
    }
    void promptAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(bool, kept);
        const QString other = QStringLiteral("other_1");
        QVERIFY(!stateFile().isEmpty());
        {
            QSettings file(stateFile(), QSettings::IniFormat);
            file.clear();
            for (const QString &name : { group(), other }) {
                file.beginGroup(name);
                file.setValue(QStringLiteral("gcodeProgramFile"), programPath(m_folder.path()));
                file.setValue(QStringLiteral("gcodeProgramStatus"), QStringLiteral("inProgress"));
                file.setValue(QStringLiteral("gcodeProgramLastLine"), 10);
                file.endGroup();
            }
        }
        m_peer.clearReceived();
        const QString text = answerPrompt(answer);
        QVERIFY2(text.startsWith(QStringLiteral("Attention!\n")), qPrintable(text));
        QSettings file(stateFile(), QSettings::IniFormat);
        QCOMPARE(file.childGroups().contains(group()), kept);
        QVERIFY(file.childGroups().contains(other));
        QCOMPARE(file.value(other + QStringLiteral("/gcodeProgramStatus")).toString(),
            QStringLiteral("inProgress"));
        if (kept) {
            QCOMPARE(stateValue(QStringLiteral("gcodeProgramStatus")).toString(),
                QStringLiteral("inProgress"));
        }
        // Nothing of the job was sent.
        for (const support::FakeController::Line &line : m_peer.lines())
            QVERIFY2(!line.text.startsWith("G1 X"), line.text.constData());
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(helperVariable))
        return runHelper(argc, argv);
    QCoreApplication application(argc, argv);
    TestRestoreAfterKill suite;
    return QTest::qExec(&suite, argc, argv);
}

#include "tst_restoreafterkill.moc"
