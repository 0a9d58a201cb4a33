#include "app/application.h"
#include "app/managers.h"
#include "controller/axes.h"
#include "controller/cncparserstate.h"
#include "controller/command/command.h"
#include "controller/config/config.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/programs/programexecutioncontext.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/advancedmode.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/nodetestboard.h"
#include "services/workprofilemanager.h"
#include "settings/database/mainprovider.h"
#include "settings/database/settingsbase.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "settings/records/workprofile.h"
#include "support/gantrytask.h"
#include "support/recordinginterface.h"
#include "support/waitbound.h"
#include "tasks/executableutils.h"
#include "tasks/mainexecutor.h"
#include "tasks/modechange.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/restoreprogramstate.h"
#include "tasks/tasklistholder.h"
#include "tasks/taskprogram.h"
#include "ui/mainwindow/frmmain.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <utility>

using Lines = QList<QByteArray>;

// The executor's signals carry the executable.
Q_DECLARE_METATYPE(Executable *)

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
MainExecutor *executor() { return dynamic_cast<MainExecutor *>(window()->mainExecutor()); }

const QByteArray startLineProgram = "G17 G21 G90\nM3 S10000\nG0 X0 Y0\nG1 Z-1 F600\nG1 X10\n"
                                    "G1 X20\nG1 X30\nM30\n";

// The lines from the first one equal to the given one on, or nothing.
Lines from(const Lines &lines, const QByteArray &first)
{
    const int index = lines.indexOf(first);
    return index < 0 ? Lines() : lines.mid(index);
}

} // namespace

