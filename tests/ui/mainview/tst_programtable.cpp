/*
 * Drives the program table of the running application against a fake controller board and checks
 * what the table, its menu and the sent lines show. A test loads text into the active program,
 * starts the main executor and then reads the table's model, where column 1 holds the line, 2 its
 * state and 3 the response. To stop a run at a known point, a test has the board hold back the
 * answer to one line and releases it later. The tests share one board and one window, so the
 * cleanup after a test must bring both to rest before the next begins.
 */
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programwithdata.h"
#include "gui/dynamicorientation.h"
#include "machine/imainexecutor.h"
#include "scripting/macromanager.h"
#include "services/commandbindingmanager.h"
#include "settings/database/commandbinding.h"
#include "settings/records/macroaction.h"
#include "support/speedsync.h"
#include "support/tempapplicationdirectory.h"
#include "support/tempdatalocation.h"
#include "support/waitbound.h"
#include "tasks/restoreprogramstate.h"
#include "ui/mainview/mainview.h"
#include "ui/panels/console.h"
#include "ui/panels/panelboard.h"
#include "ui/panels/programcontrolpanel.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QInputDialog>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>

#include <memory>

namespace {

// Looked up at each call and not kept, because a turn of the screen replaces the main view; the
// helpers below that build on it then reach the new table and model by themselves.
MainView *view() { return mainWindow()->mainView(); }
IMainExecutor *executor() { return mainWindow()->mainExecutor(); }
QTableView *table() { return view()->widgets()->tblProgram; }
QAbstractItemModel *model() { return table()->model(); }
ProgramControlPanel *controls() { return view()->widgets()->programControlWidget; }

QStringList repeated(int count, const QString &text)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << text;
    return texts;
}

QString cell(int row, int column) { return model()->index(row, column).data().toString(); }
// Leaves out the model's last row, the empty one after the program. Five loaded lines give a row
// count of 6 and five texts here.
QStringList column(int column)
{
    QStringList texts;
    for (int row = 0; row < model()->rowCount() - 1; ++row)
        texts << cell(row, column);
    return texts;
}

// Replaces the active program's text. The holder is given null first, and the program it hands out
// after that is the one filled and returned, so the pointer must be fetched after the reset.
ProgramWithData *loadText(const QString &text)
{
    ActiveProgramHolder *holder = mainWindow()->activeProgramHolder();
    holder->setActiveProgram(nullptr);
    ProgramWithData *program = holder->activeProgram();
    auto *data = dynamic_cast<ProgramData *>(program->data());
    data->unload();
    data->loadText(text);
    return program;
}

// Counts from 1, while table rows count from 0: row 3 holds "G1 X4 Y4 F100". The tests use this to
// name the line they hold.
ProgramWithData *loadProgram(int lines)
{
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << QStringLiteral("G1 X%1 Y%1 F100").arg(i);
    return loadText(text.join(QLatin1Char('\n')));
}

} // namespace

