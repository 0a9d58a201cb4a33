/*
 * Runs scripts as real macros and checks the lines that reach the wire, how the run ends and which
 * variables stay in the database. Most tests go through run(), which inserts a macro, starts it,
 * waits for its end and removes it again. Lines that arrive at the peer are answered by the
 * responder set in initTestCase(), which hands those not meant for the board to m_respond, so a
 * test sets m_respond before it starts its macro. The window, the variables and the fake
 * controller are shared by all tests: they remove the variables they save, and cleanup() brings
 * the machine back to ready at position zero.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/executors/machinestop.h"
#include "controller/status/cncstatus.h"
#include "gcode/programs/programexecutioncontext.h"
#include "logger/qtdebugswitch.h"
#include "scripting/evaluableexecutor.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/nodetestboard.h"
#include "settings/database/macrossettings.h"
#include "settings/database/mainprovider.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/database/settingsbase.h"
#include "settings/records/macroaction.h"
#include "support/controllerlink.h"
#include "support/messagelog.h"
#include "support/speedsync.h"
#include "support/waitbound.h"
#include "tasks/mainexecutor.h"
#include "ui/mainwindow/frmmain.h"
#include "util/sharedptrdelayeddelete.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using Line = support::FakeController::Line;

// The executor's signals carry the executable.
Q_DECLARE_METATYPE(Executable *)

namespace {

// A probe report at a fixed contact point.
const QByteArray probeReport = "[PRB:10.000,20.000,-5.000:1]";

// The window can still be missing when the tests start. executor() and vars() go through it
// without a check, so they may only be called once initTestCase() has waited for it.
frmMain *window() { return Application::instance()->mainWindow(); }
MainExecutor *executor() { return dynamic_cast<MainExecutor *>(window()->mainExecutor()); }
ScriptVars *vars() { return window()->scriptVars(); }

// What a macro run left: how it ended and the error it reported.
struct RunResult
{
    // Stays false when the wait ran out. The other two fields then mean nothing, so tests check
    // this one first.
    bool finished = false;
    bool ok = false;
    error::Error error;
};

// Nothing here frees the macro: the caller ends it with removeMacro(). The id is new for each
// call, so two macros may share a name, but includes and macroByName() search by name.
MacroAction *addMacro(const QString &name, const QString &script)
{
    auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, name, QString(), script, {});
    macroManager()->insertMacro(macro);
    return macro;
}

// The macro run through the main executor, to its end.
RunResult run(const QString &script)
{
    const MacroAction *macro = addMacro(QStringLiteral("under test"), script);
    RunResult result;
    // Destroyed before result when run() returns, which ends the connection. Without it a later
    // executionDone would write to a local that is gone.
    QObject context;
    // Any executionDone is taken as the end of this macro, so nothing else may be running when
    // run() is called; cleanup() sees to that between tests. The outcome is copied within the
    // signal, and the pointer is not kept beyond it.
    QObject::connect(executor()->events(), &MainExecutorEvents::executionDone, &context,
        [&result](Executable *executable) {
            result.finished = true;
            result.ok = executable->isSuccessful();
            result.error = executable->error();
        });
    // A real event loop, as the application's: a script's wait nests in it.
    QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
    executor()->runMacro(macro->id());
    // A macro can end within runMacro() itself. wait() would miss that signal and sit out its full
    // time, so the flag is asked first.
    if (!result.finished && !done.wait(support::waitBoundMs))
        qWarning() << "the macro did not end";
    macroManager()->removeMacro(macroManager()->macro(macro->id()));
    return result;
}

// The rows of a statement on the application's database.
QList<QVariantList> rows(const QString &sql)
{
    QList<QVariantList> found;
    // The query returned by executeSelect() belongs to the caller, and the unique_ptr frees it on
    // leaving.
    const std::unique_ptr<QSqlQuery> query(applicationDatabase()->executeSelect(sql));
    while (query->next()) {
        QVariantList row;
        for (int i = 0; i < query->record().count(); ++i)
            row << query->value(i);
        found << row;
    }
    return found;
}

QList<QVariantList> storedRows(const QString &name)
{
    // An empty list tells that the variable is not stored, and more than one row that a save added
    // a row where it should have replaced one.
    return rows(QStringLiteral("SELECT value FROM script_vars WHERE name = '%1'").arg(name));
}

} // namespace

// Macros run by the main executor of the running application against the
// fake controller, their variables kept in the application's database.
class TestScriptHost : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    // Answers the lines the board script does not; "ok" when unset.
    std::function<void(const Line &)> m_respond;

    support::FakeController &peer() { return m_board->peer; }
    // What the station sent since the last look, less the speed sync's lines.
    QList<QByteArray> written() { return m_board->linesUntilMarker(); }
    // Probe moves answered with a contact report, or with the error given.
    void answerProbes(const QByteArray &probeError);

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void macroLinesOnTheWire_data();
    void macroLinesOnTheWire();
    void blockIsEvaluatedOnlyWhenClosed();
    void syncSendReturnsAfterTheAnswer();
    void errorAnswerEndsTheScript();
    void stopMacroEndsASyncWait();
    void includesRunOnceDepthFirst_data();
    void includesRunOnceDepthFirst();
    void missingIncludeIsLoggedAndTheBlockRuns();
    void includesAreBounded_data();
    void includesAreBounded();
    void endlessScriptIsStoppedAndSendsNothing();
    void rootObjectReadsAndDrivesTheController();
    void savevarKeepsOneRowInTheTable();
    void inputGivesTheTextsAsTyped_data();
    void inputGivesTheTextsAsTyped();
    void defaultProbeMacrosRunToTheirResult_data();
    void defaultProbeMacrosRunToTheirResult();
    void failedProbeSavesNothing();
    void probeWithoutResultStopsTheMacro();
};

void TestScriptHost::initTestCase()
{
    // QSignalSpy can record the executable in a signal's arguments only when its type is
    // registered, so this comes before the first run().
    qRegisterMetaType<Executable *>();
    QTRY_VERIFY(window());
    QVERIFY(executor());
    m_board = std::make_unique<NodeTestBoard>();
    // Set before connect(), so that the lines sent on connecting are answered too. Markers come
    // first and do not reach the board's script, as the || stops there. m_respond is looked up
    // anew for each line, so a test can change it without setting another responder.
    peer().setResponder([this](const Line &line) {
        if (support::isMarker(line.text) || m_board->script.answer(peer(), line)) {
            if (support::isMarker(line.text))
                peer().reply(line, "ok");
            return;
        }
        if (m_respond)
            m_respond(line);
        else
            peer().reply(line, "ok");
    });
    QVERIFY(m_board->connect());
    QTRY_VERIFY(executor()->isMachineReady());
    QVERIFY(m_board->settleSessionStart());
}

void TestScriptHost::cleanup()
{
    // A test that failed half way can leave its macro running, and a later run() would take the
    // end of that one for its own.
    if (executor()->isMacroRunning())
        executor()->stopMacro();
    QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
    // A stopped macro's run ends before the machine's stop does, and the
    // next macro is refused while that runs.
    QTRY_VERIFY_WITH_TIMEOUT(
        !controller::isStopUnderWay(Managers::controller()), support::waitBoundMs);
    m_respond = nullptr;
    // The first three numbers are the machine position, those after WCO: the work offset. The new
    // text reaches the application only with a status report, so the next line waits until the
    // offset of an earlier test is gone.
    m_board->position = "0.000,0.000,0.000|WCO:0.000,0.000,0.000";
    QTRY_COMPARE(Managers::cncStatus()->workOffset()[0], 0.0);
    QTRY_VERIFY(executor()->isMachineReady());
    // Last, so that lines sent while the machine settled are not counted for the next test.
    peer().clearReceived();
}

void TestScriptHost::macroLinesOnTheWire_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("errorText");

    // Values are rounded to four decimals and lose their trailing zeros: 1.23456 becomes 1.2346
    // and 100 stays 100.
    QTest::newRow("brace expressions")
        << "G1 X{1+1} Y{1.23456} Z{100}" << QStringList { "G1 X2 Y1.2346 Z100" } << true << "";
    // -1.00001 rounds to -1, and a million is written out, not as an exponent. The three
    // expressions after X give a, true and nothing, which go out joined and in capitals as ATRUE.
    // The inner braces of the last one are a block whose value is 2.
    QTest::newRow("expression values")
        << "G1 X{2.5} Y{-1.00001} Z{1000000}\nG0 X{'a'}{true}{} Y{ { 2 } }"
        << QStringList { "G1 X2.5 Y-1 Z1000000", "G0 XATRUE Y2" } << true << "";
    // Outside braces nothing is evaluated: the call goes out as text, in capitals, and the comment
    // line is not sent.
    QTest::newRow("comment line and plain line outside braces")
        << "// G0 X9\n$.send('G0 X1')" << QStringList { "$.SEND('G0 X1')" } << true << "";
    // retval() ends the block with its line as the result, so G0 X6 behind it is not sent, while
    // the run goes on with G0 Z1.
    QTest::newRow("queued lines, result, then the next source line")
        << "{\n$.send('G4 P1', SendMode.ASYNC);\n$.send('G0 X5');\n$.retval('G0 Y7');\n"
           "$.send('G0 X6');\n}\nG0 Z1"
        << QStringList { "G4 P1", "G0 X5", "G0 Y7", "G0 Z1" } << true << "";
    // exit() also drops the line that was queued before it, and the source line after the block.
    // The run still counts as successful.
    QTest::newRow("exit sends nothing more")
        << "{\n$.send('G0 X1', SendMode.ASYNC);\n$.exit('G0 X2');\n}\nG0 X3" << QStringList {}
        << true << "";
    // Enumeration values are plain numbers in an expression: IDLE is 1, ASYNC 1 and SYNC 0.
    QTest::newRow("enumerations") << "G0 X{Status.IDLE} Y{SendMode.ASYNC} Z{SendMode.SYNC}"
                                  << QStringList { "G0 X1 Y1 Z0" } << true << "";
    QTest::newRow("undefined name fails the run")
        << "{\nnope();\n}\nG0 X1" << QStringList {} << false << "ReferenceError";
    // Source lines are handled one after the other, so G0 X1 is already out when the second line
    // fails; G0 X2 is not reached.
    QTest::newRow("failed expression fails the run")
        << "G0 X1\nG0 X{nope()}\nG0 X2" << QStringList { "G0 X1" } << false << "ReferenceError";
    // A block is parsed as a whole before any of it runs, so the send() above the bad line is not
    // carried out either.
    QTest::newRow("syntax error after queued lines sends none of them")
        << "{\n$.send('G0 X1', SendMode.ASYNC);\nvar = ;\n}" << QStringList {} << false
        << "SyntaxError";
    // The value of s is the text {s}, so replacing the expression gives the same line again. The
    // executor has to give up, and its error quotes the line.
    QTest::newRow("self-reproducing expression fails the run")
        << "{\nvar s = '{s}';\n}\nG1 X{s}" << QStringList {} << false << "G1 X{s}";
    // join() over 70000 empty places gives 69,999 characters, and {s} at the end asks for another
    // replacement. The line grows by that much each time until the run fails.
    QTest::newRow("expression growing without end fails the run")
        << "{\nvar s = new Array(70000).join('x') + '{s}';\n}\nG1 X{s}" << QStringList {} << false
        << "G1 Xxxx";
}

void TestScriptHost::macroLinesOnTheWire()
{
    QFETCH(QString, script);
    QFETCH(QStringList, wire);
    QFETCH(bool, ok);
    QFETCH(QString, errorText);

    support::MessageLog log;
    const RunResult result = run(script);
    QVERIFY(result.finished);
    QCOMPARE(result.ok, ok);
    QCOMPARE(written(), support::toBytes(wire));
    if (!ok) {
        // The category tells an error of the script from an error answer of the controller, which
        // also ends a run.
        QCOMPARE(result.error.category(), error::ScriptCategory::instance());
        QVERIFY2(result.error.message().contains(errorText), qPrintable(result.error.message()));
    }
}

void TestScriptHost::blockIsEvaluatedOnlyWhenClosed()
{
    auto executor = SharedPtrDelayedDelete::makeShared<EvaluableExecutor>();
    // Shared with the provider: the executor may outlive this function.
    const auto lines = std::make_shared<QStringList>(
        QStringList { "{", "$.send('G0 X1', SendMode.ASYNC);", "$.savevar('ran', 1);" });
    // An empty result means that there is no line at present, not that the program has ended. More
    // can be added to the shared list later.
    executor->setCommandsProvider([lines]() -> std::optional<QString> {
        if (lines->isEmpty())
            return std::nullopt;
        return lines->takeFirst();
    });
    // Started directly and not as a macro, so the test can hold back the closing brace. The :: is
    // needed because the local variable hides the function.
    executor->start(::executor()->makeContext());

    // The block stays open over several status polls: nothing is evaluated or sent.
    QSignalSpy polls(&peer(), &support::FakeController::realtimeReceived);
    QTRY_VERIFY(polls.count() >= 3);
    // All three lines were taken, so the silence checked next comes from the open block and not
    // from lines that nobody read.
    QVERIFY(lines->isEmpty());
    QVERIFY(!vars()->var("ran").isValid());
    const auto received = [this] { return support::withoutSpeedSync(peer().lineTexts()); };
    QVERIFY(received().isEmpty());

    *lines << "}";
    // The executor was told that there is no line, so it is asked by hand to fetch the brace.
    executor->sendNext();
    QTRY_COMPARE(received(), QList<QByteArray> { "G0 X1" });
    QCOMPARE(vars()->var("ran"), QVariant(1));
    // An invalid value removes the variable, so it does not stay for later tests.
    vars()->setVar("ran", QVariant());
}

void TestScriptHost::syncSendReturnsAfterTheAnswer()
{
    // The script waits inside the event loop, so the peer answers from there:
    // "G0 X5" only after three more status polls.
    int pollsToAnswer = -1;
    bool waitedForTheAnswer = false;
    bool returnedBeforeTheResult = false;
    Line held;
    m_respond = [&](const Line &line) {
        // The line is kept without an answer, and the count of 3 starts the handler below. At -1
        // no answer is due.
        if (line.text == "G0 X5") {
            held = line;
            pollsToAnswer = 3;
            return;
        }
        if (line.text == "G0 Y7")
            returnedBeforeTheResult = vars()->var("returned").isValid();
        peer().reply(line, "ok");
    };
    QObject context;
    connect(&peer(), &support::FakeController::realtimeReceived, &context, [&](char byte) {
        // The count goes 3, 2, 1 with a return each time. The next poll finds 0, passes and leaves
        // -1, so the held line is answered exactly once.
        if (byte != '?' || pollsToAnswer < 0 || pollsToAnswer-- > 0)
            return;
        // Asked just before the answer goes out: if the script had already saved the variable,
        // send() would have returned too early.
        waitedForTheAnswer = !vars()->var("returned").isValid();
        peer().reply(held, "ok");
    });

    const RunResult result
        = run("{\n$.send('G4 P1', SendMode.ASYNC);\n$.send('G0 X5');\n$.savevar('returned', 1);\n"
              "$.retval('G0 Y7');\n}\nG0 Z1");
    QVERIFY(result.finished);
    QVERIFY(result.ok);
    QVERIFY(waitedForTheAnswer);
    QVERIFY(returnedBeforeTheResult);
    QCOMPARE(written(), (QList<QByteArray> { "G4 P1", "G0 X5", "G0 Y7", "G0 Z1" }));
    vars()->setVar("returned", QVariant());
}

void TestScriptHost::errorAnswerEndsTheScript()
{
    // Only the first line gets an error. The savevar(), the retval() and the source line behind it
    // must all be skipped, which the checks on the variable and on the wire show.
    m_respond = [this](const Line &line) {
        peer().reply(line, line.text == "G0 X1" ? "error:20" : "ok");
    };
    const RunResult result
        = run("{\n$.send('G0 X1');\n$.savevar('after', 1);\n$.retval('G0 X3');\n}\nG0 X2");
    QVERIFY(result.finished);
    QVERIFY(!result.ok);
    QCOMPARE(result.error.code(), 20);
    QVERIFY(!vars()->var("after").isValid());
    QCOMPARE(written(), QList<QByteArray> { "G0 X1" });
    // The window tells the operator of the error reply in a box of its own.
    QMessageBox *box = nullptr;
    // The assignment inside the condition is intended: each try looks up the modal widget again
    // and keeps what it found for the lines below.
    QTRY_VERIFY((box = QApplication::activeModalWidget()
            ? qobject_cast<QMessageBox *>(QApplication::activeModalWidget())
            : nullptr));
    QCOMPARE(box->text(), QStringLiteral("Unsupported or invalid g-code command found in block."));
    // Left open, the box would remain the active modal widget, and inputGivesTheTextsAsTyped()
    // would take it for its form.
    box->close();
}

void TestScriptHost::stopMacroEndsASyncWait()
{
    // Stopped while the script waits for the dwell's answer, as a stop
    // button would from the event loop; the controller's answer comes later.
    QByteArray realtimeAtStop;
    bool stoppedInTheWait = false;
    Line held;
    m_respond = [&](const Line &line) {
        if (line.text != "G4 P100") {
            peer().reply(line, "ok");
            return;
        }
        held = line;
        // Read before the stop, to prove that the macro was still running when its line arrived.
        // The ok follows only after stopMacro(), so a late answer must not let the script go on to
        // its savevar().
        stoppedInTheWait = executor()->isMacroRunning();
        executor()->stopMacro();
        peer().reply(held, "ok");
    };
    QObject context;
    connect(&peer(), &support::FakeController::realtimeReceived, &context, [&](char byte) {
        // Status polls are left out, since their number depends on time. What remains is the order
        // of the stop's own bytes.
        if (byte != '?')
            realtimeAtStop += byte;
    });
    const RunResult result = run("{\n$.send('G4 P100');\n$.savevar('after', 1);\n}\nG0 X2");
    QVERIFY(result.finished);
    QVERIFY(stoppedInTheWait);
    QVERIFY(!result.ok);
    // The machine's stop: the feed hold, the stop byte after its delay.
    QTRY_COMPARE(realtimeAtStop, QByteArray("!\x19"));
    QVERIFY(!vars()->var("after").isValid());
    QCOMPARE(written(), QList<QByteArray> { "G4 P100" });
}

void TestScriptHost::includesRunOnceDepthFirst_data()
{
    QTest::addColumn<QStringList>("libraries"); // name, script, name, script...
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("wire");

    QTest::newRow("function from a library")
        << QStringList { "lib", "function f(x) { return x * 2; }" }
        << "// include \"lib\"\nG0 X{f(2)}" << QStringList { "G0 X4" };
    QTest::newRow("directive without a blank")
        << QStringList { "lib", "function f(x) { return x * 2; }" }
        << "//include \"lib\"\nG0 X{f(3)}" << QStringList { "G0 X6" };
    // A second evaluation of the library would find n defined and make it 2, so the second line
    // would read G0 Y2.
    QTest::newRow("two blocks evaluate the library once")
        << QStringList { "lib", "var n = (typeof n == 'undefined') ? 1 : n + 1;" }
        << "// include \"lib\"\nG0 X{n}\n// include \"lib\"\nG0 Y{n}"
        << QStringList { "G0 X1", "G0 Y1" };
    // b needs a, so the inner library has to be evaluated before the text of the outer one: 1 + 1
    // = 2. The other order would fail with a ReferenceError.
    QTest::newRow("inner library first")
        << QStringList { "outer", "// include \"inner\"\nvar b = a + 1;", "inner", "var a = 1;" }
        << "// include \"outer\"\nG0 X{b}" << QStringList { "G0 X2" };
    // libA asks for libB, which asks for libA again. The second request has to be passed over, and
    // both values are there at the end: 1 + 2 = 3.
    QTest::newRow("libraries including each other end") << QStringList {
        "libA", "// include \"libB\"\nvar a = 1;", "libB", "// include \"libA\"\nvar b = 2;"
    } << "// include \"libA\"\nG0 X{a + b}" << QStringList { "G0 X3" };
    // "lib" does not find "Lib", so v stays undefined and the line gives 0. The run succeeds all
    // the same.
    QTest::newRow("letter case must match")
        << QStringList { "Lib", "var v = 5;" }
        << "// include \"lib\"\nG0 X{typeof v == 'undefined' ? 0 : v}" << QStringList { "G0 X0" };
}

void TestScriptHost::includesRunOnceDepthFirst()
{
    QFETCH(QStringList, libraries);
    QFETCH(QString, script);
    QFETCH(QStringList, wire);

    QList<MacroAction *> added;
    // The list holds pairs, a name and then its script.
    for (int i = 0; i + 1 < libraries.size(); i += 2)
        added << addMacro(libraries.at(i), libraries.at(i + 1));
    support::MessageLog log;
    const RunResult result = run(script);
    // Removed before the checks: a failed check returns at once and would leave the libraries to
    // be found by the next rows.
    for (MacroAction *macro : qAsConst(added))
        macroManager()->removeMacro(macro);
    QVERIFY(result.finished);
    QVERIFY(result.ok);
    QCOMPARE(written(), support::toBytes(wire));
}

void TestScriptHost::missingIncludeIsLoggedAndTheBlockRuns()
{
    support::MessageLog log;
    const RunResult result = run("// include \"nowhere\"\nG0 X1");
    QVERIFY(result.finished);
    QVERIFY(result.ok);
    QCOMPARE(written(), QList<QByteArray> { "G0 X1" });
    bool logged = false;
    for (const QString &warning : log.warnings())
        logged = logged || warning.contains("Can't find script content for include");
    QVERIFY2(logged, qPrintable(log.warnings().join('\n')));
}

void TestScriptHost::includesAreBounded_data()
{
    QTest::addColumn<int>("links"); // lib1 includes lib2, ... up to lib<links>
    QTest::addColumn<int>("padding"); // characters of comment in each
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<QString>("error");

    const QString tooDeep = "Includes nest deeper than 16 levels at \"lib17\"";
    // Each library adds 1 to depth, so 16 nested ones give G0 X16. In the longer chains lib17 is
    // the first beyond the limit, and nothing is sent.
    QTest::newRow("chain of 16") << 16 << 0 << QStringList { "G0 X16" } << QString();
    QTest::newRow("chain of 20") << 20 << 0 << QStringList {} << tooDeep;
    // Each macro of the chain is looked up once, not searched for among all.
    QTest::newRow("chain of 100,000") << 100000 << 0 << QStringList {} << tooDeep;
    // Each library holds 3,145,728 characters of padding. The first stays under the limit of
    // 4,194,304 and the second takes the sum to over six million, so lib2 is the one named.
    QTest::newRow("too large") << 2 << 3 * 1024 * 1024 << QStringList {}
                               << "Included scripts pass 4194304 characters at \"lib2\"";
}

void TestScriptHost::includesAreBounded()
{
    QFETCH(int, links);
    QFETCH(int, padding);
    QFETCH(QStringList, wire);
    QFETCH(QString, error);

    QList<MacroAction *> added;
    added.reserve(links);
    // The padding is a comment on a line of its own, so it adds length without changing what the
    // library does.
    const QString comment = padding > 0 ? "\n//" + QString(padding, QLatin1Char('x')) : QString();
    for (int i = 1; i <= links; ++i) {
        // Every library but the last includes the one after it. That one does not exist yet at
        // this point, which is fine because includes are looked up when the macro runs.
        const QString include = i < links ? QString("// include \"lib%1\"\n").arg(i + 1) : "";
        added << addMacro(QString("lib%1").arg(i),
            include + "var depth = (typeof depth == 'undefined') ? 1 : depth + 1;" + comment);
    }
    const RunResult result = run("// include \"lib1\"\nG0 X{depth}");
    // In the order they were made, each is the manager's first child.
    for (MacroAction *macro : qAsConst(added))
        macroManager()->removeMacro(macro);
    QVERIFY(result.finished);
    QCOMPARE(written(), support::toBytes(wire));
    QCOMPARE(result.ok, error.isEmpty());
    if (!error.isEmpty())
        QCOMPARE(result.error.message(), error);
}

void TestScriptHost::endlessScriptIsStoppedAndSendsNothing()
{
    // The limit is in milliseconds, so 300 appears as 0.3 s in the message. It is static and
    // applies to every later run, so the guard restores it even when a check fails and returns
    // early.
    EvaluableExecutor::setEvaluationLimit(300);
    const auto restore = qScopeGuard(
        [] { EvaluableExecutor::setEvaluationLimit(EvaluableExecutor::DefaultEvaluationLimit); });
    // Events go on while the script loops.
    int ticksWhileLooping = 0;
    QTimer ticks;
    ticks.setInterval(10);
    // The script saves the variable right before its endless loop, so only ticks that fall within
    // the loop are counted. One is enough to show that the event loop was not blocked.
    connect(&ticks, &QTimer::timeout, this, [&ticksWhileLooping] {
        if (vars()->var("looping").isValid())
            ++ticksWhileLooping;
    });
    ticks.start();
    support::MessageLog log;
    const RunResult result
        = run("{\n$.send('G0 X9', SendMode.ASYNC);\n$.savevar('looping', 1);\nwhile (true) {}\n}"
              "\nG0 X1");
    // The variable was saved before the script was stopped, so it outlives the failed run and is
    // removed here, ahead of the checks that may return.
    vars()->setVar("looping", QVariant());
    QVERIFY(result.finished);
    QVERIFY(!result.ok);
    QCOMPARE(
        result.error.message(), QStringLiteral("Script ran longer than 0.3 s and was stopped"));
    QVERIFY(ticksWhileLooping > 0);
    QCOMPARE(written(), QList<QByteArray> {});
    // The station runs the next macro as ever.
    QVERIFY(run("G0 X2").ok);
    QCOMPARE(written(), QList<QByteArray> { "G0 X2" });
}

void TestScriptHost::rootObjectReadsAndDrivesTheController()
{
    m_board->position = "10,20,30|WCO:1,2,3";
    // The position arrives with a status report. Without this wait the script could still read the
    // old one.
    QTRY_COMPARE(Managers::cncStatus()->machinePos()[0], 10.0);

    // The application logs debug text only at its debug level.
    const bool debugWasOn = QLoggingCategory::defaultCategory()->isDebugEnabled();
    logger::setQtDebugEnabled(true);
    const auto restoreDebug = qScopeGuard([debugWasOn] { logger::setQtDebugEnabled(debugWasOn); });
    support::MessageLog log;
    const RunResult result = run("{\n"
                                 "$.savevar('mc_x', $.mc.x);\n"
                                 "$.savevar('wc_y', $.wc.y);\n"
                                 "$.savevar('status', $.status);\n"
                                 "$.savevar('unknown', $.readvar('never saved') === undefined);\n"
                                 "$.savevar('objects', [$.dbtable, $.file, $.tool_database, "
                                 "$.user, $.ext, $.tasklist].every(function(v) { return v "
                                 "!== null && typeof v == 'object'; }) && $.current_executor "
                                 ">= 0 && $.current_executor < $.executors.length);\n"
                                 "$.savevar('tools', [$.tc, $.tn]);\n"
                                 "$.debug('50%1');\n"
                                 "$.debug('x', 'probe');\n"
                                 "$.gotosafe();\n"
                                 "$.hold();\n"
                                 "$.unhold();\n"
                                 "}");
    QVERIFY(result.finished);
    QVERIFY(result.ok);
    QCOMPARE(vars()->var("mc_x").toDouble(), 10.0);
    // The work position is the machine position less the work offset: 20 - 2 = 18.
    QCOMPARE(vars()->var("wc_y").toDouble(), 18.0);
    QCOMPARE(vars()->var("status").toInt(), 1);
    QCOMPARE(vars()->var("unknown"), QVariant(true));
    // The session start made the default nodes and activated one.
    QCOMPARE(vars()->var("objects"), QVariant(true));
    QCOMPARE(vars()->var("tools"), QVariant(QVariantList { 0, 0 }));
    // The text must come out as given, with its %1 not taken for a place to fill. With one
    // argument the tag is macro; a second argument replaces it.
    QVERIFY(log.messages().contains("debug: [macro] 50%1"));
    QVERIFY(log.messages().contains("debug: [probe] x"));
    QCOMPARE(written(), (QList<QByteArray> { "G21G90", "G53G0Z0" }));
    // Realtime bytes are not lines and do not appear in written(). Once the polls are taken out,
    // hold() has left ! and unhold() ~, in that order.
    QByteArray realtime = peer().realtimeBytes();
    QCOMPARE(realtime.replace('?', QByteArray()), QByteArray("!~"));
    for (const char *name : { "mc_x", "wc_y", "status", "unknown", "objects", "tools" })
        vars()->setVar(QLatin1String(name), QVariant());
}

void TestScriptHost::savevarKeepsOneRowInTheTable()
{
    QSignalSpy changes(vars(), &ScriptVars::varChanged);
    const QString save = "{\n$.savevar('probe_outside_res', [1.5, 2]);\n}";

    QVERIFY(run(save).ok);
    QVERIFY(run(save).ok);
    // The second save has the same value and still reports a change, but it must not add a row to
    // the table.
    QCOMPARE(changes.count(), 2);
    const QList<QVariantList> stored = storedRows(QStringLiteral("probe_outside_res"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().first().toByteArray(),
        ScriptVarsSettings::serialize(QVariantList { 1.5, 2 }));

    // A fresh start reads the list back from the table.
    ScriptVars restarted;
    // The second ScriptVars is filled from the table alone, so the comparison proves that the list
    // survives being stored and read, and not merely being kept in memory.
    const QHash<QString, QVariant> loaded = ScriptVarsSettings().vars();
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        restarted.setVar(it.key(), it.value());
    QCOMPARE(restarted.var("probe_outside_res"), QVariant(QVariantList { 1.5, 2 }));

    // Saving undefined is how a script deletes a variable: both the row and the value in memory
    // must go.
    QVERIFY(run("{\n$.savevar('probe_outside_res', undefined);\n}").ok);
    QVERIFY(storedRows(QStringLiteral("probe_outside_res")).isEmpty());
    QVERIFY(!vars()->var("probe_outside_res").isValid());
}

void TestScriptHost::inputGivesTheTextsAsTyped_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QVariant>("texts");

    // The first text is the default with its blanks kept, the second is typed by the test, and the
    // third field has no default and stays empty. Cancel gives an empty list, not the defaults.
    QTest::newRow("OK") << true << QVariant(QVariantList { "  x  ", " y ", "" });
    QTest::newRow("Cancel") << false << QVariant(QVariantList {});
}

void TestScriptHost::inputGivesTheTextsAsTyped()
{
    QFETCH(bool, accept);
    QFETCH(QVariant, texts);

    // The form is answered from the event loop it runs in, once it shows.
    QStringList labels;
    int browseButtons = 0;
    QTimer answer;
    answer.setInterval(0);
    // The script waits inside the form, so nothing after run() can answer it. The timer fires from
    // the form's own event loop and does nothing until the form is visible.
    connect(&answer, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        answer.stop();
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            labels << label->text();
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            browseButtons += button->text() == QLatin1String("...");
        const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
        // With another number of fields nothing is typed, but the form is still closed, so the
        // test fails on its comparisons and does not hang.
        if (edits.size() == 3)
            edits.at(1)->setText(" y ");
        accept ? dialog->accept() : dialog->reject();
    });
    answer.start();
    // slice() leaves two defaults for three names, to show that a shorter list is accepted. The
    // file: prefix is cut from the label and gives that field the one browse button.
    const RunResult result = run("{\n$.savevar('input', $.input('', ['a', 'file:b', 'c'], "
                                 "['  x  ', '', 'ignored'].slice(0, 2)));\n}");
    QVERIFY(result.finished);
    QVERIFY(result.ok);
    QCOMPARE(labels, (QStringList { "Enter parameter values", "a:", "b:", "c:" }));
    QCOMPARE(browseButtons, 1);
    QCOMPARE(vars()->var("input"), texts);
    vars()->setVar("input", QVariant());
}

namespace {

// The probe form's placeholder filling for a parameter set: every field
// name, then the two directions and the corner offset.
QString fillPlaceholders(QString script, const QVariantMap &params, int xDirection, int yDirection)
{
    static const QStringList fields { "test_mode", "search_dist", "second_point_offset",
        "first_edge_start_point_dx", "first_edge_start_point_dy", "second_edge_start_point_dx",
        "second_edge_start_point_dy", "size_x", "size_y", "tool_diam", "xy_fast_rate",
        "z_fast_rate", "search_rate", "slow_rate", "offset", "safe_z", "is_machine_safe_z", "pause",
        "zero_xy_after", "zero_z_after", "edge_offset", "cs_rotate_enable", "select_rotation_edge",
        "center_x", "center_y" };
    const auto replace = [&script](const QString &name, const QString &value) {
        // The word boundary keeps a name from matching the start of a longer one, as underscores
        // and digits count as part of the word. Case is ignored, so the lower-case names also fill
        // placeholders written in capitals.
        script.replace(QRegularExpression("%" + QRegularExpression::escape(name) + "\\b",
                           QRegularExpression::CaseInsensitiveOption),
            value);
    };
    // A field that the parameter set lacks becomes 0. The format keeps six significant digits and
    // no trailing zeros, so 2.50 is written as 2.5.
    for (const QString &field : fields)
        replace(field, QString::number(params.value(field).toDouble(), 'g', 6));
    replace("x_direction", QString::number(xDirection));
    replace("y_direction", QString::number(yDirection));
    replace("CORNER_OFFSET", QString::number(params.value("edge_offset").toDouble(), 'g', 6));
    return script;
}

// The default probe macro, filled as the probe form fills it for the
// directions and its default parameter set.
QString probeMacro(const QString &name, int parameterSet, int x, int y)
{
    const MacroAction *macro = macroManager()->macroByName(name);
    if (!macro)
        return QString();
    QVariantMap params;
    // A set number that is not stored gives an empty map, and with it 0 for every field.
    const QMap<QString, double> set = MacrosSettings().loadProbeParams().value(parameterSet);
    for (auto it = set.cbegin(); it != set.cend(); ++it)
        params.insert(it.key(), it.value());
    return fillPlaceholders(macro->script(), params, x, y);
}

} // namespace

void TestScriptHost::defaultProbeMacrosRunToTheirResult_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("parameterSet");
    QTest::addColumn<int>("xDirection");
    QTest::addColumn<int>("yDirection");
    QTest::addColumn<QString>("resultName");
    QTest::addColumn<QString>("result"); // a pattern

    // Every probe touches at 10, 20, -5, so an edge lies 3 from the contact in the direction
    // given: X is 13 for 1 and 7 for -1, and Y is 23 for 1. A centre or a measured middle falls on
    // the contact itself, 10 or 20. Patterns without a closing $ fix only the start of the saved
    // text.
    QTest::newRow("xy_edge_outside") << "xy_edge_outside" << 1 << 1 << 0 << "probe_outside_res"
                                     << "^X: 13\\.000$";
    QTest::newRow("corner_outside") << "corner_outside" << 1 << 1 << 1 << "probe_outside_res"
                                    << "^X: 13\\.000; Y: 23\\.000$";
    QTest::newRow("cylinder_center_outside")
        << "cylinder_center_outside" << 1 << 1 << 1 << "probe_outside_res"
        << "^X: 10\\.000, LX: ";
    QTest::newRow("xy_edge_inside") << "xy_edge_inside" << 2 << -1 << 0 << "probe_inside_res"
                                    << "^X: 7\\.000$";
    QTest::newRow("corner_inside") << "corner_inside" << 2 << -1 << 1 << "probe_inside_res"
                                   << "^X: 7\\.000; Y: 23\\.000$";
    QTest::newRow("hole_center_inside") << "hole_center_inside" << 2 << 1 << 0 << "probe_inside_res"
                                        << "^X: 10\\.000, LX: 6\\.000$";
    QTest::newRow("cs_rotation") << "cs_rotation" << 3 << 1 << 0 << "probe_cs_rotation_res"
                                 << "^A: 0\\.000; C: ";
    QTest::newRow("search_wpiece_corner")
        << "search_wpiece_corner" << 4 << 1 << 1 << "probe_search_corner_res"
        << "^X: .*; Y: .*; A: ";
    QTest::newRow("measure_inside_length")
        << "measure_inside_length" << 5 << 1 << 0 << "probe_measure_res"
        << "^X: 10\\.000, LX: 6\\.000$";
    QTest::newRow("measure_outside_length")
        << "measure_outside_length" << 5 << 0 << 1 << "probe_measure_res"
        << "^Y: 20\\.000, LY: ";
}

void TestScriptHost::defaultProbeMacrosRunToTheirResult()
{
    QFETCH(QString, name);
    QFETCH(int, parameterSet);
    QFETCH(int, xDirection);
    QFETCH(int, yDirection);
    QFETCH(QString, resultName);
    QFETCH(QString, result);

    const QString script = probeMacro(name, parameterSet, xDirection, yDirection);
    QVERIFY(!script.isEmpty());
    // A capital letter right behind a % would be a placeholder that was not filled.
    QVERIFY2(!script.contains(QRegularExpression("%[A-Z]")), qPrintable(script));
    answerProbes(QByteArray());

    support::MessageLog log;
    const RunResult run = ::run(script);
    // What it logged and sent tell where a macro that never ends waits.
    if (!run.finished) {
        QFAIL(qPrintable("the macro did not end\n" + log.messages().join("\n")
            + "\nsent: " + QString::fromLatin1(written().join(' '))));
    }
    QVERIFY2(run.ok, qPrintable(run.error.message() + "\n" + log.messages().join("\n")));
    const QList<QByteArray> wire = written();
    QVERIFY(wire.size() > 2);
    // Macro lines go out in capitals, so an error text that got into a line through an expression
    // would read ERROR.
    for (const QByteArray &line : wire)
        QVERIFY2(!line.contains("ERROR"), line.constData());
    const QList<QVariantList> stored = storedRows(resultName);
    QCOMPARE(stored.size(), 1);
    const QString saved = stored.first().first().toString();
    QVERIFY2(saved.contains(QRegularExpression(result)), qPrintable(saved));
    // Several rows save under the same name. With the value removed, the next row cannot pass on
    // the result of this one.
    vars()->setVar(resultName, QVariant());
}

void TestScriptHost::failedProbeSavesNothing()
{
    // A value left from before would make the check for an empty table fail, so the test starts
    // without one.
    vars()->setVar(QStringLiteral("probe_outside_res"), QVariant());
    const QString script = probeMacro("xy_edge_outside", 1, 1, 0);
    answerProbes("error:5");
    const RunResult run = ::run(script);
    QVERIFY(run.finished);
    QVERIFY(!run.ok);
    QCOMPARE(run.error.code(), 5);
    QVERIFY(storedRows(QStringLiteral("probe_outside_res")).isEmpty());
    const QList<QByteArray> wire = written();
    QVERIFY(!wire.isEmpty());
    // The error answer to the first probe ends the macro, so nothing may follow that probe line on
    // the wire.
    QVERIFY(wire.last().contains("G38.2"));
}

void TestScriptHost::probeWithoutResultStopsTheMacro()
{
    // Answered as a controller would, but nothing keeps the contact point:
    // the macro must not zero the axes from a stale one.
    vars()->setVar(QStringLiteral("probe_outside_res"), QVariant());
    const QString script = probeMacro("xy_edge_outside", 1, 1, 0);
    // Answers as answerProbes() does but without setProbeCoordinates(). The contact report alone
    // must not count as a result for the script.
    m_respond = [this](const Line &line) {
        if (line.text.contains("G38.2"))
            peer().sendLine(probeReport);
        peer().reply(line, "ok");
    };
    const RunResult run = ::run(script);
    QVERIFY(run.finished);
    QVERIFY(!run.ok);
    QVERIFY2(run.error.message().contains("No probe result"), qPrintable(run.error.message()));
    QVERIFY(storedRows(QStringLiteral("probe_outside_res")).isEmpty());
    for (const QByteArray &line : written())
        QVERIFY2(!line.startsWith("G10"), line.constData());
}

void TestScriptHost::answerProbes(const QByteArray &probeError)
{
    // The error is captured by value because the function is kept in m_respond and called long
    // after this one has returned.
    m_respond = [this, probeError](const Line &line) {
        if (!line.text.contains("G38.2")) {
            peer().reply(line, "ok");
            return;
        }
        if (!probeError.isEmpty()) {
            peer().reply(line, probeError);
            return;
        }
        // The main window keeps a script's probe result so.
        vars()->setProbeCoordinates(10, 20, -5, 0, 0, 0);
        // The report names the same point as the coordinates set above, so the two must be changed
        // together. The ok comes last: it lets the waiting script go on, and the result has to be
        // there by then.
        peer().sendLine(probeReport);
        peer().reply(line, "ok");
    };
}

// The tests reach the window through Application::instance(), so they run inside that application
// and not in the plain one QTEST_MAIN would make.
int main(int argc, char *argv[]) { return runInApplication<TestScriptHost>(argc, argv); }

#include "tst_scripthost.moc"
