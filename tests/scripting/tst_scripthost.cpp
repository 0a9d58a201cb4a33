#include "gcode/programs/programexecutioncontext.h"
#include "scripting/evaluableexecutor.h"
#include "scripting/macroaction.h"
#include "scripting/macromanager.h"
#include "scripting/macroprogram.h"
#include "scripting/scriptvars.h"
#include "settings/database/scriptvarssettings.h"
#include "settings/mainsettings.h"
#include "settings/testdatabase.h"
#include "support/controllerlink.h"
#include "support/messagelog.h"
#include "util/sharedptrdelayeddelete.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using support::ControllerLink;
using Line = support::FakeController::Line;

namespace {

// A probe report at a fixed contact point.
const QByteArray probeReport = "[PRB:10.000,20.000,-5.000:1]";

// What a macro run left: how it ended and the error it reported.
struct RunResult
{
    bool finished = false;
    bool ok = false;
    error::Error error;
};

} // namespace

// The machine database, the settings, the shared script variables saved to
// the database as the main window saves them, and a controller on loopback.
class ScriptHostFixture
{
public:
    ScriptHostFixture()
    {
        opened = db.open();
        QObject::connect(
            &vars, &ScriptVars::varChanged, &vars, [](const QString &name, const QVariant &value) {
                ScriptVarsSettings().setVar(name, value);
            });
    }

    ProgramExecutionContext *context()
    {
        auto *context = new ProgramExecutionContext(&link.controller);
        context->setEntry<MainSettings>(&settings);
        context->setEntry<ScriptVars>(&vars);
        return context;
    }

    MacroAction *addMacro(const QString &name, const QString &script)
    {
        auto *macro = new MacroAction(
            QUuid::createUuid(), 0, macros.macros().size(), name, QString(), script, {});
        macros.insertMacro(macro);
        return macro;
    }

    RunResult run(const QString &script)
    {
        const MacroAction *macro = addMacro(QStringLiteral("under test"), script);
        MacroProgram program(macro->id().toString());
        QSignalSpy done(program.signals(), &ExecutableSignals::done);
        program.start(context());
        RunResult result;
        result.finished = done.wait(10000);
        result.ok = program.isSuccessful();
        result.error = program.error();
        return result;
    }

    TestDatabase db;
    bool opened = false;
    MainSettings settings;
    ScriptVars vars;
    MacroManager macros;
    ControllerLink link;
};

class TestScriptHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void macroLinesOnTheWire_data();
    void macroLinesOnTheWire();
    void blockIsEvaluatedOnlyWhenClosed();
    void syncSendReturnsAfterTheAnswer();
    void errorAnswerEndsTheScript();
    void abortEndsASyncWait();
    void includesRunOnceDepthFirst_data();
    void includesRunOnceDepthFirst();
    void rootObjectReadsAndDrivesTheController();
    void savevarKeepsOneRowInTheTable();
    void defaultProbeMacrosRunToTheirResult_data();
    void defaultProbeMacrosRunToTheirResult();
    void failedProbeSavesNothing();
};

void TestScriptHost::macroLinesOnTheWire_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("wire");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("errorText");

    QTest::newRow("brace expressions")
        << "G1 X{1+1} Y{1.23456} Z{100}" << QStringList { "G1 X2 Y1.2346 Z100" } << true << "";
    QTest::newRow("expression values")
        << "G1 X{2.5} Y{-1.00001} Z{1000000}\nG0 X{'a'}{true}{} Y{ { 2 } }"
        << QStringList { "G1 X2.5 Y-1 Z1000000", "G0 XATRUE Y2" } << true << "";
    QTest::newRow("comment line and plain line outside braces")
        << "// G0 X9\n$.send('G0 X1')" << QStringList { "$.SEND('G0 X1')" } << true << "";
    QTest::newRow("queued lines, result, then the next source line")
        << "{\n$.send('G4 P1', SendMode.ASYNC);\n$.send('G0 X5');\n$.retval('G0 Y7');\n"
           "$.send('G0 X6');\n}\nG0 Z1"
        << QStringList { "G4 P1", "G0 X5", "G0 Y7", "G0 Z1" } << true << "";
    QTest::newRow("exit sends nothing more")
        << "{\n$.send('G0 X1', SendMode.ASYNC);\n$.exit('G0 X2');\n}\nG0 X3" << QStringList {}
        << true << "";
    QTest::newRow("enumerations") << "G0 X{Status.IDLE} Y{SendMode.ASYNC} Z{SendMode.SYNC}"
                                  << QStringList { "G0 X1 Y1 Z0" } << true << "";
    QTest::newRow("undefined name fails the run")
        << "{\nnope();\n}\nG0 X1" << QStringList {} << false << "ReferenceError";
    QTest::newRow("failed expression fails the run")
        << "G0 X1\nG0 X{nope()}\nG0 X2" << QStringList { "G0 X1" } << false << "ReferenceError";
    QTest::newRow("syntax error after queued lines sends none of them")
        << "{\n$.send('G0 X1', SendMode.ASYNC);\nvar = ;\n}" << QStringList {} << false
        << "SyntaxError";
    QTest::newRow("self-reproducing expression fails the run")
        << "{\nvar s = '{s}';\n}\nG1 X{s}" << QStringList {} << false << "G1 X{s}";
}