// What a task's run sends and asks before its G-code, in the running
// application against the fake controller; dialogs are answered through a
// recording user interface. Tasks run with node 1, the milling head.
class TestPreparationSteps : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    QTemporaryDir m_files;
    support::RecordingInterface m_interface;
    AUserInterface *m_widgets = nullptr;

    QString programFile(const QString &name, const QByteArray &text)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }

    ProgramTaskList *openList() { return window()->taskListHolder()->taskList(); }

    // A fresh list whose only task is the text, loaded, with node 1 and no
    // pause before it; maxPieces above 0 cuts its tool path short.
    ProgramTask *loadedTask(const QByteArray &text, qint64 maxPieces = 0)
    {
        return support::loadedGantryTask(window()->taskListHolder(),
            programFile(QStringLiteral("task%1.nc").arg(++m_fileCount), text), maxPieces);
    }
    int m_fileCount = 0;

    // The dialog the run waits on, once it is there.
    support::RecordedDialog *waitForDialog(int count = 1)
    {
        if (!QTest::qWaitFor(
                [&] { return m_interface.dialogs.size() >= count; }, support::waitBoundMs))
            return nullptr;
        return m_interface.dialogs.at(count - 1).data();
    }

    QString addMacro(const QString &script)
    {
        auto *macro = new MacroAction(
            QUuid::createUuid(), 0, 0, QStringLiteral("test"), QString(), script, QKeySequence());
        macroManager()->insertMacro(macro);
        return macro->id().toString();
    }

    void waitUntilDone()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
    }

    // What the station sent, without the bare "S" lines of the spindle-speed
    // sync that the tool control sends on its own while the board reports no
    // speed.
    Lines sentLines()
    {
        Lines lines = m_board->linesUntilMarker();
        static const QRegularExpression speedSync(QStringLiteral("^S\\d+$"));
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                        [](const QByteArray &line) {
                            return speedSync.match(QString::fromLatin1(line)).hasMatch();
                        }),
            lines.end());
        // A list of another size shows only its size on failure.
        qInfo() << "sent" << lines;
        return lines;
    }

    // Tool 1, of radius 2, in the tool database and the radius correction on,
    // until the test's cleanup.
    bool correctingForToolOne()
    {
        SettingsBase *database = applicationDatabase();
        if (!database
            || !database->executeCommand(
                QStringLiteral("INSERT INTO tool_database (tool_db_no, radius) VALUES (1, 2)")))
            return false;
        m_correcting = true;
        Managers::mainSettings()->radiusCompensation.setValue(true);
        return true;
    }
    bool m_correcting = false;

    // The start is posted: its end is the executor's signal, not the flag.
    bool runToEnd(Executable *executable)
    {
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->start(executable);
        return done.wait(support::waitBoundMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        qRegisterMetaType<Executable *>();
        QTRY_VERIFY(window());
        QVERIFY(executor());
        m_board = std::make_unique<NodeTestBoard>("10");
        QVERIFY(m_board->connect());
        QTRY_VERIFY(executor()->isMachineReady());
        const executivenode::ExecutiveNode *node = ExecutiveNodeManager::instance()->nodeById(1);
        QVERIFY(node);
        QCOMPARE(node->toolType(), controller::Tool::Milling);
        QVERIFY(m_board->settleSessionStart());
        m_widgets = Application::instance()->userInterface();
        Application::instance()->setUserInterface(&m_interface);
    }

    void cleanupTestCase() { Application::instance()->setUserInterface(m_widgets); }

    void cleanup()
    {
        for (const QPointer<support::RecordedDialog> &dialog : qAsConst(m_interface.dialogs)) {
            if (dialog)
                dialog->answer(ADialog::Cancel);
        }
        m_interface.dialogs.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        if (std::exchange(m_correcting, false)) {
            Managers::mainSettings()->radiusCompensation.setValue(false);
            QVERIFY(applicationDatabase()->executeCommand(
                QStringLiteral("DELETE FROM tool_database WHERE tool_db_no = 1")));
        }
        m_board->state = "Idle";
        // The marker of the last look must not end the next one.
        m_board->peer.clearReceived();
        QVERIFY(m_board->settleSessionStart());
    }

    void standaloneStartFromALine_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<int>("answer");
        QTest::addColumn<Lines>("setUp");
        QTest::addColumn<Lines>("sent");
        const Lines setUp { "G17 G21G90", "G53G0Z0", "G21 G90 G0 X10.0000 Y0.0000", "M3 S10000",
            "G1 Z-1.0000 F600", "G21 G90 G1 F600" };
        const Lines rest { "G1 X20", "G1 X30", "M30" };
        QTest::newRow("Ok") << startLineProgram << int(ADialog::Ok) << setUp << setUp + rest;
        QTest::newRow("Skip") << startLineProgram << int(ADialog::Skip) << setUp << rest;
        QTest::newRow("Cancel") << startLineProgram << int(ADialog::Cancel) << setUp << Lines();
        // The plunge goes at the program's own plunge feed, not at the feed
        // of the cut the start line is part of.
        Lines slowPlunge = setUp;
        slowPlunge[4] = "G1 Z-1.0000 F150";
        QByteArray program = startLineProgram;
        program.replace("G1 Z-1 F600\nG1 X10\n", "G1 Z-1 F150\nG1 X10 F600\n");
        QTest::newRow("Ok, plunging at the program's plunge feed")
            << program << int(ADialog::Ok) << slowPlunge << slowPlunge + rest;
    }
    void standaloneStartFromALine()
    {
        QFETCH(QByteArray, program);
        QFETCH(int, answer);
        QFETCH(Lines, setUp);
        QFETCH(Lines, sent);
        ProgramTask *task = loadedTask(program);
        QVERIFY(task);
        task->taskProgram()->setStartIndex(5);
        executor()->start(task->program());

        support::RecordedDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->kind(), 0);
        QCOMPARE(dialog->title(), QString());
        QCOMPARE(dialog->buttons(),
            (QList<ADialog::Action> { ADialog::Ok, ADialog::Cancel, ADialog::Skip }));
        QCOMPARE(dialog->text(),
            QStringLiteral("Following commands will be sent before selected line:\n")
                + QString::fromLatin1(setUp.join('\n')));
        // Nothing of the task before the answer.
        QCOMPARE(sentLines(), (Lines { "$#", "$G" }));
        m_board->peer.clearReceived();

        dialog->answer(ADialog::Action(answer));
        waitUntilDone();
        QCOMPARE(sentLines(), sent);
    }

    // A set-up that cannot be built ends the run with the reason, before
    // anything of the task is sent: its line would run from wherever the
    // tool stands.
    void setUpThatCannotBeBuiltFailsTheRun_data()
    {
        QTest::addColumn<QByteArray>("program");
        QTest::addColumn<int>("startLine");
        QTest::addColumn<bool>("toolMode");
        QTest::addColumn<qint64>("maxPieces");
        QTest::addColumn<QString>("message");
        const QString noToolMode
            = QStringLiteral("the controller's settings hold no tool mode ($32).");
        QTest::newRow("no tool mode, first line")
            << startLineProgram << 0 << false << qint64(0)
            << QStringLiteral("Can't start from line 1: ") + noToolMode;
        QTest::newRow("no tool mode, later line")
            << startLineProgram << 5 << false << qint64(0)
            << QStringLiteral("Can't start from line 6: ") + noToolMode;
        QTest::newRow("no move from the line")
            << QByteArray("G0 X1\nG1 X2 F100\nM30\n") << 2 << true << qint64(0)
            << QStringLiteral("Can't start from line 3: no line from it on moves the machine, so "
                              "there is no point to approach.");
        QTest::newRow("tool path ends early")
            << startLineProgram << 5 << true << qint64(2)
            << QStringLiteral("Can't start from line 6: the tool path ends at line 5 (Program "
                              "needs more than 2 pieces at line 5).");
    }
    void setUpThatCannotBeBuiltFailsTheRun()
    {
        QFETCH(QByteArray, program);
        QFETCH(int, startLine);
        QFETCH(bool, toolMode);
        QFETCH(qint64, maxPieces);
        QFETCH(QString, message);
        ProgramTask *task = loadedTask(program, maxPieces);
        QVERIFY(task);
        task->taskProgram()->setStartIndex(startLine);
        controller::config::Config *config = Managers::config();
        // As a session whose "$$" failed, or a firmware without it, has it.
        if (!toolMode)
            config->remove(32);
        const auto restore = qScopeGuard([config] { config->set(32, 0); });
        executor()->start(task->program());

        support::RecordedDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->kind(), 3);
        QCOMPARE(dialog->text(), message);
        dialog->answer(ADialog::Ok);
        waitUntilDone();
        QCOMPARE(sentLines(), (Lines { "$#", "$G" }));
    }

    void noExecutorStopsTheTask()
    {
        ProgramTask *task = loadedTask("G0 X1\nM30\n");
        QVERIFY(task);
        task->setSelectedExecutors(QList<int>());
        executor()->start(task->program());
        support::RecordedDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->kind(), 3);
        QCOMPARE(dialog->text(), QStringLiteral("At least one executor should be selected"));
        QCOMPARE(dialog->buttons(), QList<ADialog::Action>());
        dialog->answer(ADialog::Ok);
        waitUntilDone();
        QCOMPARE(sentLines(), Lines());
    }

    // A machine still running refuses the start, which is never kept for
    // the machine's rest; one in alarm does not.
    void waitsForAnIdleMachine()
    {
        MainSettings *settings = Managers::mainSettings();
        settings->autoLine.setValue(false);
        const auto restore = qScopeGuard([settings] { settings->autoLine.setValue(true); });
        ProgramTask *task = loadedTask("G0 X1\nM30\n");
        QVERIFY(task);
        m_board->state = "Run";
        QTRY_VERIFY(Managers::cncStatus()->isRun());
        QSignalSpy refused(executor(), &MainExecutor::startRefused);
        executor()->start(task->program());
        QVERIFY(refused.wait(support::waitBoundMs));
        QVERIFY2(refused.first().first().toString().startsWith(QLatin1String("The machine is Run")),
            qPrintable(refused.first().first().toString()));
        m_board->state = "Idle";
        QTRY_VERIFY(Managers::cncStatus()->isIdle());
        // Several polls pass without a line.
        QSignalSpy polls(&m_board->peer, &support::FakeController::realtimeReceived);
        QTRY_VERIFY(polls.count() > 5);
        QVERIFY(!executor()->isExecuting());
        QCOMPARE(sentLines(), Lines());
        m_board->peer.clearReceived();
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->text() == refused.first().first().toString())
                box->close();
        }

        QVERIFY(runToEnd(task->program()));
        QCOMPARE(sentLines(), (Lines { "$#", "$G", "G0 X1", "M30" }));
        m_board->peer.clearReceived();

        m_board->state = "Alarm";
        QTRY_VERIFY(Managers::cncStatus()->isAlarm());
        QVERIFY(runToEnd(task->program()));
        QCOMPARE(sentLines(), (Lines { "$#", "$G", "G0 X1", "M30" }));
    }
    // Without a node the task's mode goes to $32; a laser rises to its
    // height, written without an exponent.
    void modeStepSetsTheLaser_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<QByteArray>("lift");
        QTest::newRow("12.5") << 12.5 << QByteArray("G0Z12.5");
        QTest::newRow("0.00005") << 0.00005 << QByteArray("G0Z0.00005");
    }
    void modeStepSetsTheLaser()
    {
        QFETCH(double, height);
        QFETCH(QByteArray, lift);
        ProgramTask task;
        task.setMode(controller::Tool::Laser);
        task.setLaserHeightEnabled(true);
        task.setLaserHeight(height);
        QCOMPARE(Managers::config()->toolMode(), controller::Tool::Milling);
        const auto milling = qScopeGuard([this] {
            Managers::config()->setToolMode(controller::Tool::Milling);
            m_board->linesUntilMarker();
        });
        ModeChange step(&task);
        QVERIFY(runToEnd(&step));
        QVERIFY(step.isSuccessful());
        // The station answers the mode change with its own settings; the
        // laser's height comes after them.
        Lines lines = sentLines();
        QCOMPARE(lines.first(), QByteArray("$32=1"));
        QCOMPARE(lines.last(), lift);
        QCOMPARE(lines.count(lift), 1);

        // In laser mode already: $32 stays. The height is millimetres and a
        // position, whatever a program left.
        m_board->peer.clearReceived();
        QVERIFY(runToEnd(&step));
        QCOMPARE(sentLines(), (Lines { "G21G90", lift }));
        m_board->peer.clearReceived();
    }

    // Lines of millimetre values need the controller's units: where a homing
    // left them unsure and the controller refuses "$G", the laser's height
    // is not sent, and the step fails.
    void stepFailsWhenTheUnitsCannotBeLearnt()
    {
        Managers::config()->setToolMode(controller::Tool::Laser);
        m_board->script.answers.insert("$G", { "error:3" });
        const auto learnAgain = qScopeGuard([this] {
            m_board->script.answers.remove("$G");
            Managers::config()->setToolMode(controller::Tool::Milling);
            Managers::controller()->readParserState();
        });
        const controller::command::TCommand homing
            = Managers::controller()->send(QStringLiteral("$H"));
        QTRY_VERIFY(homing->isOk());
        QVERIFY(!Managers::controller()->parserState->isModalKnown());
        m_board->peer.clearReceived();

        ProgramTask task;
        task.setMode(controller::Tool::Laser);
        task.setLaserHeightEnabled(true);
        task.setLaserHeight(12.5);
        ModeChange step(&task);
        QVERIFY(runToEnd(&step));
        QVERIFY(!step.isSuccessful());
        QCOMPARE(sentLines(), Lines { "$G" });
    }

    // With nodes the first one becomes active; the mode step leaves $32 to it.
    void modeStepActivatesTheFirstNode()
    {
        ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
        auto *node = new executivenode::ExecutiveNode(
            QStringLiteral("Second mill"), controller::Tool::Milling);
        node->setId(971);
        nodes->addNode(node);
        const auto restore = qScopeGuard([this, nodes] {
            nodes->activateNodeById(1);
            nodes->removeNode(971);
            m_board->linesUntilMarker();
        });
        ProgramTask task;
        task.setMode(controller::Tool::Laser);
        task.setSelectedExecutors(QList<int> { 971, 1 });
        ModeChange step(&task);
        QVERIFY(runToEnd(&step));
        QCOMPARE(nodes->activeNode(), node);
        QVERIFY(!sentLines().contains("$32=1"));
    }

    // Inside a list run: the manual tool change moves to its place and asks;
    // the macros before the task follow, then "$G" and the task.
    void manualToolChange_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<Lines>("sent");
        QTest::addColumn<int>("tool");
        QTest::newRow("Ok") << int(ADialog::Ok) << Lines { "G0 Y5", "$G", "G0 X1", "M30" } << 3;
        QTest::newRow("Cancel") << int(ADialog::Cancel) << Lines() << 0;
    }
    void manualToolChange()
    {
        QFETCH(int, answer);
        QFETCH(Lines, sent);
        QFETCH(int, tool);
        MainSettings *settings = Managers::mainSettings();
        settings->manualToolChangePositionX.setValue(10);
        settings->manualToolChangePositionY.setValue(20);
        settings->manualToolChangePositionZ.setValue(-5);
        const std::unique_ptr<ProgramExecutionContext> context(executor()->makeContext());
        ScriptVars *vars = context->entry<ScriptVars>();
        QVERIFY(vars);
        vars->setToolNumber(0);

        ProgramTask *task = loadedTask("G0 X1\nM30\n");
        QVERIFY(task);
        task->setToolChange(true);
        task->setToolChangeType(TaskAttributes::Manual);
        task->setToolNumber(3);
        task->setMacroCallBefore(true);
        task->setMacroBefore({ addMacro(QStringLiteral("G0 Y5")) });
        executor()->start(openList()->executable());

        support::RecordedDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->kind(), 1);
        QCOMPARE(dialog->title(), QStringLiteral("Tool Change"));
        QCOMPARE(
            dialog->text(), QStringLiteral("Install the tool number 3 and press Ok to continue."));
        QCOMPARE(dialog->buttons(), (QList<ADialog::Action> { ADialog::Ok, ADialog::Cancel }));
        QCOMPARE(from(sentLines(), "G21G90"),
            (Lines { "G21G90", "G53G0Z0", "G0G53X10Y20", "G0G53Z-5" }));
        m_board->peer.clearReceived();

        dialog->answer(ADialog::Action(answer));
        waitUntilDone();
        QCOMPARE(sentLines(), sent);
        QCOMPARE(vars->toolNumber(), tool);
        QCOMPARE(vars->nextToolNumber(), tool);
    }

    // Advanced mode only: the task's profile is written, then its XY feed,
    // before the limits check and "$G".
    void workProfileApply_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("advanced") << true;
        QTest::newRow("not advanced") << false;
    }
    void workProfileApply()
    {
        QFETCH(bool, advanced);
        MainSettings *settings = Managers::mainSettings();
        settings->advancedMode.setValue(advanced);
        settings->autoLine.setValue(false);
        const auto restore = qScopeGuard([settings] {
            settings->advancedMode.setValue(false);
            settings->autoLine.setValue(true);
        });
        QTRY_COMPARE(AdvancedMode::instance()->isEnabled(), advanced);
        WorkProfile profile(QStringLiteral("XY 1500"), 0, { { 0, 4321 }, { 1, 4321 } },
            { { 0, 321 }, { 1, 321 } }, true, 0.02, 1500, true);
        WorkProfileManager::instance()->saveProfile(profile);
        ProgramTask *task = loadedTask("G0 X1\nM30\n");
        QVERIFY(task);
        task->setOverrideWorkProfile(true);
        task->setWorkProfile(profile.id());
        m_board->peer.clearReceived();
        QVERIFY(m_board->settleSessionStart());

        QVERIFY(runToEnd(task->program()));
        // After the run the station applies its base profile again.
        Lines lines = sentLines();
        lines = lines.mid(0, lines.indexOf("M30") + 1);
        QCOMPARE(lines.first(), QByteArray("$#"));
        QCOMPARE(lines.mid(lines.size() - 3), (Lines { "$G", "G0 X1", "M30" }));
        const Lines profileLines = lines.mid(1, lines.size() - 4);
        if (!advanced) {
            QCOMPARE(profileLines, Lines());
            return;
        }
        QVERIFY(profileLines.size() > 1);
        QCOMPARE(profileLines.last(), QByteArray("F1500"));
        for (const QByteArray &line : profileLines.mid(0, profileLines.size() - 1))
            QVERIFY2(line.startsWith('$'), line.constData());
        QVERIFY(profileLines.contains("$110=4321.000000"));
    }

    // Each start of a command list sends its lines again; an empty one sends
    // nothing.
    void commandListsRunAtEachStart()
    {
        const std::unique_ptr<CompositeExecutable> empty(
            ExecutableUtils::commands({}, Managers::mainSettings()));
        QVERIFY(runToEnd(empty.get()));
        QVERIFY(empty->isSuccessful());
        const std::unique_ptr<CompositeExecutable> lines(ExecutableUtils::commands(
            { QStringLiteral("g0 x1"), QStringLiteral("G0 Y2") }, Managers::mainSettings()));
        QVERIFY(runToEnd(lines.get()));
        QVERIFY(runToEnd(lines.get()));
        QVERIFY(lines->isSuccessful());
        QCOMPARE(sentLines(), (Lines { "G0 X1", "G0 Y2", "G0 X1", "G0 Y2" }));
    }

    // An aborted command list stops the machine and, when the setting asks
    // for it, sends the safe-position commands; otherwise nothing more.
    void abortedCommandList_data()
    {
        QTest::addColumn<bool>("safePosition");
        QTest::newRow("safe position after abort") << true;
        QTest::newRow("setting off") << false;
    }
    void abortedCommandList()
    {
        QFETCH(bool, safePosition);
        MainSettings *settings = Managers::mainSettings();
        settings->safePositionOnGcodeAbort.setValue(safePosition);
        const auto restore = qScopeGuard([this, settings] {
            settings->safePositionOnGcodeAbort.setValue(false);
            m_board->script.answers.remove("G4 P9");
        });
        // The dwell is never answered, so the list is still running when the
        // operator stops it.
        m_board->script.silence("G4 P9");
        const std::unique_ptr<CompositeExecutable> lines(ExecutableUtils::commands(
            { QStringLiteral("G4 P9"), QStringLiteral("G0 X1") }, settings));
        executor()->start(lines.get());
        QTRY_VERIFY(std::any_of(m_board->peer.lines().cbegin(), m_board->peer.lines().cend(),
            [](const support::FakeController::Line &line) { return line.text == "G4 P9"; }));
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->stop(false);
        QVERIFY(done.wait(support::waitBoundMs));
        const Lines sent = sentLines();
        QCOMPARE(sent.contains("G21G90"), safePosition);
        QCOMPARE(sent.contains("G53G0Z0"), safePosition);
    }

    void hardLimitsAsk_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<Lines>("sent");
        QTest::newRow("Yes") << int(ADialog::Yes) << Lines { "$#", "$G", "G0 X-5", "M30" };
        QTest::newRow("No") << int(ADialog::No) << Lines { "$#" };
    }
    void hardLimitsAsk()
    {
        QFETCH(int, answer);
        QFETCH(Lines, sent);
        MainSettings *settings = Managers::mainSettings();
        settings->autoLine.setValue(false);
        const auto restore = qScopeGuard([settings] { settings->autoLine.setValue(true); });
        // Left of the travel box, which starts at machine zero.
        ProgramTask *task = loadedTask("G0 X-5\nM30\n");
        QVERIFY(task);
        executor()->start(task->program());
        support::RecordedDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->kind(), 2);
        QCOMPARE(dialog->text(),
            QStringLiteral(
                "G code program violates your CNC machine hard limits. Continue anyway?"));
        QCOMPARE(dialog->buttons(), (QList<ADialog::Action> { ADialog::Yes, ADialog::No }));
        dialog->answer(ADialog::Action(answer));
        waitUntilDone();
        QCOMPARE(sentLines(), sent);
    }

    void pauseBeforeTheTask()
    {
        ProgramTask *task = loadedTask("G0 X1\nM30\n");
        QVERIFY(task);
        task->setPauseBeforeTaskStart(true);
        executor()->start(openList()->executable());
        support::RecordedDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->kind(), 1);
        QCOMPARE(dialog->title(), QStringLiteral("Pause"));
        QCOMPARE(dialog->text(),
            QStringLiteral("Pause before starting next task %1.\nPress OK to continue.")
                .arg(QFileInfo(task->gcodeFile()).fileName()));
        QVERIFY(!dialog->text().contains(m_files.path()));
        QCOMPARE(dialog->buttons(), (QList<ADialog::Action> { ADialog::Ok, ADialog::Cancel }));
        dialog->answer(ADialog::Cancel);
        waitUntilDone();
        QCOMPARE(sentLines(), Lines { "$#" });
    }

    // The tool-change macro reads the wanted tool in $.tn.
    void automaticToolChange()
    {
        const std::unique_ptr<ProgramExecutionContext> context(executor()->makeContext());
        ScriptVars *vars = context->entry<ScriptVars>();
        QVERIFY(vars);
        vars->setToolNumber(0);
        ProgramTask *task = loadedTask("G0 X1\nM30\n");
        QVERIFY(task);
        task->setToolChange(true);
        task->setToolChangeType(TaskAttributes::Auto);
        task->setToolNumber(5);
        task->setToolChangeMacro(addMacro(QStringLiteral("{\n$.savevar('wanted', $.tn);\n}")));
        task->setToolMeasureMacro(addMacro(QStringLiteral("G0 Z2")));
        QVERIFY(runToEnd(openList()->executable()));
        QCOMPARE(vars->var(QStringLiteral("wanted")).toInt(), 5);
        QCOMPARE(vars->toolNumber(), 0);
        QCOMPARE(sentLines(), (Lines { "$#", "G0 Z2", "$G", "G0 X1", "M30" }));
        vars->setVar(QStringLiteral("wanted"), QVariant());
    }

    // An answer after the run was aborted reaches nothing: the tool the
    // operator confirms too late is not recorded, and nothing more is sent.
    void abortedRunIgnoresALateAnswer()
    {
        const std::unique_ptr<ProgramExecutionContext> context(executor()->makeContext());
        ScriptVars *vars = context->entry<ScriptVars>();
        QVERIFY(vars);
        vars->setToolNumber(0);
        ProgramTask *task = loadedTask("G0 X1\nM30\n");
        QVERIFY(task);
        task->setToolChange(true);
        task->setToolChangeType(TaskAttributes::Manual);
        task->setMoveToToolChangePosition(false);
        task->setToolNumber(4);
        executor()->start(openList()->executable());
        support::RecordedDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->abort();
        QVERIFY(done.wait(support::waitBoundMs));
        dialog->answer(ADialog::Ok);
        QCOMPARE(vars->toolNumber(), 0);
        QCOMPARE(sentLines(), Lines { "$#" });
    }

    // A start after the first line, and a restore, move over their start
    // point only after a retract. Without homing a machine position names no
    // known place: the tool rises to the program's own height, the highest
    // it went before the line and at least that of its first rapid move,
    // unless the operator's safe position names a height of the work.
    void retractBeforeTheApproach_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::addColumn<int>("homing");
        QTest::addColumn<QString>("safePosition");
        QTest::addColumn<int>("startLine");
        QTest::addColumn<Lines>("sent");
        const QString machine = QStringLiteral("G21G90;G53G0Z0");
        const QByteArray approach = "G21 G90 G0 X20.0000 Y0.0000";
        for (const bool restored : { false, true }) {
            const char *run = restored ? "restore" : "start from a line";
            QTest::addRow("%s, homing on", run)
                << restored << 1 << machine << 8 << Lines { "G17 G21G90", "G53G0Z0", approach };
            QTest::addRow("%s, homing off", run)
                << restored << 0 << machine << 8 << Lines { "G17 G21 G90 G0 Z8.0000", approach };
            QTest::addRow("%s, homing off, at least the first rapid's height", run)
                << restored << 0 << machine << 4
                << Lines { "G17 G21 G90 G0 Z5.0000", "G21 G90 G0 X0.0000 Y0.0000" };
            QTest::addRow("%s, homing off, the operator's work height", run)
                << restored << 0 << QStringLiteral("G21G90;G0Z10") << 8
                << Lines { "G17 G21G90", "G0Z10", approach };
        }
    }
    void retractBeforeTheApproach()
    {
        QFETCH(bool, restored);
        QFETCH(int, homing);
        QFETCH(QString, safePosition);
        QFETCH(int, startLine);
        QFETCH(Lines, sent);
        controller::config::Config *config = Managers::controller()->config.object();
        const int homingBefore = config->text(22).toInt();
        MainSettings *settings = Managers::mainSettings();
        const QString safeBefore = settings->safePositionCommand.value();
        const bool limitsBefore = settings->gCodeCheckLimitsBeforeStart.value();
        const auto restore = qScopeGuard([&] {
            config->set(22, homingBefore);
            settings->safePositionCommand.setValue(safeBefore);
            settings->gCodeCheckLimitsBeforeStart.setValue(limitsBefore);
        });
        config->set(22, homing);
        settings->safePositionCommand.setValue(safePosition);
        // The program goes above the machine's Z0, where the travel box ends.
        settings->gCodeCheckLimitsBeforeStart.setValue(false);
        ProgramTask *task = loadedTask("G17 G21 G90\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F600\nG1 X10\n"
                                       "G0 Z8\nG0 X20\nG1 Z-1\nG1 X30\nM30\n");
        QVERIFY(task);
        Executable *program = task->program();
        if (restored) {
            ProgramState state;
            state.fileName = task->gcodeFile();
            state.mode = QStringLiteral("milling");
            state.lastLine = startLine;
            state.toolNumber = 3;
            RestoreProgramState::markRestored(program);
            program->runToken()->setProperty("state_data", QVariant::fromValue(state));
            QVERIFY(runToEnd(program));
        } else {
            task->taskProgram()->setStartIndex(startLine);
            executor()->start(program);
            support::RecordedDialog *dialog = waitForDialog();
            QVERIFY(dialog);
            dialog->answer(ADialog::Ok);
            waitUntilDone();
        }
        const Lines lines = sentLines();
        QVERIFY(program->isSuccessful());
        QCOMPARE(from(lines, sent.first()).mid(0, sent.size()), sent);
        QCOMPARE(lines.contains("$H"), restored && homing == 1);
    }

    // The task's run gets its node's axes: X goes out on A.
    void taskRunUsesItsNodesAxes()
    {
        auto *node
            = new executivenode::ExecutiveNode(QStringLiteral("On A"), controller::Tool::Milling);
        node->setId(970);
        node->setXAxis(Managers::axes()->byName(QStringLiteral("A")));
        node->setYAxis(Managers::axes()->byName(QStringLiteral("Y")));
        node->setVerticalAxis(Managers::axes()->byName(QStringLiteral("Z")));
        ExecutiveNodeManager::instance()->addNode(node);
        const auto removeNode
            = qScopeGuard([] { ExecutiveNodeManager::instance()->removeNode(970); });
        MainSettings *settings = Managers::mainSettings();
        settings->autoLine.setValue(false);
        const auto restore = qScopeGuard([settings] { settings->autoLine.setValue(true); });
        ProgramTask *task = loadedTask("G0 X5 Y1\nM30\n");
        QVERIFY(task);
        task->setSelectedExecutors(QList<int> { 970 });
        QVERIFY(runToEnd(task->program()));
        QCOMPARE(sentLines(), (Lines { "$#", "$G", "G0 A5 Y1", "M30" }));
    }

    // With the setting on, the task's lines leave corrected for tool 1's
    // radius; the approach to a later start line goes to where that line's
    // corrected cut begins, not where it ends.
    void taskRunCorrectsTheToolRadius()
    {
        QVERIFY(correctingForToolOne());
        // Inside the travel box.
        ProgramTask *task = loadedTask("G21G90G17\nG0X10Y5\nG41D1G1X10Y10F300\nG1X30Y10\n"
                                       "G1X30Y30\nG40G0X40Y40\nM30\n");
        QVERIFY(task);
        task->taskProgram()->setStartIndex(3);
        executor()->start(task->program());
        support::RecordedDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->text().split(QLatin1Char('\n')).value(3).simplified(),
            QStringLiteral("G21 G90 G0 X8.0000Y12.0000"));
        dialog->answer(ADialog::Skip);
        waitUntilDone();
        QCOMPARE(sentLines(),
            (Lines {
                "$#", "$G", "G1X28.0000Y12.0000", "G1X28.0000Y30.0000", "G40G0X40Y40", "M30" }));
    }

    // An approach whose correction fails would put the tool off the path the
    // start line continues: the start fails with the correction's reason,
    // naming the line, and nothing of its set-up or the task is sent. The
    // offset of line 3, x = 8, passes 12 from the centre of the offset arc
    // of radius 8.
    void startWhoseApproachCannotBeCorrectedFails()
    {
        QVERIFY(correctingForToolOne());
        ProgramTask *task = loadedTask("G17G90\nG0X10Y15\nG41D1G1X10Y20F100\nG3X30Y20R10\n"
                                       "G40G0X40Y40\nM30\n");
        QVERIFY(task);
        task->taskProgram()->setStartIndex(3);
        executor()->start(task->program());
        support::RecordedDialog *dialog = waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->kind(), 3);
        QCOMPARE(dialog->text(),
            QStringLiteral("Radius correction failed at line 3: Line/arc doesn't intersect"));
        dialog->answer(ADialog::Ok);
        waitUntilDone();
        QVERIFY(!task->program()->isSuccessful());
        QCOMPARE(sentLines(), (Lines { "$#", "$G" }));
    }
};

int main(int argc, char *argv[]) { return runInApplication<TestPreparationSteps>(argc, argv); }

#include "tst_preparationsteps.moc"