// The program table of the running main view against the fake controller:
// each line's fate during a run, following the executing line, and the
// table's line actions.
class tst_ProgramTable : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;

    bool runToEnd(Executable *executable = nullptr)
    {
        // The spy must exist before the start, or the end of a very short run could go by unseen.
        // A run that outlasts the wait bound gives false.
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->start(executable);
        return done.wait(support::waitBoundMs);
    }
    // A held line keeps the run going.
    bool startHeld(const QByteArray &line)
    {
        // The line is captured by value, since the board goes on calling this after the method has
        // returned. It is set before the start, so that the line cannot be answered first.
        m_board->hold = [line](const QByteArray &text) { return text == line; };
        executor()->start();
        // On success the run stands at the held line, with its answer still owed. The caller or
        // the cleanup has to release it.
        return m_board->waitForLine(line) && executor()->isExecutingProgram();
    }
    // Both ends are included and count from 0. The old selection is cleared first, because the
    // Select flag adds to what is there.
    void selectRows(int first, int last)
    {
        table()->clearSelection();
        table()->selectionModel()->select(
            QItemSelection(model()->index(first, 0), model()->index(last, 3)),
            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        QTRY_VERIFY(view());
        // A window closed or replaced during a test must not end the application while further
        // tests wait.
        qApp->setQuitOnLastWindowClosed(false);
        m_board = std::make_unique<PanelBoard>(
            QList<QByteArray> { "$22=1", "$32=0", "$130=300.000", "$131=300.000", "$132=100.000" });
        QVERIFY(m_board->connect());
        // Like the board, it reports each framed line as it starts to run it.
        connect(&m_board->peer, &support::FakeController::lineReceived, this,
            [this](const support::FakeController::Line &line) {
                // A negative number marks a line that came without a frame, and such a line gets
                // no "run" report.
                if (line.number >= 0)
                    m_board->peer.sendLine("run" + support::FakeController::frame(line.number));
            });
    }

    // Runs after failed tests too, so it assumes nothing about where the test stopped: a run may
    // still be going and a line may still be held.
    void cleanup()
    {
        if (executor()->isExecuting())
            executor()->abort();
        // The abort comes first, so that the answers let go here do not carry the program on to
        // further lines.
        m_board->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        QVERIFY(m_board->reportState("Idle"));
        QVERIFY(PanelBoard::stopEnded());
        // Reads away what the test left on the wire. Several tests compare the complete list of
        // lines sent and would otherwise see these.
        m_board->linesUntilMarker();
    }

    void eachLineGoesSentThenCompleted_data()
    {
        QTest::addColumn<bool>("autoScroll");
        QTest::newRow("auto-scroll") << true;
        QTest::newRow("no auto-scroll") << false;
    }

    // Records the changes of state while the run goes on, since the finished table no longer shows
    // that a line was "Sent" before it was "Completed".
    void eachLineGoesSentThenCompleted()
    {
        QFETCH(bool, autoScroll);
        loadProgram(5);
        QCOMPARE(model()->rowCount(), 6);
        controls()->setAutoScroll(autoScroll);
        QHash<int, QStringList> states;
        QList<int> followed;
        QMetaObject::Connection follow
            = connect(table()->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [&followed](const QModelIndex &current) { followed << current.row(); });
        QMetaObject::Connection watch = connect(model(), &QAbstractItemModel::dataChanged, this,
            [&states](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // Takes changes of a single row that include the state column. A change of columns
                // 2 to 3 in row 1 counts; one of column 3 alone, or one across several rows, does
                // not.
                if (topLeft.row() != bottomRight.row() || topLeft.column() > 2
                    || bottomRight.column() < 2)
                    return;
                QStringList &seen = states[topLeft.row()];
                const QString state = cell(topLeft.row(), 2);
                // Drops repeats, so Sent, Sent, Completed is kept as Sent, Completed. For an empty
                // list the index is -1, and value() then gives an empty string, so the first real
                // state is added.
                if (seen.value(seen.size() - 1) != state)
                    seen << state;
            });
        QVERIFY(runToEnd());
        // The lambda writes to a local of this test, so the connection must not outlive it; its
        // context object, the test class, does.
        disconnect(watch);
        QTRY_COMPARE(column(2), repeated(5, QStringLiteral("Completed")));
        QCOMPARE(column(3), repeated(5, QStringLiteral("ok")));
        for (int row = 0; row < 5; ++row) {
            const QStringList &seen = states[row];
            QVERIFY2(seen.value(0) == QStringLiteral("Sent"), qPrintable(seen.join(',')));
            // An index above 0 means that the state was seen, and not as the first one; a missing
            // state would give -1.
            QVERIFY2(seen.indexOf(QStringLiteral("Completed")) > 0, qPrintable(seen.join(',')));
        }
        // Started at the first line; with auto-scroll the current row then
        // follows each executing line.
        QCOMPARE(followed.value(0), 0);
        // The last line is followed at the end of the table's follow period.
        if (autoScroll)
            QTRY_VERIFY(followed.contains(4));
        else
            QCOMPARE(followed, QList<int>({ 0 }));
        disconnect(follow);
    }

    // A turn of the screen mid-run builds a new view; its table goes on with
    // the lines in flight, each to its end.
    void turnDuringARunKeepsTheLinesInFlight()
    {
        // Row 5 is the last line and the one held, so rows 0 to 4 can finish while the run stays
        // open.
        loadProgram(6);
        QVERIFY(startHeld("G1 X6 Y6 F100"));
        // The board runs the held line, as a board does while it moves: an
        // idle machine with a line unanswered for seconds (a slow turn on
        // a busy machine) is a stalled run, which the station stops.
        QVERIFY(m_board->reportState("Run"));
        QTRY_COMPARE(cell(4, 3), QStringLiteral("ok"));
        QTRY_COMPARE(cell(5, 2), QStringLiteral("Running"));
        // The pointer turns null when the old view is destroyed, which is how the test knows that
        // the view it finds later is a new one.
        const QPointer<MainView> before = view();
        DynamicOrientation *orientation = DynamicOrientation::find(mainWindow());
        orientation->toggle();
        // Turns the screen back when the test leaves early as well, so that later tests find the
        // orientation they started with.
        const auto turnBack = qScopeGuard([orientation] { orientation->toggle(); });
        QTRY_VERIFY(!before && view());
        // Running and not yet answered when the view changed.
        QCOMPARE(cell(5, 2), QStringLiteral("Running"));
        QCOMPARE(cell(5, 3), QString());
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        m_board->releaseHeld();
        // Idle comes after the release: an idle machine with a line still unanswered would count
        // as a stalled run.
        m_board->state = "Idle";
        QVERIFY(done.wait(support::waitBoundMs));
        QTRY_COMPARE(column(2), repeated(6, QStringLiteral("Completed")));
        QCOMPARE(column(3), repeated(6, QStringLiteral("ok")));
    }

    void passedRowsWithoutACommandAreSkipped_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("states");
        const QString done = QStringLiteral("Completed");
        const QString skipped = QStringLiteral("Skipped");
        // Lists one state for each row in order. Rows 1, 2 and 4 hold just a comment, so "Skipped"
        // is expected between the two moves and after the last.
        QTest::newRow("comments between and after")
            << QStringLiteral("G1 X1 F100\n(comment)\n; note\nG1 X2 F100\n(the end)")
            << QStringList { done, skipped, skipped, done, skipped };
        QTest::newRow("comment first")
            << QStringLiteral("(start)\nG1 X1 F100") << QStringList { skipped, done };
    }
    // A comment-only row is passed, not waiting in the queue.
    void passedRowsWithoutACommandAreSkipped()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, states);
        loadText(program);
        QVERIFY(runToEnd());
        QTRY_COMPARE(column(2), states);
    }

    // The rewind button under the table: the run's states go and the first
    // line is current again.
    void rewindClearsTheStatesAndSelectsTheFirstLine()
    {
        loadProgram(5);
        QVERIFY(runToEnd());
        QTRY_COMPARE(column(2), repeated(5, QStringLiteral("Completed")));
        // Moves the current row away from the first line, so that finding it at row 0 afterwards
        // proves that the button moved it.
        table()->selectionModel()->setCurrentIndex(
            model()->index(3, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        auto *rewind = controls()->findChild<QAbstractButton *>(QStringLiteral("cmdFileReset"));
        // A click on a disabled button has no effect, so the test waits until the button can be
        // used after the run.
        QTRY_VERIFY(rewind->isEnabled());
        QTest::mouseClick(rewind, Qt::LeftButton);
        // Compared without waiting: the states have to be reset by the time the click returns.
        QCOMPARE(column(2), repeated(5, QStringLiteral("In queue")));
        QCOMPARE(column(3), repeated(5, QString()));
        QCOMPARE(table()->currentIndex().row(), 0);
    }

    void subprogramCallReadsReplaced()
    {
        // Rows 0 to 2 are the subprogram, row 3 is an ordinary move, row 4 is the call and row 5
        // the move after it. The checks below use these row numbers.
        loadText(QStringLiteral("O7\nG91 G1 X1 F100\nM17\nG90 G1 X5 F100\nM98 P7 L2\nG1 X6 F100"));
        QStringList seen;
        QMetaObject::Connection watch = connect(
            model(), &QAbstractItemModel::dataChanged, this, [&seen](const QModelIndex &topLeft) {
                if (topLeft.row() == 4 && topLeft.column() == 2)
                    seen << cell(4, 2);
            });
        QVERIFY(runToEnd());
        disconnect(watch);
        // The call keeps its own text in the table although other lines were run in its place.
        QCOMPARE(cell(4, 1), QStringLiteral("M98 P7 L2"));
        // The call's own line is done once its body has run.
        QCOMPARE(seen.value(0), QStringLiteral("Replaced"));
        // Its "P" does not turn it into an answered line.
        QVERIFY2(!seen.contains(QStringLiteral("Processed")), qPrintable(seen.join(',')));
        QCOMPARE(cell(4, 3), QStringLiteral("P"));
        QCOMPARE(cell(5, 3), QStringLiteral("ok"));
    }

    // Binds a macro to M6 and runs a program that has this command in row 1. The row must read as
    // replaced, with "M" as its response, and the macro's line must reach the board.
    void boundMacroLineReadsReplacedWithM()
    {
        MacroManager *macros = Managers::macroManager();
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("dwell"), QString(),
            QStringLiteral("G4 P0.01"), {});
        macros->addUserMacro(macro);
        CommandBindingManager *bindings = CommandBindingManager::instance();
        QVERIFY(bindings);
        const QUuid binding = QUuid::createUuid();
        bindings->addBinding(new CommandBinding(
            binding, 0, 0, QStringLiteral("M6"), { macro->id() }, true, true, 0));
        loadText(QStringLiteral("G0 X1\nM6 T2\nG0 X2"));
        QStringList seen;
        QMetaObject::Connection watch = connect(
            model(), &QAbstractItemModel::dataChanged, this, [&seen](const QModelIndex &topLeft) {
                if (topLeft.row() == 1 && topLeft.column() == 2)
                    seen << cell(1, 2);
            });
        // The result is kept and checked after the binding and the macro are removed. A failing
        // check returns at once and would leave both in place for the tests that follow.
        const bool ran = runToEnd();
        disconnect(watch);
        bindings->removeBinding(binding);
        macros->removeMacro(macro);
        QVERIFY(ran);
        QCOMPARE(seen.value(0), QStringLiteral("Replaced"));
        QVERIFY2(!seen.contains(QStringLiteral("Processed")), qPrintable(seen.join(',')));
        QCOMPARE(cell(1, 3), QStringLiteral("M"));
        QCOMPARE(cell(2, 3), QStringLiteral("ok"));
        // The table alone would not show that the macro ran, so its line is looked for among those
        // the board received.
        QVERIFY(m_board->linesUntilMarker().contains("G4 P0.01"));
    }

    void restoredRunCompletesTheLinesBefore_data()
    {
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("response");
        QTest::newRow("restored") << true << "Completed"
                                  << "ok";
        QTest::newRow("ordinary") << false << "Skipped"
                                  << "skipped";
    }

    // Starts the same program at its fourth line twice, once marked as restored and once not. The
    // mark alone decides how the lines before the start read.
    void restoredRunCompletesTheLinesBefore()
    {
        QFETCH(bool, restored);
        QFETCH(QString, before);
        QFETCH(QString, response);
        ProgramWithData *program = loadProgram(5);
        // The index counts from 0, so 3 stands for "G1 X4 Y4 F100", the line held below, and rows
        // 0 to 2 are those passed over.
        program->setStartIndex(3);
        if (restored)
            RestoreProgramState::markRestored(program);
        QVERIFY(startHeld("G1 X4 Y4 F100"));
        QCOMPARE(column(2).mid(0, 3), repeated(3, before));
        QCOMPARE(column(3).mid(0, 3), repeated(3, response));
        // The first line that really goes out has no answer yet, so it must not share the state of
        // the rows before it.
        QCOMPARE(column(2).value(3), QStringLiteral("Sent"));
    }

    void menuAndLineActions()
    {
        loadProgram(8);
        // No menu while a program runs.
        QVERIFY(startHeld("G1 X2 Y2 F100"));
        auto *menu = view()->findChild<QMenu *>();
        // The signal is emitted directly, which asks for the menu without a real right click or a
        // pointer position on the screen.
        Q_EMIT table()->customContextMenuRequested(QPoint(5, 5));
        QVERIFY(!menu->isVisible());
        // The run has to be over before the second request, as the menu stays away while a program
        // is running.
        executor()->abort();
        m_board->releaseHeld();
        QTRY_VERIFY(!executor()->isExecuting());

        const QList<QAction *> entries = menu->actions();
        QCOMPARE(entries.size(), 5);
        QCOMPARE(entries.at(2)->text(), QStringLiteral("Start from current line"));
        QCOMPARE(entries.at(3)->text(), QStringLiteral("Move to current line"));
        QCOMPARE(entries.at(4)->text(), QStringLiteral("Search line by number"));
        // Eight lines fill rows 0 to 7, so row 8 is the trailing one. With nothing else selected,
        // the second entry must be disabled.
        selectRows(8, 8);
        Q_EMIT table()->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(entries.at(0)->isEnabled());
        QVERIFY(!entries.at(1)->isEnabled());
        menu->hide();

        // Only the trailing row: asked, nothing deleted.
        QString question;
        // The answer has to be arranged before the call, because the question is asked and
        // answered inside it.
        answerNextQuestion(QMessageBox::Yes, &question);
        view()->deleteLines();
        QCOMPARE(question, QStringLiteral("Delete lines?"));
        QCOMPARE(model()->rowCount(), 9);
        // Rows 5 to the trailing one: the trailing row stays.
        selectRows(5, 8);
        // Four rows are selected but three go, since the trailing one stays: 9 - 3 = 6.
        answerNextQuestion(QMessageBox::Yes);
        view()->deleteLines();
        QCOMPARE(model()->rowCount(), 6);
        QCOMPARE(cell(4, 1), QStringLiteral("G1 X5 Y5 F100"));
        QCOMPARE(cell(5, 1), QString());
        // No keeps the lines.
        selectRows(0, 1);
        answerNextQuestion(QMessageBox::No);
        view()->deleteLines();
        QCOMPARE(model()->rowCount(), 6);
        // Rows 0 and 1 are still selected after the refused deletion. The empty line goes in above
        // them, and the former first line moves to row 1.
        view()->insertLine();
        QCOMPARE(model()->rowCount(), 7);
        QCOMPARE(cell(0, 1), QString());
        QCOMPARE(cell(1, 1), QStringLiteral("G1 X1 Y1 F100"));
    }

    void startOnTheTrailingRowDoesNothing()
    {
        loadProgram(3);
        // Three lines fill rows 0 to 2, so row 3 is the trailing row, with no line to start from.
        table()->setCurrentIndex(model()->index(3, 1));
        view()->startFromCurrentLine();
        // Lets pending events run, so that a start put off to the event loop would show in the
        // checks below.
        QTest::qWait(0);
        QVERIFY(!executor()->isExecuting());
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
    }

    void moveToCurrentLineAsksOnceAfterAResetOrLeaving()
    {
        // The controller's units read: a run aborted before may have left
        // them unsure, and the move would read them first.
        QVERIFY(m_board->readParserState("G21"));
        loadProgram(3);
        table()->setCurrentIndex(model()->index(1, 1));
        QString question;
        answerNextQuestion(QMessageBox::No, &question);
        view()->moveToCurrentLine();
        QCOMPARE(question, QStringLiteral("Move to safe position first?"));
        // Row 1 reads X2 Y2, yet the target is X1 Y1: the machine goes to where the current line
        // begins, which is the end point of the line before it.
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>({ "G21 G90 G0 X1.0000 Y1.0000" }));
        // A second move right after: no question.
        question.clear();
        view()->moveToCurrentLine();
        // The text was cleared before the move, so it can be empty here just when no question came
        // up.
        QVERIFY(question.isEmpty());
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>({ "G21 G90 G0 X1.0000 Y1.0000" }));
        // Leaving the table asks again.
        QEvent leave(QEvent::Leave);
        // The event is handled before the call returns, so the next move already finds the table
        // left. It lives on the stack, as sendEvent does not take it over.
        QCoreApplication::sendEvent(table(), &leave);
        answerNextQuestion(QMessageBox::No, &question);
        view()->moveToCurrentLine();
        QCOMPARE(question, QStringLiteral("Move to safe position first?"));
        m_board->linesUntilMarker();
    }

    void moveToCurrentLineAfterASafePositionAgreedTo_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<QByteArray>>("lines");
        // Agreeing gives the safe position's two lines and then the move to the line, in that
        // order. Declining leaves nothing on the wire, not even the move.
        QTest::newRow("moved") << int(QMessageBox::Yes)
                               << QList<QByteArray> { "G21G90", "G53G0Z0",
                                      "G21 G90 G0 X1.0000 Y1.0000" };
        QTest::newRow("declined") << int(QMessageBox::No) << QList<QByteArray>();
    }
    // Without homing the safe position is asked about once more; the move to
    // the line waits for that answer and follows the safe position.
    void moveToCurrentLineAfterASafePositionAgreedTo()
    {
        QFETCH(int, answer);
        QFETCH(QList<QByteArray>, lines);
        controller::config::Config *config = Managers::controller()->config.object();
        // Set up before homing is switched off, so that it is switched on again however the test
        // ends. Lines sent up to then are read away with it.
        const auto homing = qScopeGuard([this, config] {
            config->set(controller::config::ConfigKeys::HOMING_ENABLE, 1);
            m_board->linesUntilMarker();
        });
        config->set(controller::config::ConfigKeys::HOMING_ENABLE, 0);
        QVERIFY(m_board->readParserState("G21"));
        loadProgram(3);
        table()->setCurrentIndex(model()->index(1, 1));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(table(), &leave);
        QString question;
        // Yes to the first question leads on to the second one, about homing; No would send the
        // move to the line straight away.
        answerNextQuestion(QMessageBox::Yes, &question);
        view()->moveToCurrentLine();
        QCOMPARE(question, QStringLiteral("Move to safe position first?"));
        question.clear();
        // Arranged after the call has returned, because the second question comes up later, from
        // the event loop. The retry below waits for its text.
        answerNextQuestion(QMessageBox::StandardButton(answer), &question);
        QTRY_VERIFY(question.contains(QStringLiteral("switched on")));
        QCOMPARE(m_board->linesUntilMarker(), lines);
    }

    void moveToCurrentLineWaitsForAReadyMachine()
    {
        loadProgram(3);
        table()->setCurrentIndex(model()->index(1, 1));
        // Asked again after leaving the table: an answer left waiting for a
        // question never asked would press a button of a later box.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(table(), &leave);
        QString question;
        answerNextQuestion(QMessageBox::No, &question);
        // This first move also uses up the question. The move tried during the macro then has none
        // to ask, and a lack of lines there is due to the running macro.
        view()->moveToCurrentLine();
        QCOMPARE(question, QStringLiteral("Move to safe position first?"));
        m_board->linesUntilMarker();
        // A macro holds the machine: no rapid move among its motion.
        MacroManager *macros = Managers::macroManager();
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("held"), QString(),
            QStringLiteral("G0 X7"), false, true, true, 0, QKeySequence());
        macros->addUserMacro(macro);
        // Set before the macro starts, so that its single line stays unanswered and the macro is
        // still running when the move is tried.
        m_board->hold = [](const QByteArray &line) { return line == "G0 X7"; };
        executor()->runMacro(macro->id());
        QVERIFY(m_board->waitForLine("G0 X7"));
        QVERIFY(executor()->isMacroRunning());
        // Forgets the macro's own line, so that the list compared below holds what the move sent,
        // if it sent something.
        m_board->peer.clearReceived();
        view()->moveToCurrentLine();
        QCOMPARE(m_board->linesUntilMarker(), QList<QByteArray>());
        // Stop, release and wait for the end before the macro is removed, so that it is not taken
        // away while the executor still runs it.
        executor()->stopMacro();
        m_board->releaseHeld();
        QTRY_VERIFY(!executor()->isExecuting());
        macros->removeMacro(macro);
    }

    void scrollingDuringARunStopsFollowing()
    {
        // A long program, so that the table has rows to scroll to and the run has many lines left
        // after the held one.
        loadProgram(60);
        controls()->setAutoScroll(true);
        QVERIFY(startHeld("G1 X3 Y3 F100"));
        // Acts as a user's step on the scroll bar does. Setting the bar's value would not emit
        // actionTriggered, the signal that tells a user's scrolling from the program's.
        table()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QVERIFY(!controls()->isAutoScroll());

        // Switched on again, so that the check after the key press does not pass on what the
        // scroll bar did.
        controls()->setAutoScroll(true);
        QTest::keyClick(table(), Qt::Key_Down, Qt::ControlModifier);
        QVERIFY(!controls()->isAutoScroll());
        // The program's own lines stream on; no move to the current line.
        for (const QByteArray &line : m_board->linesUntilMarker())
            QVERIFY2(!line.startsWith("G21 G90 G0"), line.constData());
    }

    void searchSelectsTheLine_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("row");
        // The test starts the program at index 2, so 0 leads to row 2. Other numbers count from 1
        // as the user reads them: 4 leads to row 3.
        QTest::newRow("0: the next line") << 0 << 2;
        QTest::newRow("4") << 4 << 3;
    }

    void searchSelectsTheLine()
    {
        QFETCH(int, value);
        QFETCH(int, row);
        loadProgram(6)->setStartIndex(2);
        view()->jumpToLine();
        QInputDialog *dialog = nullptr;
        // The dialog does not block the call that opens it, so the test looks for it until it is
        // found and visible.
        QTRY_VERIFY((dialog = view()->findChild<QInputDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Search line by number"));
        // The largest number is the count of program lines, 6, although the table has a seventh,
        // empty row.
        QCOMPARE(dialog->intMaximum(), 6);
        dialog->setIntValue(value);
        dialog->accept();
        QTRY_COMPARE(table()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(table()->selectionModel()->selectedRows().value(0).row(), row);
    }

    // Every spelling the controller takes for a program end.
    void programEndFromTheConsoleReturnsToTheStart_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("M30") << "M30";
        QTest::newRow("M2") << "M2";
        QTest::newRow("M 30") << "M 30";
    }

    void programEndFromTheConsoleReturnsToTheStart()
    {
        QFETCH(QString, end);
        loadProgram(6);
        // Starts away from the first row, so that reaching row 0 shows the effect of the program
        // end.
        table()->setCurrentIndex(model()->index(4, 1));
        auto *box
            = view()->findChild<Console *>()->findChild<QComboBox *>(QStringLiteral("cboCommand"));
        box->setFocus();
        box->setEditText(end);
        // The Return key sends the typed text as a user would, so the way through the console is
        // tested too.
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_COMPARE(table()->currentIndex().row(), 0);
    }
};

int main(int argc, char *argv[])
{
    // The two temporary places are made before the application and, as locals are destroyed in
    // reverse order, outlive it. It can thus use them from its start to its end.
    support::TemporaryApplicationDirectory folder;
    support::TemporaryDataLocation data;
    auto application = std::make_unique<Application>(argc, argv);
    // Without a started application there is no main window to test, so the program ends with a
    // failure code.
    if (!application->isStarted())
        return 1;
    // Made after the application and destroyed before it, so the board it owns is gone while the
    // application still stands.
    tst_ProgramTable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programtable.moc"