void TestScriptHost::macroLinesOnTheWire()
{
    QFETCH(QString, script);
    QFETCH(QStringList, wire);
    QFETCH(bool, ok);
    QFETCH(QString, errorText);

    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    QVERIFY(fixture.link.open());
    support::MessageLog log;
    const RunResult result = fixture.run(script);
    QVERIFY(result.finished);
    QCOMPARE(result.ok, ok);
    QCOMPARE(fixture.link.writtenLines(), support::toBytes(wire));
    if (!ok) {
        QCOMPARE(result.error.category(), error::ScriptCategory::instance());
        QVERIFY2(result.error.message().contains(errorText), qPrintable(result.error.message()));
    }
}

void TestScriptHost::blockIsEvaluatedOnlyWhenClosed()
{
    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    QVERIFY(fixture.link.open());
    auto executor = SharedPtrDelayedDelete::makeShared<EvaluableExecutor>();
    QStringList lines { "{", "$.send('G0 X1', SendMode.ASYNC);", "$.savevar('ran', 1);" };
    executor->setCommandsProvider([&lines]() -> std::optional<QString> {
        if (lines.isEmpty())
            return std::nullopt;
        return lines.takeFirst();
    });
    executor->start(fixture.context());

    // The block stays open over several status polls: nothing is evaluated or sent.
    QSignalSpy polls(&fixture.link.peer, &support::FakeController::realtimeReceived);
    QTRY_VERIFY(polls.count() >= 3);
    QVERIFY(lines.isEmpty());
    QVERIFY(!fixture.vars.var("ran").isValid());
    QVERIFY(fixture.link.writtenLines().isEmpty());

    lines << "}";
    executor->sendNext();
    QTRY_COMPARE(fixture.link.writtenLines(), QList<QByteArray> { "G0 X1" });
    QCOMPARE(fixture.vars.var("ran"), QVariant(1));
}

void TestScriptHost::syncSendReturnsAfterTheAnswer()
{
    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    QVERIFY(fixture.link.open());
    // The script waits inside the event loop, so the peer answers from there:
    // "G0 X5" only after three more status polls.
    auto &peer = fixture.link.peer;
    int pollsToAnswer = -1;
    bool waitedForTheAnswer = false;
    Line held;
    peer.setResponder([&](const Line &line) {
        if (line.text == "G0 X5") {
            held = line;
            pollsToAnswer = 3;
            return;
        }
        if (line.text == "G0 Y7")
            waitedForTheAnswer = waitedForTheAnswer && fixture.vars.var("returned").isValid();
        peer.reply(line, "ok");
    });
    connect(&peer, &support::FakeController::realtimeReceived, &peer, [&](char byte) {
        if (byte != '?' || pollsToAnswer < 0 || pollsToAnswer-- > 0)
            return;
        waitedForTheAnswer = !fixture.vars.var("returned").isValid();
        peer.reply(held, "ok");
    });

    const RunResult result = fixture.run(
        "{\n$.send('G4 P1', SendMode.ASYNC);\n$.send('G0 X5');\n$.savevar('returned', 1);\n"
        "$.retval('G0 Y7');\n}\nG0 Z1");
    QVERIFY(result.finished);
    QVERIFY(result.ok);
    QVERIFY(waitedForTheAnswer);
    QCOMPARE(
        fixture.link.writtenLines(), (QList<QByteArray> { "G4 P1", "G0 X5", "G0 Y7", "G0 Z1" }));
}

