/*
 * Runs programs in the real application against a fake board and checks how an interrupted run is
 * remembered, asked about and continued. The tests build a task list from files in a temporary
 * folder, run it through the executor, and compare the lines that reached the board with the
 * keeper's status and its state file. Application, board and keeper are shared by all tests: the
 * session is brought to a ready state once at the start, and after each test the board gets its
 * scripted answers back. Runs are interrupted by leaving chosen lines unanswered, then stopping
 * the executor.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/config/config.h"
#include "controller/controller.h"
#include "controller/coordinatesystem.h"
#include "gcode/programs/programexecutionstate.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "support/speedsync.h"
#include "support/waitbound.h"
#include "tasks/mainexecutor.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/restoreprogramstate.h"
#include "tasks/startlinesetup.h"
#include "tasks/tasklistholder.h"
#include "ui/mainwindow/frmmain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Lines = QList<QByteArray>;

// The executor's signals carry the executable.
Q_DECLARE_METATYPE(Executable *)

namespace {

// Null until the application has built its window, so initTestCase waits for it before the helpers
// below are used.
frmMain *window() { return Application::instance()->mainWindow(); }
MainExecutor *executor() { return dynamic_cast<MainExecutor *>(window()->mainExecutor()); }

// Takes the first visible message box among the top-level widgets, or null when there is none.
// Visibility matters because a closed box can still exist as a widget.
QMessageBox *shownBox()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible())
            return box;
    }
    return nullptr;
}

// The shown message box, once it is there.
QMessageBox *waitForBox()
{
    QMessageBox *found = nullptr;
    // The wait runs the event loop, so this suits a question that does not block its caller. On a
    // timeout the result is null, and the tests check for it before they touch the box.
    const bool shown = QTest::qWaitFor(
        [&found] { return (found = shownBox()) != nullptr; }, support::waitBoundMs);
    return shown ? found : nullptr;
}

void press(QMessageBox *box, const QString &text)
{
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        // Button labels may carry a shortcut mark: "&Yes" becomes "Yes" before the compare. text()
        // returns a copy, so the button itself keeps its label.
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return;
        }
    }
    // QFAIL records the failure and returns from this function alone; the calling test runs on to
    // its next check.
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

// Presses the button of the next box shown, from the event loop: a blocking
// box runs its own loop, so the answer cannot wait in another one.
void answerNextBox(QObject *context, const QString &button, QString *text)
{
    // A child of the context, so it goes with the test object if no box ever shows up.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text] {
        QMessageBox *box = shownBox();
        if (!box)
            return;
        // The timer ends before the click. The click can start work that runs the event loop
        // again, and a further tick there would answer a second box too. Deleting is deferred
        // because this handler still belongs to the timer. The text is also taken first, while the
        // box is sure to exist.
        timer->deleteLater();
        timer->stop();
        if (text)
            *text = box->text();
        press(box, button);
    });
    // Looks every 20 ms until a box is found; ticks without one do nothing. The text is written
    // when that happens, so the string passed in must still exist then.
    timer->start(20);
}

} // namespace

// The keeper of the remembered run and the restore step in the running
// application against the fake controller.
class TestRestoreProgramState : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    QTemporaryDir m_files;

    RestoreProgramState *keeper() const { return window()->restoreState(); }

    // Each call writes a new file, task1.nc, task2.nc and so on, so a later program cannot
    // overwrite the one a remembered run still names.
    QString programFile(const QByteArray &text)
    {
        const QString path = m_files.filePath(QStringLiteral("task%1.nc").arg(++m_fileCount));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }
    int m_fileCount = 0;

    // Opens a new list with one task and waits until that task can be run. Null means the program
    // was not loaded, or its start-line commands stayed empty, within 10 seconds.
    ProgramTaskList *listOf(const QByteArray &text)
    {
        ProgramTaskList *list = window()->taskListHolder()->create(QString());
        list->addTasks({ programFile(text) }, true);
        ProgramTask *task = list->task(0);
        task->setSelectedExecutors(QList<int> { 1 });
        task->setPauseBeforeTaskStart(false);
        // Loaded before the run: a load asked for while the last list's task
        // still unloads is dropped.
        if (!QTest::qWaitFor(
                [task] {
                    task->load();
                    return task->isLoaded();
                },
                10000))
            return nullptr;
        // The start-line set-up reads the program's tool path, built after
        // the load on a thread of its own.
        if (!QTest::qWaitFor(
                [task] { return !startFromLineCommands(task->program(), task).isEmpty(); }, 10000))
            return nullptr;
        return list;
    }

    // True means that the run ended, not that it succeeded: an aborted run reports executionDone
    // as well. Tests that care check isSuccessful() or the lines sent.
    bool runToEnd(Executable *executable)
    {
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->start(executable);
        return done.wait(support::waitBoundMs);
    }

    // Starts the open list; from the given line on the board answers no
    // program line (replies come in order), the stop's own lines it does.
    bool startHoldingFrom(const QByteArray &first)
    {
        m_holding = false;
        m_board->peer.setResponder([this, first](const support::FakeController::Line &line) {
            // Once set, the flag stays set. With "G0 X3" as the first held line, "G0 X2" before it
            // is answered, while "G0 X3", "G0 X4" and "M30" are not. A line that is no program
            // line still gets the script's answer, or a plain "ok".
            m_holding = m_holding || line.text == first;
            const bool programLine = line.text.startsWith("G0 X") || line.text == "M30";
            if ((!m_holding || !programLine) && !m_board->script.answer(m_board->peer, line))
                m_board->peer.reply(line, "ok");
        });
        executor()->start(nullptr);
        // Returns as soon as the held line has arrived, so the caller can stop a run that is
        // surely still waiting for a reply. Lines received earlier count too, which is why cleanup
        // clears them.
        return QTest::qWaitFor(
            [this, first] { return m_board->peer.lineTexts().contains(first); }, 10000);
    }
    // A member and no local, as the responder goes on using it after startHoldingFrom has
    // returned.
    bool m_holding = false;

    Lines sentLines()
    {
        const Lines lines = m_board->linesUntilMarker();
        qInfo() << "sent" << lines;
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        // Without the registration a QSignalSpy could not record the executable that executionDone
        // and execute carry.
        qRegisterMetaType<Executable *>();
        QTRY_VERIFY(window());
        // The boxes here are the restore questions, not the job reports.
        Managers::mainSettings()->showGcodeResult.setValue(false);
        m_board = std::make_unique<NodeTestBoard>("10");
        // The reply names G54, which is what the wait for the coordinate system below depends on.
        // It is in the script before readParserState asks for it.
        m_board->script.answers.insert(
            "$G", { "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S0]", "ok" });
        QVERIFY(m_board->connect());
        QTRY_VERIFY(executor()->isMachineReady());
        QVERIFY(m_board->settleSessionStart());
        Managers::controller()->readParserState();
        QTRY_COMPARE(
            Managers::controller()->coordinateSystem->current(), controller::CoordinateSystem::G54);
        // The connection name is the group of the state file that the tests read and write, so it
        // must be settled before the first of them.
        QTRY_COMPARE(keeper()->connectionName(),
            QStringLiteral("127.0.0.1_%1").arg(Managers::mainSettings()->tcpPort.value()));
    }

    void cleanup()
    {
        // The end of the run comes first, so that its last lines still meet the responder it was
        // started with. Clearing the received lines afterwards keeps them out of the next test's
        // searches.
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        m_board->peer.setResponder({});
        m_board->script.attach(m_board->peer);
        m_board->peer.clearReceived();
        QVERIFY(m_board->settleSessionStart());
    }

    void restoreStepSetsTheMachineUp_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("lastLine");
        QTest::addColumn<QString>("coordSystem");
        QTest::addColumn<bool>("showA");
        QTest::addColumn<Lines>("sent");
        // A restored run sends its start-line set-up without asking.
        const Lines program { "G21G90", "G53G0Z0", "G21 G90 G0 X0.0000 Y0.0000", "G21 G90 G0 F1000",
            "G0 X1", "G0 X2", "G0 X3", "M30" };
        // Two fallbacks in one row: an unknown mode gives milling, and last line -1 gives the
        // whole program. An empty coordinate system sends no selecting line, and the offset goes
        // to P1, which is G54.
        QTest::newRow("Laser is no mode name: milling, from line 0")
            << QStringLiteral("Laser") << -1 << QString() << false
            << Lines { "T3", "$H", "G21", "G10 L2 P1 X0.00005Y-3.25Z0", "G90", "$G" } + program;
        // The name is sent in upper case, and its offset goes to P7: G54 to G59 are P1 to P6, and
        // G59.1 follows them.
        QTest::newRow("a coordinate system in lower case")
            << QStringLiteral("milling") << 0 << QStringLiteral("g59.1") << false
            << Lines { "T3", "$H", "G21", "G59.1", "G10 L2 P7 X0.00005Y-3.25Z0", "G90", "$G" }
                + program;
        // The state holds an A offset of 90 in all rows, but it reaches the G10 line here alone,
        // as A90.
        QTest::newRow("with the A axis shown")
            << QStringLiteral("milling") << 0 << QString() << true
            << Lines { "T3", "$H", "G21", "G10 L2 P1 X0.00005Y-3.25Z0A90", "G90", "$G" } + program;
    }
    void restoreStepSetsTheMachineUp()
    {
        QFETCH(QString, mode);
        QFETCH(int, lastLine);
        QFETCH(QString, coordSystem);
        QFETCH(bool, showA);
        QFETCH(Lines, sent);
        MainSettings *settings = Managers::mainSettings();
        const int shown = settings->gantryShowAxis.value();
        // Changes the bit of value 8 and leaves the others alone: 7 becomes 15 with the axis
        // shown, and 15 becomes 7 without it. The former value is put back after the run.
        settings->gantryShowAxis.setValue(showA ? (shown | 8) : (shown & ~8));
        controller::config::Config *config = Managers::controller()->config.object();
        // Starts from the other mode, so the check for milling at the end proves that the restore
        // step switched it.
        config->setToolMode(controller::Tool::Laser);

        ProgramTaskList *list = listOf("G0 X1\nG0 X2\nG0 X3\nM30\n");
        Executable *program = list->task(0)->program();
        ProgramState state;
        state.fileName = list->task(0)->gcodeFile();
        state.mode = mode;
        state.lastLine = lastLine;
        state.coordSystem = coordSystem;
        // 0.00005 is small enough that a default number conversion would write 5e-05; the expected
        // lines need it in plain decimals.
        state.workOffset = { 0.00005, -3.25, 0, 90 };
        state.toolNumber = 3;
        // One hour in milliseconds. The check on elapsedMs() shows that a restored run counts on
        // from the time already spent.
        state.timeSpent = 3600000;
        // The mark and the state are put on the program by hand, before the start, so the step is
        // tested without a state file or a question.
        RestoreProgramState::markRestored(program);
        program->runToken()->setProperty("state_data", QVariant::fromValue(state));
        m_board->peer.clearReceived();
        QVERIFY(runToEnd(program));
        settings->gantryShowAxis.setValue(shown);

        const Lines lines = sentLines();
        // Whatever the session sent before the tool line is skipped; from "T3" on, the lines must
        // match in full and in order.
        const int first = lines.indexOf("T3");
        QVERIFY(first >= 0);
        QCOMPARE(lines.mid(first), sent);
        QCOMPARE(config->toolMode(), controller::Tool::Milling);
        QVERIFY(program->elapsedMs() >= 3600000);
    }

    void stoppedRunIsRememberedAndANewRunAsksToForgetIt()
    {
        ProgramTaskList *list = listOf("G0 X1\nG0 X2\nG0 X3\nM30\n");
        QVERIFY(list);
        // Kept as a string, because another list is opened further down and both questions must
        // still name this file.
        const QString remembered = list->task(0)->gcodeFile();
        // The second line and all after it are held, so the run is still
        // going when it stops: the replies come in order, and an answer to a
        // later line would complete the held one.
        QList<support::FakeController::Line> held;
        bool holding = true;
        m_board->peer.setResponder(
            [this, &held, &holding](const support::FakeController::Line &line) {
                // As soon as one line is held, all later ones are held too, the stop's own
                // included.
                if (holding && (line.text == "G0 X2" || !held.isEmpty()))
                    held << line;
                else if (!m_board->script.answer(m_board->peer, line))
                    m_board->peer.reply(line, "ok");
            });
        executor()->start(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), support::waitBoundMs);
        executor()->stop(true);
        // Switched off before the replies: the held list is never emptied, so the responder would
        // otherwise go on adding to it, and lines sent in answer to these replies would hang.
        holding = false;
        for (const support::FakeController::Line &line : qAsConst(held))
            m_board->peer.reply(line, "ok");
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        QCOMPARE(keeper()->currentStatus(), RestoreProgramState::terminatedRememberedStatus);
        QVERIFY(keeper()->isRestorable());
        QSettings file(keeper()->stateFilePath(), QSettings::IniFormat);
        // Read from the file as well as from the keeper, since a restarted application would have
        // the file alone.
        QCOMPARE(file.value(keeper()->connectionName() + QStringLiteral("/gcodeProgramStatus"))
                     .toString(),
            QStringLiteral("terminatedRemembered"));

        keeper()->askRestore();
        QMessageBox *box = waitForBox();
        QVERIFY(box);
        QCOMPARE(box->text(),
            QStringLiteral("Interrupted and remembered G code program found %1.\nWould you like "
                           "to perform homing and continue the program?")
                .arg(remembered));
        press(box, QStringLiteral("Cancel"));
        // Cancel only closes the question; the run stays remembered and can be offered again.
        QCOMPARE(keeper()->currentStatus(), RestoreProgramState::terminatedRememberedStatus);

        // A new run: the forget question blocks; Cancel aborts the run.
        ProgramTaskList *other = listOf("G0 X7\nM30\n");
        // Back to the script alone, as the responder above refers to locals of this function.
        m_board->peer.setResponder({});
        m_board->script.attach(m_board->peer);
        m_board->peer.clearReceived();
        QString question;
        // Set up before the run, because runToEnd does not return while the question is open.
        answerNextBox(this, QStringLiteral("Cancel"), &question);
        QVERIFY(runToEnd(other->executable()));
        QVERIFY2(question.startsWith(QStringLiteral(
                     "Interrupted and remembered G code program found %1.\nWould you like to "
                     "forget it")
                                         .arg(remembered)),
            qPrintable(question));
        // Looks at the board's side: the aborted run ended, yet none of its program was sent.
        QVERIFY(!sentLines().contains("G0 X7"));
        QCOMPARE(keeper()->currentStatus(), RestoreProgramState::terminatedRememberedStatus);

        // Yes forgets it, and the run goes on.
        m_board->peer.clearReceived();
        answerNextBox(this, QStringLiteral("Yes"), nullptr);
        QVERIFY(runToEnd(other->executable()));
        QVERIFY(sentLines().contains("G0 X7"));
        QCOMPARE(keeper()->currentStatus(), RestoreProgramState::completedStatus);
    }

    // A controller with homing off refuses "$H": the one question says why
    // the operator must vouch for the machine position and how high the
    // tool rises before it moves to the line, and the restore goes on
    // without homing. Without "run" reports the job resumes at the last
    // line the controller answered, not at the first.
    void restoreWithoutHomingResumesAtTheLastAnsweredLine()
    {
        controller::config::Config *config = Managers::controller()->config.object();
        const QString homing = config->text(22);
        // Changes one setting as if the controller had reported it: the text "$22=0" is parsed
        // into a configuration of its own and merged into the live one.
        const auto setHoming = [config](const QString &value) {
            const std::unique_ptr<controller::config::Config> read(
                controller::config::Config::fromLines({ QStringLiteral("$22=") + value }));
            config->merge(*read, false);
        };
        setHoming(QStringLiteral("0"));
        // The guard puts the old value back even when a failed check leaves the test early, so
        // later tests get homing as it was.
        const auto homingBack = qScopeGuard([&] { setHoming(homing); });
        // The program rises above the machine's Z0, where the travel box ends.
        MainSettings *settings = Managers::mainSettings();
        const bool limits = settings->gCodeCheckLimitsBeforeStart.value();
        settings->gCodeCheckLimitsBeforeStart.setValue(false);
        const auto limitsBack = qScopeGuard(
            [settings, limits] { settings->gCodeCheckLimitsBeforeStart.setValue(limits); });
        // By index, "G0 Z5" is 0, "G0 X2" is 1 and "G0 X3" is 2. With the replies held from "G0
        // X3" on, the last answered line is 1.
        ProgramTaskList *list = listOf("G0 Z5\nG0 X2\nG0 X3\nG0 X4\nM30\n");
        QVERIFY(list);
        const QString remembered = list->task(0)->gcodeFile();
        // From the third line on nothing is answered, so the run is stopped
        // there.
        QVERIFY(startHoldingFrom("G0 X3"));
        const auto *indexes
            = dynamic_cast<const IProgramExecutionState *>(list->task(0)->program());
        QVERIFY(indexes);
        QTRY_COMPARE(indexes->responseCommandIndex(), 1);
        // This fake sends no "run" reports, so the running index keeps its -1 and the answered
        // index has to serve as the place to resume.
        QCOMPARE(indexes->runCommandIndex(), -1);
        executor()->stop(true);
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        QCOMPARE(keeper()->currentStatus(), RestoreProgramState::terminatedRememberedStatus);
        QSettings file(keeper()->stateFilePath(), QSettings::IniFormat);
        QCOMPARE(file.value(keeper()->connectionName() + QStringLiteral("/gcodeProgramLastLine"))
                     .toInt(),
            1);

        m_board->peer.setResponder({});
        m_board->script.attach(m_board->peer);
        QVERIFY(m_board->settleSessionStart());
        // Made before Yes is pressed, since that button starts the run whose end it records.
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        keeper()->askRestore();
        QMessageBox *box = waitForBox();
        QVERIFY(box);
        QCOMPARE(box->text(),
            QStringLiteral("Interrupted and remembered G code program found %1.\nHoming is off "
                           "on this controller, so the machine position cannot be found again. "
                           "Continue the program only if the machine has not moved since it "
                           "stopped. Before it moves over the point to continue from, the tool "
                           "rises to Z 5.000 mm in work coordinates, the highest the program went "
                           "before that point. Continue the program?")
                .arg(remembered));
        press(box, QStringLiteral("Yes"));
        QVERIFY(done.wait(support::waitBoundMs));
        const Lines lines = sentLines();
        QVERIFY(!lines.contains("$H"));
        // The tool, without homing, the offset, then the start-line set-up,
        // whose retract goes to that height instead of the machine's Z0.
        const int offsets = lines.indexOf("G10 L2 P1 X0Y0Z0");
        // Two lines before the offset are read next, so its index must be at least 2; a missing
        // line, index -1, fails here as well.
        QVERIFY(offsets >= 2);
        QCOMPARE(lines.at(offsets - 2), QByteArray("G21"));
        QVERIFY2(lines.at(offsets - 1).startsWith('T'), lines.at(offsets - 1).constData());
        // After homing a "G90" stands between the offset and "$G"; without homing the two are
        // neighbours.
        QCOMPARE(lines.at(offsets + 1), QByteArray("$G"));
        QVERIFY2(lines.at(offsets + 2).endsWith("G21 G90 G0 Z5.0000"),
            lines.at(offsets + 2).constData());
        QVERIFY(!lines.contains("G53G0Z0"));
        // The last answered line is sent once more, so the job resumes at "G0 X2" and no line
        // after it is left out. "G0 Z5" lies before that point and is not repeated.
        QCOMPARE(lines.mid(lines.indexOf("G0 X2")), (Lines { "G0 X2", "G0 X3", "G0 X4", "M30" }));
        QVERIFY(!lines.mid(offsets).contains("G0 Z5"));
        QCOMPARE(keeper()->currentStatus(), RestoreProgramState::completedStatus);
    }

    // Forget takes the remembered run away, and the menu's Restore with it.
    void forgetDisablesRestore()
    {
        ProgramTaskList *list = listOf("G0 X1\nG0 X2\nM30\n");
        QVERIFY(list);
        QVERIFY(startHoldingFrom("G0 X2"));
        executor()->stop(true);
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        auto *restore = window()->findChild<QAction *>(QStringLiteral("actProgramRestore"));
        // The action is polled here and after Forget, as it may follow the keeper's status with a
        // delay; isRestorable() must be right at once.
        QTRY_VERIFY(restore->isEnabled());

        keeper()->askRestore();
        QMessageBox *box = waitForBox();
        QVERIFY(box);
        press(box, QStringLiteral("Forget"));
        QVERIFY(!keeper()->isRestorable());
        QTRY_VERIFY(!restore->isEnabled());
    }

    // The remembered row must still hold the remembered file; a list changed
    // since runs nothing.
    void restoreNeedsTheRememberedFileAtItsRow_data()
    {
        QTest::addColumn<bool>("sameFile");
        QTest::newRow("same file") << true;
        QTest::newRow("another file") << false;
    }
    void restoreNeedsTheRememberedFileAtItsRow()
    {
        QFETCH(bool, sameFile);
        ProgramTaskList *list = listOf("G0 X1\nM30\n");
        QVERIFY(list);
        const QString listFile = m_files.filePath(QStringLiteral("restore.ini"));
        // The list needs a file of its own, because the state refers to it by path and the
        // restorer loads it from there.
        list->setFileName(listFile);
        QVERIFY(list->save());
        // The other file exists too, so what fails the second row is the mismatch with row 0 and
        // not a missing file.
        const QString remembered = sameFile ? list->task(0)->gcodeFile() : programFile("G0 X2\n");
        const QString name = keeper()->connectionName();
        {
            // The block closes the settings before the restorer is made: QSettings writes its
            // changes out when it is destroyed, if not earlier.
            QSettings file(keeper()->stateFilePath(), QSettings::IniFormat);
            file.beginGroup(name);
            file.setValue(QStringLiteral("gcodeProgramFile"), remembered);
            file.setValue(QStringLiteral("gcodeProgramStatus"), QStringLiteral("inProgress"));
            file.setValue(QStringLiteral("gcodeProgramTasklist"), listFile);
            file.setValue(QStringLiteral("gcodeProgramTasklistIndex"), 0);
            // The stored step counts from 1 and the list's iteration from 0, so this 1 comes back
            // as iteration 0.
            file.setValue(QStringLiteral("gcodeProgramCloneCurrentStep"), 1);
            file.endGroup();
        }
        // A separate instance and not the window's keeper, so it needs its connection name and
        // list holder set by hand.
        RestoreProgramState restorer(MainProviderInheritable::cncDataProvider(), window());
        restorer.setConnectionName(name);
        restorer.setTaskListHolder(window()->taskListHolder());
        QSignalSpy executed(&restorer, &RestoreProgramState::execute);
        restorer.restore();
        QCOMPARE(executed.size(), sameFile ? 1 : 0);
        ProgramTaskList *restored = window()->taskListHolder()->taskList();
        // The list is opened in both rows; a wrong file stops the run, not the loading.
        QCOMPARE(restored->fileName(), listFile);
        if (!sameFile)
            return;
        // Null stands for the open list, as in executor()->start(nullptr).
        QCOMPARE(executed.first().first().value<Executable *>(), nullptr);
        QVERIFY(RestoreProgramState::isRestored(restored->executable()));
        QCOMPARE(restored->iteration(), 0);
        const std::optional<ProgramState> state
            = RestoreProgramState::stateOf(restored->task(0)->program());
        QVERIFY(state);
        QCOMPARE(state->fileName, remembered);
    }

    void unsavedListIsCopiedOncePerRun()
    {
        ProgramTaskList *list = listOf("G0 X1\nM30\n");
        QVERIFY(list);
        ProgramTask *second = list->createTask(programFile("G0 X2\nM30\n"));
        second->setSelectedExecutors(QList<int> { 1 });
        second->setPauseBeforeTaskStart(false);
        const QString copy = keeper()->unsavedTaskListPath();
        // Removes a copy left by an earlier run, so one found later was written by this run.
        QFile::remove(copy);
        // Taken away after the first task: the second does not write it again.
        bool copiedForFirst = false;
        // QFile::remove gives true only if the file was there, so the flag proves that the copy
        // was made for the first task. Its absence at the end proves that the second made none.
        connect(list->task(0)->program()->signals(), &ExecutableSignals::done, this,
            [&copiedForFirst, copy] { copiedForFirst = QFile::remove(copy); });
        QVERIFY(runToEnd(list->executable()));
        QVERIFY(list->executable()->isSuccessful());
        QVERIFY(copiedForFirst);
        QVERIFY(!QFileInfo::exists(copy));
        const ProgramState state = keeper()->currentState();
        QCOMPARE(state.tasklist, copy);
        // Index 1 is the second task, the last one to run. The state still names the copy,
        // although the file is gone by now.
        QCOMPARE(state.tasklistIndex, 1);
        QVERIFY(!state.standaloneRun);
        QCOMPARE(list->fileName(), QString());
    }

    void changedNamedListRunAloneIsCopiedAndKeepsItsName()
    {
        ProgramTaskList *list = listOf("G0 X1\nM30\n");
        const QString own = m_files.filePath(QStringLiteral("own.ini"));
        list->setFileName(own);
        QVERIFY(list->save());
        // A change after the save makes the file on disk out of date, so the run needs a copy
        // although the list has a name.
        list->task(0)->setToolNumber(5);
        QVERIFY(!list->isSaved());
        const QString copy = keeper()->unsavedTaskListPath();
        QFile::remove(copy);
        // A standalone run without the start-line question.
        MainSettings *settings = Managers::mainSettings();
        settings->autoLine.setValue(false);
        const bool ran = runToEnd(list->task(0)->program());
        // Put back before the result is checked, so a failed run does not leave the setting off
        // for later tests.
        settings->autoLine.setValue(true);
        QVERIFY(ran);
        // The copy is a side file: the list keeps its own name and still counts as changed.
        QCOMPARE(list->fileName(), own);
        QVERIFY(!list->isSaved());
        QVERIFY(QFileInfo::exists(copy));
        const ProgramState state = keeper()->currentState();
        QCOMPARE(state.tasklist, copy);
        QVERIFY(state.standaloneRun);
        QCOMPARE(state.status, RestoreProgramState::completedStatus);
        // Opening the copy as settings and finding keys shows that it has content, not merely that
        // a file exists.
        QSettings copied(copy, QSettings::IniFormat);
        QVERIFY(!copied.allKeys().isEmpty());
    }
};

int main(int argc, char *argv[]) { return runInApplication<TestRestoreProgramState>(argc, argv); }

#include "tst_restoreprogramstate.moc"