void TestScriptHost::errorAnswerEndsTheScript()
{
    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    QVERIFY(fixture.link.open());
    fixture.link.peer.setResponder([&fixture](const Line &line) {
        fixture.link.peer.reply(line, line.text == "G0 X1" ? "error:20" : "ok");
    });
    const RunResult result
        = fixture.run("{\n$.send('G0 X1');\n$.savevar('after', 1);\n$.retval('G0 X3');\n}\nG0 X2");
    QVERIFY(result.finished);
    QVERIFY(!result.ok);
    QCOMPARE(result.error.code(), 20);
    QVERIFY(!fixture.vars.var("after").isValid());
    QCOMPARE(fixture.link.writtenLines(), QList<QByteArray> { "G0 X1" });
}

void TestScriptHost::abortEndsASyncWait()
{
    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    QVERIFY(fixture.link.open());
    const MacroAction *macro
        = fixture.addMacro("waits", "{\n$.send('G4 P100');\n$.savevar('after', 1);\n}\nG0 X2");
    MacroProgram program(macro->id().toString());
    QSignalSpy done(program.signals(), &ExecutableSignals::done);
    // Aborted while the script waits for the dwell's answer, as a stop
    // button would from the event loop.
    fixture.link.peer.setResponder([&](const Line &line) {
        program.abort(true);
        fixture.link.peer.reply(line, "ok");
    });
    program.start(fixture.context());
    QVERIFY(done.wait(5000));
    QVERIFY(!program.isSuccessful());
    QVERIFY(!fixture.vars.var("after").isValid());
    QCOMPARE(fixture.link.writtenLines(), QList<QByteArray> { "G4 P100" });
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
    QTest::newRow("two blocks evaluate the library once")
        << QStringList { "lib", "var n = (typeof n == 'undefined') ? 1 : n + 1;" }
        << "// include \"lib\"\nG0 X{n}\n// include \"lib\"\nG0 Y{n}"
        << QStringList { "G0 X1", "G0 Y1" };
    QTest::newRow("inner library first")
        << QStringList { "outer", "// include \"inner\"\nvar b = a + 1;", "inner", "var a = 1;" }
        << "// include \"outer\"\nG0 X{b}" << QStringList { "G0 X2" };
    QTest::newRow("libraries including each other end") << QStringList {
        "libA", "// include \"libB\"\nvar a = 1;", "libB", "// include \"libA\"\nvar b = 2;"
    } << "// include \"libA\"\nG0 X{a + b}" << QStringList { "G0 X3" };
    QTest::newRow("letter case must match")
        << QStringList { "Lib", "var v = 5;" }
        << "// include \"lib\"\nG0 X{typeof v == 'undefined' ? 0 : v}" << QStringList { "G0 X0" };
}

void TestScriptHost::includesRunOnceDepthFirst()
{
    QFETCH(QStringList, libraries);
    QFETCH(QString, script);
    QFETCH(QStringList, wire);

    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    QVERIFY(fixture.link.open());
    for (int i = 0; i + 1 < libraries.size(); i += 2)
        fixture.addMacro(libraries.at(i), libraries.at(i + 1));
    support::MessageLog log;
    const RunResult result = fixture.run(script);
    QVERIFY(result.finished);
    QVERIFY(result.ok);
    QCOMPARE(fixture.link.writtenLines(), support::toBytes(wire));
}

void TestScriptHost::rootObjectReadsAndDrivesTheController()
{
    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    ControllerLink &link = fixture.link;
    QVERIFY(link.open());
    // The status reports of this test carry positions of their own.
    QObject::disconnect(
        &link.peer, &support::FakeController::realtimeReceived, &link.peer, nullptr);
    connect(&link.peer, &support::FakeController::realtimeReceived, &link.peer, [&link](char byte) {
        if (byte == '?')
            link.peer.sendLine("<Idle|MPos:10,20,30|WCO:1,2,3>");
    });
    QTRY_COMPARE(link.status()->machinePos()[0], 10.0);

    support::MessageLog log;
    const RunResult result = fixture.run("{\n"
                                         "$.savevar('mc_x', $.mc.x);\n"
                                         "$.savevar('wc_y', $.wc.y);\n"
                                         "$.savevar('status', $.status);\n"
                                         "$.savevar('unknown', $.readvar('never saved') === "
                                         "undefined);\n"
                                         "$.savevar('nulls', [$.dbtable, $.file, $.tool_database, "
                                         "$.user, $.ext, $.tasklist].every(function(v) { return v "
                                         "=== null; }) && $.executors.length == 0 && "
                                         "$.current_executor == -1);\n"
                                         "$.savevar('tools', [$.tc, $.tn, $.prb.x]);\n"
                                         "$.debug('50%1');\n"
                                         "$.debug('x', 'probe');\n"
                                         "$.gotosafe();\n"
                                         "$.hold();\n"
                                         "$.unhold();\n"
                                         "}");
    QVERIFY(result.finished);
    QVERIFY(result.ok);
    QCOMPARE(fixture.vars.var("mc_x").toDouble(), 10.0);
    QCOMPARE(fixture.vars.var("wc_y").toDouble(), 18.0);
    QCOMPARE(fixture.vars.var("status").toInt(), 1);
    QCOMPARE(fixture.vars.var("unknown"), QVariant(true));
    QCOMPARE(fixture.vars.var("nulls"), QVariant(true));
    QCOMPARE(fixture.vars.var("tools"), QVariant(QVariantList { 0.0, 0.0, 0.0 }));
    QVERIFY(log.messages().contains("debug: [macro] 50%1"));
    QVERIFY(log.messages().contains("debug: [probe] x"));
    QTRY_COMPARE(link.writtenLines(), (QList<QByteArray> { "G21G90", "G53G0Z0" }));
    QTRY_VERIFY(link.peer.realtimeBytes().contains("!~"));
}

void TestScriptHost::savevarKeepsOneRowInTheTable()
{
    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    QVERIFY(fixture.link.open());
    QSignalSpy changes(&fixture.vars, &ScriptVars::varChanged);
    const QString save = "{\n$.savevar('probe_outside_res', [1.5, 2]);\n}";

    QVERIFY(fixture.run(save).ok);
    QVERIFY(fixture.run(save).ok);
    QCOMPARE(changes.count(), 2);
    const QString rowsOfName
        = QStringLiteral("SELECT value FROM script_vars WHERE name = 'probe_outside_res'");
    const QStringList rows = fixture.db.column(rowsOfName);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(fixture.db.value(rowsOfName).toByteArray(),
        ScriptVarsSettings::serialize(QVariantList { 1.5, 2 }));

    // A fresh start reads the list back from the table.
    ScriptVars restarted;
    const QHash<QString, QVariant> stored = ScriptVarsSettings().vars();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        restarted.setVar(it.key(), it.value());
    QCOMPARE(restarted.var("probe_outside_res"), QVariant(QVariantList { 1.5, 2 }));

    QVERIFY(fixture.run("{\n$.savevar('probe_outside_res', undefined);\n}").ok);
    QVERIFY(fixture.db.column(rowsOfName).isEmpty());
    QVERIFY(!fixture.vars.var("probe_outside_res").isValid());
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
        script.replace(QRegularExpression("%" + QRegularExpression::escape(name) + "\\b",
                           QRegularExpression::CaseInsensitiveOption),
            value);
    };
    for (const QString &field : fields)
        replace(field, QString::number(params.value(field).toDouble(), 'g', 6));
    replace("x_direction", QString::number(xDirection));
    replace("y_direction", QString::number(yDirection));
    replace("CORNER_OFFSET", QString::number(params.value("edge_offset").toDouble(), 'g', 6));
    return script;
}

QVariantMap probeParams(const TestDatabase &db, int id)
{
    QVariantMap params;
    const QList<QVariantList> rows
        = db.rows(QStringLiteral("SELECT * FROM probe_params WHERE id = %1").arg(id));
    const QStringList names = db.columnNames(QStringLiteral("probe_params"));
    if (rows.isEmpty())
        return params;
    for (int i = 0; i < names.size(); ++i)
        params.insert(names.at(i), rows.first().at(i));
    return params;
}

// Loads the default probe library and the named macro, filled for the
// directions; returns the macro's script.
QString loadProbeMacro(ScriptHostFixture &fixture, const QString &name, int x, int y)
{
    const QString lib
        = fixture.db
              .value(QStringLiteral("SELECT script FROM probe_macros WHERE name = 'probe_lib'"))
              .toString();
    fixture.addMacro(QStringLiteral("probe_lib"), lib);
    const QList<QVariantList> rows = fixture.db.rows(
        QStringLiteral("SELECT script, params_id FROM probe_macros WHERE name = '%1'").arg(name));
    if (rows.isEmpty())
        return QString();
    return fillPlaceholders(
        rows.first().at(0).toString(), probeParams(fixture.db, rows.first().at(1).toInt()), x, y);
}

// Answers every probe move with a contact report, sets the probe result as
// the main window does for a script's probe, and answers the rest "ok".
void answerProbes(ScriptHostFixture &fixture, const QByteArray &probeAnswer)
{
    fixture.link.peer.setResponder([&fixture, probeAnswer](const Line &line) {
        if (!line.text.contains("G38.2")) {
            fixture.link.peer.reply(line, "ok");
            return;
        }
        if (probeAnswer.startsWith("error:")) {
            fixture.link.peer.reply(line, probeAnswer);
            return;
        }
        fixture.vars.setProbeCoordinates(10, 20, -5, 0, 0, 0);
        fixture.link.peer.sendLine(probeReport);
        fixture.link.peer.reply(line, "ok");
    });
}

} // namespace

void TestScriptHost::defaultProbeMacrosRunToTheirResult_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("xDirection");
    QTest::addColumn<int>("yDirection");
    QTest::addColumn<QString>("resultName");
    QTest::addColumn<QString>("result"); // a pattern

    QTest::newRow("xy_edge_outside") << "xy_edge_outside" << 1 << 0 << "probe_outside_res"
                                     << "^X: 13\\.000$";
    QTest::newRow("corner_outside") << "corner_outside" << 1 << 1 << "probe_outside_res"
                                    << "^X: 13\\.000; Y: 23\\.000$";
    QTest::newRow("cylinder_center_outside")
        << "cylinder_center_outside" << 1 << 1 << "probe_outside_res"
        << "^X: 10\\.000, LX: ";
    QTest::newRow("xy_edge_inside") << "xy_edge_inside" << -1 << 0 << "probe_inside_res"
                                    << "^X: 7\\.000$";
    QTest::newRow("corner_inside") << "corner_inside" << -1 << 1 << "probe_inside_res"
                                   << "^X: 7\\.000; Y: 23\\.000$";
    QTest::newRow("hole_center_inside") << "hole_center_inside" << 1 << 0 << "probe_inside_res"
                                        << "^X: 10\\.000, LX: 6\\.000$";
    QTest::newRow("cs_rotation") << "cs_rotation" << 1 << 0 << "probe_cs_rotation_res"
                                 << "^A: 0\\.000; C: ";
    QTest::newRow("search_wpiece_corner")
        << "search_wpiece_corner" << 1 << 1 << "probe_search_corner_res"
        << "^X: .*; Y: .*; A: ";
    QTest::newRow("measure_inside_length")
        << "measure_inside_length" << 1 << 0 << "probe_measure_res"
        << "^X: 10\\.000, LX: 6\\.000$";
    QTest::newRow("measure_outside_length")
        << "measure_outside_length" << 0 << 1 << "probe_measure_res"
        << "^Y: 20\\.000, LY: ";
}

void TestScriptHost::defaultProbeMacrosRunToTheirResult()
{
    QFETCH(QString, name);
    QFETCH(int, xDirection);
    QFETCH(int, yDirection);
    QFETCH(QString, resultName);
    QFETCH(QString, result);

    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    QVERIFY(fixture.link.open());
    const QString script = loadProbeMacro(fixture, name, xDirection, yDirection);
    QVERIFY(!script.isEmpty());
    QVERIFY2(!script.contains(QRegularExpression("%[A-Z]")), qPrintable(script));
    answerProbes(fixture, "ok");

    support::MessageLog log;
    const RunResult run = fixture.run(script);
    QVERIFY(run.finished);
    QVERIFY2(run.ok, qPrintable(run.error.message() + "\n" + log.messages().join("\n")));
    QVERIFY(fixture.link.writtenLines().size() > 2);
    for (const QByteArray &line : fixture.link.writtenLines())
        QVERIFY2(!line.contains("ERROR"), line.constData());
    const QString saved = fixture.db
                              .value(QStringLiteral("SELECT value FROM script_vars WHERE name = "
                                                    "'%1'")
                                         .arg(resultName))
                              .toString();
    QVERIFY2(saved.contains(QRegularExpression(result)), qPrintable(saved));
}

void TestScriptHost::failedProbeSavesNothing()
{
    ScriptHostFixture fixture;
    QVERIFY(fixture.opened);
    QVERIFY(fixture.link.open());
    const QString script = loadProbeMacro(fixture, "xy_edge_outside", 1, 0);
    answerProbes(fixture, "error:5");
    const RunResult run = fixture.run(script);
    QVERIFY(run.finished);
    QVERIFY(!run.ok);
    QCOMPARE(run.error.code(), 5);
    QVERIFY(fixture.db.column(QStringLiteral("SELECT name FROM script_vars")).isEmpty());
    const QList<QByteArray> wire = fixture.link.writtenLines();
    QVERIFY(!wire.isEmpty());
    QVERIFY(wire.last().contains("G38.2"));
}

QTEST_MAIN(TestScriptHost)
#include "tst_scripthost.moc"
