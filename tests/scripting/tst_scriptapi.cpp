/*
 * Runs small scripts as macros in the live application and checks what the `$` objects return,
 * what they leave in the database or in files, and which lines reach the fake controller. run()
 * executes a script through the main executor, and evaluate() wraps an expression so that its
 * value comes back through a script variable. Where the calling program matters, a macro is bound
 * to an M command and a program containing that command is started. The cases share one board, one
 * database and one set of script variables, so they seed the rows they count on, and cleanup()
 * brings board and executor back to rest.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/axes.h"
#include "controller/cncinfo.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "livedatabase.h"
#include "nodetestboard.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/commandbindingmanager.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/executivenode/tooldriver.h"
#include "services/workprofilemanager.h"
#include "settings/database/commandbinding.h"
#include "settings/records/macroaction.h"
#include "support/gantryprogram.h"
#include "support/messagelog.h"
#include "support/waitbound.h"
#include "tasks/mainexecutor.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "ui/mainwindow/frmmain.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

using Line = support::FakeController::Line;
using Lines = QList<QByteArray>;

// Lets a signal spy keep the executable of executionDone as a QVariant, from which the stop case
// reads it back.
Q_DECLARE_METATYPE(Executable *)

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
MainExecutor *executor() { return dynamic_cast<MainExecutor *>(window()->mainExecutor()); }
ScriptVars *vars() { return window()->scriptVars(); }

// The id the connected board gets because initTestCase inserts four controllers before it. The SQL
// texts and expected values below spell 5 and 7 out as literals, so a change here has to be made
// there as well.
const int connectedId = 5;
const int otherId = 7;

// What a macro run left.
struct RunResult
{
    // Stays false when no executionDone came within the wait bound, which tells a run that hung
    // from one that ended without success. The other two members mean something only when this is
    // true.
    bool finished = false;
    bool ok = false;
    QString error;
};

QString fileText(const QString &path)
{
    // A file that cannot be opened gives "-" and an empty file gives an empty text, so a
    // comparison can tell a missing file from an emptied one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("-");
}

// Every column of every row of a table, as text, by id.
QStringList tableRows(Sql &sql, const QString &table)
{
    // quote() turns NULL into the word NULL. Without it one NULL column would make the whole
    // concatenated row NULL. It also keeps types apart: the number 7 reads 7 and the text reads
    // '7'.
    return sql.column(QStringLiteral("SELECT quote(id) || '|' || quote(controller_id) || '|' || "
                                     "quote(tc_type) || '|' || quote(carousel_x_mpos) || '|' || "
                                     "quote(carousel_y_mpos) || '|' || quote(rotary_axis) FROM %1 "
                                     "ORDER BY id")
                          .arg(table));
}

} // namespace

// The objects of `$` used from macros run by the main executor of the
// running application: the machine database's tables, files, the tool
// table, the executive nodes and the task list, against the fake controller
// whose controller row is 5.
class TestScriptApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    // Shared by the cases and deleted with the test object, so files stay from one case to the
    // next and the cases use different names.
    QTemporaryDir m_files;
    // Texts of the message boxes the runs showed, each closed with OK.
    QStringList m_messages;
    // The line the board leaves unanswered until released.
    QByteArray m_heldLine;
    // Whole lines are kept and not just their text, because reply() needs the line it answers.
    QList<Line> m_held;
    QTimer m_dialogs;

    support::FakeController &peer() { return m_board->peer; }

    // The manager is handed the new macro, and callers go on with its id. run() removes its macro
    // again through the manager, while the macros made by bind() stay.
    MacroAction *addMacro(const QString &name, const QString &script)
    {
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, name, QString(), script, {});
        macroManager()->insertMacro(macro);
        return macro;
    }

    // Runs the script as a temporary macro and reports how it ended. The outcome is copied out of
    // the executable while executionDone is being delivered, so the executable is not touched
    // after that.
    RunResult run(const QString &script)
    {
        const MacroAction *macro = addMacro(QStringLiteral("under test"), script);
        RunResult result;
        // Declared after result and so destroyed before it. That cuts the connection while the
        // variable the lambda refers to still exists, and a signal from a later run cannot write
        // into it.
        QObject context;
        connect(executor()->events(), &MainExecutorEvents::executionDone, &context,
            [&result](Executable *executable) {
                result.finished = true;
                result.ok = executable->isSuccessful();
                result.error = executable->error().message();
            });
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->runMacro(macro->id());
        // A macro may end inside runMacro. The spy's wait() sees only signals that arrive during
        // the wait, so waiting then would use up the full time bound for nothing.
        if (!result.finished)
            done.wait(support::waitBoundMs);
        macroManager()->removeMacro(macroManager()->macro(macro->id()));
        return result;
    }

    // The value of a script expression, saved by the macro: "undefined" and
    // "null" for those.
    QVariant evaluate(const QString &expression)
    {
        // The expression becomes the initialiser of a variable, so anything with several
        // statements has to be wrapped in a function that is called on the spot. undefined and
        // null are saved as words to keep them apart from each other and from an empty text.
        const RunResult result = run(QStringLiteral("{\nvar v = %1;\n$.savevar(\"r\", v === "
                                                    "undefined ? \"undefined\" : v === null ? "
                                                    "\"null\" : v);\n}")
                                         .arg(expression));
        // Has to come before the variable is read: after a failed run "r" may still hold the value
        // of an earlier evaluation. The failure text makes the comparison in the calling case show
        // the script's own error.
        if (!result.ok)
            return QString(QStringLiteral("failed: ") + result.error);
        return vars()->var(QStringLiteral("r"));
    }

    void loadMainProgram(const QString &text)
    {
        // The null resets the holder, which then still hands out a program to fill. The old
        // content is unloaded first, and both child models are attached before the text is loaded.
        ActiveProgramHolder *holder = window()->activeProgramHolder();
        holder->setActiveProgram(nullptr);
        auto *data = qobject_cast<ProgramData *>(holder->activeProgram()->data());
        data->unload();
        support::registerGantryModel(data);
        data->findOrCreateChild<VisualizerProgramData>();
        data->loadText(text);
    }

    // True means only that the job ended in time, not that it succeeded. Without an argument it
    // runs the program loaded by loadMainProgram. It does not clear the received lines, so callers
    // that look at the wire do that themselves beforehand.
    bool runJob(Executable *executable = nullptr)
    {
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->start(executable);
        return done.wait(support::waitBoundMs);
    }

    // Makes a program line with this command run the script. The binding refers to the macro by
    // id, so the macro has to stay in the manager. cleanup() removes the bindings after the case.
    CommandBinding *bind(const QString &command, const QString &script)
    {
        const MacroAction *macro = addMacro(command, script);
        auto *binding = new CommandBinding(
            QUuid::createUuid(), 0, 0, command, { macro->id() }, true, true, 0);
        CommandBindingManager::instance()->addBinding(binding);
        return binding;
    }

    // The file is closed when the function returns, so the text is on disk before the caller
    // passes the path on.
    QString programFile(const QString &name, const QByteArray &text)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        return path;
    }

    // Two milling heads, the second moving on A for X; its profile feeds
    // XY at 1500 in place of the program's feed.
    void setUpNodes()
    {
        // Leaves exactly two heads: $.executors[0] is node 901 and $.executors[1] is node 902. The
        // table is emptied and reloaded first, so that heads of an earlier case or of the session
        // do not shift these indexes.
        Sql sql;
        sql.exec(QStringLiteral("DELETE FROM executive_node"));
        ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
        nodes->loadNodes();
        WorkProfile profile;
        profile.setName(QStringLiteral("feeds"));
        profile.setOverrideGcodeXyFeedRate(true);
        profile.setXyFeedRate(1500);
        // The velocity is an unusual number so that it can be recognised on the wire, where the
        // first axis appears as $110=4321.000000.
        for (int axis = 0; axis < 3; ++axis) {
            profile.setG0Velocity(axis, 4321);
            profile.setAcceleration(axis, 123);
        }
        profile.setJunctionDeviation(0.02);
        // Saved before the heads are made, since they refer to the profile by its id.
        WorkProfileManager::instance()->saveProfile(profile);
        for (const int id : { 901, 902 }) {
            auto *node = new executivenode::ExecutiveNode(
                QStringLiteral("Head %1").arg(id), controller::Tool::Milling);
            node->setId(id);
            node->setDriver(new executivenode::ToolDriverStepper);
            node->setWorkProfileId(profile.id());
            // Only the second head drives X through A, so a program's X5 becomes A5 while that
            // head is enabled and remains X5 for the first one.
            if (id == 902)
                node->setXAxis(Managers::axes()->a());
            nodes->addNode(node);
        }
    }

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void tablesShowTheConnectedControllersRows_data();
    void tablesShowTheConnectedControllersRows();
    void scriptsReachNoOtherControllersRows_data();
    void scriptsReachNoOtherControllersRows();
    void setParamConvertsToTheColumnType_data();
    void setParamConvertsToTheColumnType();
    void filesReadAndWriteUtf8Text();
    void fileWrittenWithoutCloseKeepsItsText();
    void toolTable_data();
    void toolTable();
    void userReadsTheLinuxCode();
    void extensionBoardReadsItsStatesAndOffersToggles();

    void enableMapsTheCallingProgramsAxes();
    void enableInARunWaitsForTheBufferedMoves();
    void profileEnableSendsTheProfilesFeed();
    void profileEnableInATaskOverridingTheProfileSendsNoFeed();
    void addTaskOnlyForAFileOfAnIdleList();
    void stopFromAJobsMacroStopsTheJobUnremembered();

    void defaultToolChangeMacrosRun_data();
    void defaultToolChangeMacrosRun();
    void magazineSizeOtherThanTheHoldersStopsTheChange();
};

void TestScriptApi::initTestCase()
{
    QVERIFY(m_files.isValid());
    qRegisterMetaType<Executable *>();
    QTRY_VERIFY(window());
    QVERIFY(executor());
    // Four other controllers came first: this one's row is 5.
    {
        Sql sql;
        for (int i = 1; i < connectedId; ++i)
            sql.exec(QStringLiteral("INSERT INTO controllers (board_serial) VALUES ('other_%1')")
                         .arg(i));
    }
    m_board = std::make_unique<NodeTestBoard>();
    // Answers lines in a fixed order: markers and what the board's script knows, then a line being
    // held back, then probes, then a plain ok. The order matters, as a marker must get through
    // even while another line is held.
    peer().setResponder([this](const Line &line) {
        // For a marker the script is not asked, so its ok is sent here. In the other case answer()
        // has already replied, and a second ok would be one too many.
        if (support::isMarker(line.text) || m_board->script.answer(peer(), line)) {
            if (support::isMarker(line.text))
                peer().reply(line, "ok");
            return;
        }
        // The line is stored without an answer, so the sender keeps waiting for its ok until a
        // case or cleanup() replies to the stored line.
        if (!m_heldLine.isEmpty() && line.text == m_heldLine) {
            m_held << line;
            return;
        }
        // The probe report goes out before the ok that ends the line. Its numbers equal the stored
        // coordinates, so a macro gets -42.5 for Z from either source.
        if (line.text.contains("G38.2")) {
            // The main window keeps a macro's probe result so.
            vars()->setProbeCoordinates(10, 20, -42.5, 0, 0, 0);
            peer().sendLine("[PRB:10.000,20.000,-42.500:1]");
        }
        peer().reply(line, "ok");
    });
    QVERIFY(m_board->connect());
    QTRY_VERIFY(executor()->isMachineReady());
    QVERIFY(m_board->settleSessionStart());
    QCOMPARE(Managers::cncInfo()->controllerId(), connectedId);

    // With an interval of 0 the timer fires whenever the event loop is free, including the nested
    // loop of a modal box. Without it a macro that shows a message would block the run until the
    // wait bound.
    m_dialogs.setInterval(0);
    connect(&m_dialogs, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            m_messages << box->text();
            box->accept();
        }
    });
    m_dialogs.start();
}

// Ends whatever the case left running, also after a failed check. The order counts: answer the
// held lines so that the executor can move on, stop a macro, wait until nothing executes, and only
// then remove the bindings a run might still use.
void TestScriptApi::cleanup()
{
    // Cleared before the replies, so that the same line sent again from now on is answered and not
    // held once more.
    m_heldLine.clear();
    for (const Line &line : std::exchange(m_held, {}))
        peer().reply(line, "ok");
    if (executor()->isMacroRunning())
        executor()->stopMacro();
    QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
    for (CommandBinding *binding : CommandBindingManager::instance()->currentBindings())
        CommandBindingManager::instance()->removeBinding(binding->uuid());
    m_messages.clear();
    QTRY_VERIFY(executor()->isMachineReady());
    // Only this marker is awaited: one a case sent is already in.
    peer().clearReceived();
    // The marker comes back behind any line still on its way, so the second clear removes those
    // too and the next case starts with an empty list.
    m_board->linesUntilMarker();
    peer().clearReceived();
}

void TestScriptApi::tablesShowTheConnectedControllersRows_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");

    // Two of the four rows belong to controller 5, so a count of 4 would mean that the filter on
    // the controller is missing.
    QTest::newRow("count of the controller's rows")
        << "$.dbtable.get_size(\"tc_params\")" << QVariant(2);
    QTest::newRow("count of a table of every controller")
        << "$.dbtable.get_size(\"tool_database\")" << QVariant(3);
    // The seeded tc_type is controller * 10 + id. Controller 5 owns the ids 2 and 4, so its rows 0
    // and 1 hold 52 and 54, while 71 and 73 belong to controller 7.
    QTest::newRow("row 0 is the controller's first by id")
        << "$.dbtable.read_param(\"tc_params\", 0, \"tc_type\")" << QVariant(52);
    QTest::newRow("row 1") << "$.dbtable.read_param(\"tc_params\", 1, \"tc_type\")" << QVariant(54);
    // With two rows the valid indexes are 0 and 1, so 2 is the first one outside.
    QTest::newRow("index equal to the count")
        << "$.dbtable.read_param(\"tc_params\", 2, \"tc_type\")" << QVariant("undefined");
    QTest::newRow("negative index")
        << "$.dbtable.read_param(\"tc_params\", -1, \"tc_type\")" << QVariant("undefined");
    QTest::newRow("unknown table") << "$.dbtable.get_size(\"no_such_table\")" << QVariant(-1);
    // Put into a SELECT as it stands, this column name would be a valid subquery and return the
    // other controller's script. It has to be refused as a name that is not a column.
    QTest::newRow("column holding a query of another controller's macro")
        << "$.dbtable.read_param(\"tc_params\", 0, \"(SELECT script FROM macros WHERE "
           "controller_id = 7)\")"
        << QVariant("undefined");
    // In front of a condition such as "= 5" this text would read "WHERE 1=1 OR controller_id = 5"
    // and count all four rows. The expected -1 is the same answer an unknown table gets.
    QTest::newRow("table widening its own condition")
        << "$.dbtable.get_size(\"tc_params WHERE 1=1 OR controller_id\")" << QVariant(-1);
    // Placed in an UPDATE, this would assign two columns at once, the second being controller_id.
    // The result must be 0, and the table is compared with its earlier state as well.
    QTest::newRow("column moving a row to another controller")
        << "$.dbtable.set_param(\"tc_params\", 0, \"tc_type = 5, controller_id\", undefined)"
        << QVariant(0);
}

void TestScriptApi::tablesShowTheConnectedControllersRows()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);

    Sql sql;
    sql.exec(QStringLiteral("DELETE FROM tc_params"));
    sql.exec(QStringLiteral("DELETE FROM tool_database"));
    for (const auto &[id, controller] :
        { std::pair { 1, otherId }, { 2, connectedId }, { 3, otherId }, { 4, connectedId } })
        sql.exec(QStringLiteral("INSERT INTO tc_params (id, controller_id, tc_type) "
                                "VALUES (%1, %2, %3)")
                     .arg(id)
                     .arg(controller)
                     .arg(controller * 10 + id));
    // Gives the subquery in the data table something to find, so that undefined means the name was
    // refused and not merely that there was no row.
    sql.exec(QStringLiteral("INSERT INTO macros (controller_id, name, script) "
                            "VALUES (7, 'secret', 'other controller')"));
    for (int number = 1; number <= 3; ++number)
        sql.exec(QStringLiteral("INSERT INTO tool_database (tool_db_no) VALUES (%1)").arg(number));
    const QStringList before = tableRows(sql, QStringLiteral("tc_params"));

    support::MessageLog log;
    // Both sides are compared as text, so the number type a script value comes back with does not
    // matter: 52 reads "52" as an integer and as a double.
    QCOMPARE(evaluate(expression).toString(), expected.toString());
    QCOMPARE(tableRows(sql, QStringLiteral("tc_params")), before);
    // Refused names never reach the database.
    QVERIFY2(!log.messages().join('\n').contains(QLatin1String("executeQuery")),
        qPrintable(log.messages().join('\n')));
}

void TestScriptApi::scriptsReachNoOtherControllersRows_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    // Builds a write to row 0. The value is pasted in as script source, so a text has to bring its
    // own quotes, as 'x' does below, while 7 arrives as a number.
    const auto write = [](const char *table, const char *column, const char *value) {
        return QStringLiteral("$.dbtable.set_param(\"%1\", 0, \"%2\", %3)")
            .arg(QLatin1String(table), QLatin1String(column), QLatin1String(value));
    };
    QTest::newRow("write the controller column") << write("tc_params", "controller_id", "7") << "0";
    QTest::newRow("write the id") << write("tc_params", "id", "99") << "0";
    // SQLite matches column names without regard to case, so ID means the same column as id and
    // has to be refused in the same way.
    QTest::newRow("write the id in capitals") << write("tc_params", "ID", "99") << "0";
    QTest::newRow("write the controllers table")
        << write("controllers", "board_serial", "'x'") << "0";
    QTest::newRow("write the tool library") << write("tool_database", "radius", "5") << "0";
    QTest::newRow("write a table of no controller") << write("probe_params", "safe_z", "5") << "0";
    QTest::newRow("read the controller column")
        << "$.dbtable.read_param(\"tc_params\", 0, \"controller_id\")"
        << "undefined";
    // Five rows exist, four inserted by initTestCase and the connected one. The script may see
    // only its own, so the count is 1 for either spelling of the table name.
    QTest::newRow("count the controllers") << "$.dbtable.get_size(\"controllers\")"
                                           << "1";
    QTest::newRow("count the controllers in capitals") << "$.dbtable.get_size(\"CONTROLLERS\")"
                                                       << "1";
    QTest::newRow("own controller row") << "$.dbtable.read_param(\"controllers\", 0, \"id\")"
                                        << "5";
    // Index 1 would be valid if the other controllers' rows were counted. Here row 0 is the
    // connected controller, and there is nothing behind it.
    QTest::newRow("no other controller row")
        << "$.dbtable.read_param(\"controllers\", 1, \"board_serial\")"
        << "undefined";
    QTest::newRow("count a table of no controller") << "$.dbtable.get_size(\"security\")"
                                                    << "-1";
    QTest::newRow("read the password")
        << "$.dbtable.read_param(\"security\", 0, \"mprop_change_password\")"
        << "undefined";
    // The tool library belongs to no single controller but may still be read, unlike the table in
    // the case before. Writing to it through this object is refused above.
    QTest::newRow("the tool library reads")
        << "$.dbtable.read_param(\"tool_database\", 0, \"tool_db_no\")"
        << "1";
}

void TestScriptApi::scriptsReachNoOtherControllersRows()
{
    QFETCH(QString, expression);
    QFETCH(QString, expected);

    Sql sql;
    sql.exec(QStringLiteral("DELETE FROM tc_params"));
    // Controller 7 has the lower id, so a lookup of row 0 that ignored the controller would hit 71
    // and not 52.
    sql.exec(QStringLiteral("INSERT INTO tc_params (id, controller_id, tc_type) "
                            "VALUES (1, 7, 71), (2, 5, 52)"));
    sql.exec(QStringLiteral("DELETE FROM tool_database"));
    sql.exec(QStringLiteral("INSERT INTO tool_database (tool_db_no, radius) VALUES (1, 3)"));
    sql.exec(QStringLiteral("DELETE FROM security"));
    sql.exec(QStringLiteral("INSERT INTO security (mprop_change_password) VALUES ('secret')"));
    sql.exec(QStringLiteral("DELETE FROM probe_params"));
    sql.exec(QStringLiteral("INSERT INTO probe_params (safe_z) VALUES (1)"));
    const QStringList queries {
        QStringLiteral("SELECT quote(id) || quote(board_serial) FROM controllers ORDER BY id"),
        QStringLiteral("SELECT quote(id) || quote(radius) FROM tool_database ORDER BY id"),
        QStringLiteral("SELECT quote(id) || quote(mprop_change_password) FROM security"),
        QStringLiteral("SELECT quote(id) || quote(safe_z) FROM probe_params"),
    };
    // Reads the tables with plain SQL, past the script objects, so a write that reported 0 but
    // still changed a row of these tables shows up in the comparison. This also covers the read
    // cases, which must change nothing.
    const auto snapshot = [&] {
        QStringList rows = tableRows(sql, QStringLiteral("tc_params"));
        for (const QString &query : queries)
            rows << sql.column(query);
        return rows;
    };
    const QStringList before = snapshot();

    QCOMPARE(evaluate(expression).toString(), expected);
    QCOMPARE(snapshot(), before);
}

void TestScriptApi::setParamConvertsToTheColumnType_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("stored"); // SQL quote() of the controller's first row

    // Where the result is 0, the stored text is the seeded value, here 52: a refused write must
    // leave the row as it was. 12.5 is refused and not rounded to 12 or 13.
    QTest::newRow("fraction into INTEGER") << "tc_params"
                                           << "tc_type"
                                           << "12.5" << 0 << "52";
    QTest::newRow("integer text into INTEGER") << "tc_params"
                                               << "tc_type"
                                               << "\"12\"" << 1 << "12";
    // A comma is accepted as the decimal sign, so the text "1,5" ends up as the number 1.5, which
    // quote() prints without quotes.
    QTest::newRow("decimal comma into REAL") << "tc_params"
                                             << "carousel_x_mpos"
                                             << "\"1,5\"" << 1 << "1.5";
    // The column's type decides, not the script's: the number 7 is stored as text, and the quotes
    // in '7' show it.
    QTest::newRow("number into VARCHAR") << "tc_params"
                                         << "rotary_axis"
                                         << "7" << 1 << "'7'";
    // The row is seeded with 9 in this column, so NULL can only be there if the write took place.
    QTest::newRow("undefined writes NULL") << "tc_params"
                                           << "carousel_y_mpos"
                                           << "undefined" << 1 << "NULL";
    QTest::newRow("word into INTEGER") << "tc_params"
                                       << "tc_type"
                                       << "\"x\"" << 0 << "52";
    QTest::newRow("BLOB column") << "script_test"
                                 << "data"
                                 << "5" << 0 << "X'00'";
    // The name and type are fine here, and it is the database itself that refuses. The script must
    // get 0 back and go on, because a failed macro would give the failure text.
    QTest::newRow("write a trigger refuses") << "script_test"
                                             << "amount"
                                             << "-1" << 0 << "3";
    QTest::newRow("index beyond the rows") << "tc_params"
                                           << "tc_type"
                                           << "1" << 0 << "52";
}

void TestScriptApi::setParamConvertsToTheColumnType()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(int, result);
    QFETCH(QString, stored);

    Sql sql;
    sql.exec(QStringLiteral("DELETE FROM tc_params"));
    // Controller 5's single row lies between two rows of controller 7, so a write that lands one
    // row too early or too late changes a row that is compared afterwards.
    sql.exec(QStringLiteral("INSERT INTO tc_params (id, controller_id, tc_type, carousel_y_mpos) "
                            "VALUES (1, 7, 71, 9), (2, 5, 52, 9), (3, 7, 73, 9)"));
    // Dropping a table also drops its triggers in SQLite, so the table and refuse_negative can
    // both be created afresh for each data row.
    sql.exec(QStringLiteral("DROP TABLE IF EXISTS script_test"));
    sql.exec(QStringLiteral("CREATE TABLE script_test (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                            "controller_id INTEGER, data BLOB, amount INTEGER)"));
    sql.exec(QStringLiteral("INSERT INTO script_test (controller_id, data, amount) "
                            "VALUES (5, X'00', 3)"));
    sql.exec(QStringLiteral("CREATE TRIGGER refuse_negative BEFORE UPDATE OF amount ON "
                            "script_test WHEN NEW.amount < 0 BEGIN SELECT RAISE(ABORT, "
                            "'negative'); END"));
    const QStringList others = sql.column(
        QStringLiteral("SELECT quote(tc_type) || quote(carousel_y_mpos) FROM tc_params "
                       "WHERE controller_id = 7 ORDER BY id"));
    // The tag of the data row selects the index, so renaming "index beyond the rows" would turn
    // that case into a write to row 0. Index 1 is out of range because controller 5 has one row,
    // although the table has three.
    const int index = QString::fromLatin1(QTest::currentDataTag()).startsWith("index") ? 1 : 0;

    QCOMPARE(evaluate(QStringLiteral("$.dbtable.set_param(\"%1\", %2, \"%3\", %4)")
                          .arg(table)
                          .arg(index)
                          .arg(column, value))
                 .toString(),
        QString::number(result));
    // Read with plain SQL through quote(), so that the check sees the stored type as well as the
    // value.
    QCOMPARE(sql.value(QStringLiteral("SELECT quote(%1) FROM %2 WHERE controller_id = 5 "
                                      "ORDER BY id LIMIT 1")
                           .arg(column, table))
                 .toString(),
        stored);
    QCOMPARE(
        sql.column(QStringLiteral("SELECT quote(tc_type) || quote(carousel_y_mpos) FROM tc_params "
                                  "WHERE controller_id = 7 ORDER BY id")),
        others);
}

void TestScriptApi::filesReadAndWriteUtf8Text()
{
    const QString path = m_files.filePath(QStringLiteral("notes.txt"));
    const QString missing = m_files.filePath(QStringLiteral("missing.txt"));
    // Without a mode a file is opened for reading, so a missing file gives null, the same as with
    // "r".
    QCOMPARE(evaluate(QStringLiteral("$.file.open(\"%1\")").arg(missing)).toString(), "null");
    QCOMPARE(
        evaluate(QStringLiteral("$.file.open(\"%1\", \"r\")").arg(missing)).toString(), "null");
    // Modes are case-sensitive. An unknown one gives null and must not leave a file behind, which
    // the next check confirms.
    QCOMPARE(evaluate(QStringLiteral("$.file.open(\"%1\", \"W\")").arg(path)).toString(), "null");
    QVERIFY(!QFile::exists(path));

    // Non-ASCII letters show that the text is written as UTF-8, and two calls show that a write
    // continues after the one before. The returned 1 proves that the script reached its end.
    QCOMPARE(evaluate(QStringLiteral("(function () { var f = $.file.open(\"%1\", \"w\"); "
                                     "f.write(\"Größe \"); f.write(\"1\"); f.close(); "
                                     "return 1; })()")
                          .arg(path))
                 .toInt(),
        1);
    QCOMPARE(fileText(path), QStringLiteral("Größe 1"));
    // The doubled backslash leaves \n for the script, which turns it into the line break found in
    // the file.
    QCOMPARE(evaluate(QStringLiteral("(function () { var f = $.file.open(\"%1\", \"a\"); "
                                     "f.write(\"\\n2\"); f.close(); return 1; })()")
                          .arg(path))
                 .toInt(),
        1);
    QCOMPARE(fileText(path), QStringLiteral("Größe 1\n2"));
    QCOMPARE(evaluate(QStringLiteral("$.file.open(\"%1\").read()").arg(path)).toString(),
        QStringLiteral("Größe 1\n2"));
    // "w" empties what was there.
    QCOMPARE(evaluate(QStringLiteral("(function () { var f = $.file.open(\"%1\", \"w\"); "
                                     "f.close(); f.write(\"late\"); return f.read(); })()")
                          .arg(path))
                 .toString(),
        QString());
    // An empty text here means that the file exists and has no content, as a missing one would
    // read "-". So the write after close() had no effect on the disk either.
    QCOMPARE(fileText(path), QString());
}

void TestScriptApi::fileWrittenWithoutCloseKeepsItsText()
{
    // The script ends without closing its file. The check polls, because the text may reach the
    // disk only some time after the run has been reported as done.
    const QString path = m_files.filePath(QStringLiteral("unclosed.txt"));
    const RunResult result = run(
        QStringLiteral("{\nvar f = $.file.open(\"%1\", \"w\");\nf.write(\"kept\");\n}").arg(path));
    QVERIFY(result.ok);
    QTRY_COMPARE(fileText(path), QStringLiteral("kept"));
}

void TestScriptApi::toolTable_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QStringList>("rows"); // id, number, length, radius after the call

    // Two rows share the number 3, so the cases can show which one a lookup by number picks. Cases
    // that are refused or only read expect these rows back untouched.
    const QStringList unchanged { "1|3|10.0|1.0", "2|3|20.0|2.0", "3|4|30.0|3.0" };
    QTest::newRow("create with number 0")
        << "$.tool_database.create_tool(0, 1, 1, 0, \"\")" << QVariant("null") << unchanged;
    QTest::newRow("create with radius -0.1")
        << "$.tool_database.create_tool(5, -0.1, 1, 0, \"\")" << QVariant("null") << unchanged;
    QTest::newRow("create with a length not a number")
        << "$.tool_database.create_tool(5, 1, NaN, 0, \"\")" << QVariant("null") << unchanged;
    // The limits are checked from both sides: a radius of 0 is allowed while -0.1 is not, and a
    // measured length may be negative.
    QTest::newRow("create with radius 0")
        << "$.tool_database.create_tool(5, 0, 1, -2, \"c\").measured_length" << QVariant(-2)
        << unchanged;
    QTest::newRow("add of an existing number")
        << "$.tool_database.add_tool($.tool_database.create_tool(4, 1, 1, 0, \"\"))" << QVariant(0)
        << unchanged;
    // The arguments are number, radius, length, while the row lists number, length, radius. So (6,
    // 0.5, 60) is stored as 6|60.0|0.5, with 4 as the next free id.
    QTest::newRow("add of a new number")
        << "$.tool_database.add_tool($.tool_database.create_tool(6, 0.5, 60, 0, \"\"))"
        << QVariant(1) << (unchanged + QStringList { "4|6|60.0|0.5" });
    QTest::newRow("get of a number in two rows reads the lower id")
        << "$.tool_database.get_tool(3).length" << QVariant(10) << unchanged;
    QTest::newRow("get of an unknown number")
        << "$.tool_database.get_tool(9)" << QVariant("null") << unchanged;
    QTest::newRow("delete removes only the first row")
        << "$.tool_database.delete_tool(3)" << QVariant(1)
        << QStringList { "2|3|20.0|2.0", "3|4|30.0|3.0" };
    QTest::newRow("update of the first row")
        << "(function () { var t = $.tool_database.get_tool(3); t.length = 11; "
           "return $.tool_database.update_tool(t); })()"
        << QVariant(1) << QStringList { "1|3|11.0|1.0", "2|3|20.0|2.0", "3|4|30.0|3.0" };
    // A tool object can be changed by the script after it was created or read, so the checks of
    // create_tool are not enough. update_tool and add_tool have to test the values again and
    // return 0.
    QTest::newRow("update with a radius the script made negative")
        << "(function () { var t = $.tool_database.get_tool(3); t.radius = -1; "
           "return $.tool_database.update_tool(t); })()"
        << QVariant(0) << unchanged;
    QTest::newRow("add with a number the script made 0")
        << "(function () { var t = $.tool_database.create_tool(7, 1, 1, 0, \"\"); "
           "t.tool_no = 0; return $.tool_database.add_tool(t); })()"
        << QVariant(0) << unchanged;
}

void TestScriptApi::toolTable()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, rows);

    Sql sql;
    sql.exec(QStringLiteral("DELETE FROM tool_database"));
    // Resets the AUTOINCREMENT counter. A plain DELETE keeps it, and the ids 1 to 4 in the
    // expected rows would then hold only for the first data row.
    sql.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'tool_database'"));
    sql.exec(QStringLiteral("INSERT INTO tool_database (tool_db_no, length, radius, "
                            "measured_length, comment) VALUES (3, 10, 1, 0, ''), "
                            "(3, 20, 2, 0, ''), (4, 30, 3, 0, '')"));
    QCOMPARE(evaluate(expression).toString(), expected.toString());
    // One fixed decimal makes the text independent of how the column stores the number, so 10 and
    // 10.0 both read 10.0.
    QCOMPARE(sql.column(QStringLiteral("SELECT id || '|' || tool_db_no || '|' || "
                                       "printf('%.1f', length) || '|' || printf('%.1f', radius) "
                                       "FROM tool_database ORDER BY id")),
        rows);
}

void TestScriptApi::userReadsTheLinuxCode()
{
    QCOMPARE(evaluate(QStringLiteral("$.user.os")).toInt(), 1);
    QCOMPARE(evaluate(QStringLiteral("$.user.home_directory")).toString(), QDir::homePath());
}

// Three checks in one string. JavaScript's + turns the 0 of output o3 into text once its left side
// is a string, so the parts "function", 0 and "object" join to "function0object".
void TestScriptApi::extensionBoardReadsItsStatesAndOffersToggles()
{
    // The toggle bytes themselves are the real-time commands' own tests.
    QCOMPARE(evaluate(QStringLiteral("typeof $.ext.rt.output.out16_toggle + $.ext.outputs.o3 + "
                                     "(typeof $.ext.inputs)"))
                 .toString(),
        "function0object");
}

void TestScriptApi::enableMapsTheCallingProgramsAxes()
{
    setUpNodes();
    QCOMPARE(evaluate(QStringLiteral("$.executors.length")).toInt(), 2);
    QCOMPARE(evaluate(QStringLiteral("$.executors[1].name")).toString(), "Head 902");
    // M6 switches to the second head and M7 back to the first, so the one program shows X
    // unmapped, then as A, then as X again.
    bind(QStringLiteral("M6"), QStringLiteral("{\n$.executors[1].enable();\n}"));
    bind(QStringLiteral("M7"), QStringLiteral("{\n$.executors[0].enable();\n}"));
    loadMainProgram(QStringLiteral("G0 X1 Y1\nM6\nG0 X5 Y1\nM7\nG0 X6 Y1\nM30"));
    peer().clearReceived();
    QVERIFY(runJob());
    const Lines wire = m_board->linesUntilMarker();
    QCOMPARE(wire.first(), "G0 X1 Y1");
    // Presence is checked before the order, because indexOf gives -1 for a missing line and -1
    // would pass the comparison below.
    QVERIFY2(wire.contains("G0 A5 Y1"), wire.join(' ').constData());
    QVERIFY(!wire.contains("G0 X5 Y1"));
    // The second head's map goes with the first head's enable.
    QVERIFY2(wire.contains("G0 X6 Y1"), wire.join(' ').constData());
    QVERIFY(wire.indexOf("G0 A5 Y1") < wire.indexOf("G0 X6 Y1"));

    // The same call from a macro without a program around it: current_executor is the index 1,
    // while the manager knows that head by its id 902.
    QCOMPARE(evaluate(QStringLiteral("(function () { $.executors[1].enable(); "
                                     "return $.current_executor; })()"))
                 .toInt(),
        1);
    QCOMPARE(ExecutiveNodeManager::instance()->activeNode()->id(), 902);
}

// The shift between the heads starts from where the moves sent before the
// macro end, which the board reports only once it has answered them.
void TestScriptApi::enableInARunWaitsForTheBufferedMoves()
{
    setUpNodes();
    ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
    // Offsets on the second head only, so switching to it from 901 has to shift the coordinates by
    // X 10 and Z 5.
    nodes->nodeById(902)->zeroOffset().setX(10);
    nodes->nodeById(902)->zeroOffset().setZ(5);
    nodes->activateNodeById(901);
    bind(QStringLiteral("M6"), QStringLiteral("{\n$.executors[1].enable();\n}"));
    // Where the first move ends. The board keeps reporting this place while the second move is
    // unanswered, so a shift computed too soon would start from X1.
    m_board->position = "1.000,1.000,0.000";
    loadMainProgram(QStringLiteral("G0 X1 Y1\nG0 X20 Y1\nM6\nG0 X5 Y1\nM30"));
    m_heldLine = "G0 X20 Y1";
    peer().clearReceived();
    // The macro waits inside the run, so the board answers from its own
    // handler: a few polls after the line came, with the move's end.
    bool shiftedEarly = false;
    int pollsWhileHeld = 0;
    QObject context;
    connect(&peer(), &support::FakeController::realtimeReceived, &context, [&](char byte) {
        // The order of the conditions matters: a poll is counted only if it is a status request
        // and the move is being held. The first four pass without action, which gives the macro
        // time to send its shift early if it does not wait.
        if (byte != '?' || m_held.isEmpty() || ++pollsWhileHeld < 5)
            return;
        for (const QByteArray &text : peer().lineTexts())
            shiftedEarly = shiftedEarly || text.startsWith("G92");
        // Position first, answer second: once the ok is out, the next status report has to show
        // the end of the move already.
        m_heldLine.clear();
        m_board->position = "20.000,1.000,0.000";
        for (const Line &line : std::exchange(m_held, {}))
            peer().reply(line, "ok");
    });
    QVERIFY(runJob());
    QVERIFY(pollsWhileHeld >= 5);
    QVERIFY(!shiftedEarly);
    const Lines wire = m_board->linesUntilMarker();
    // The move ends at X20 Y1 Z0, and the offsets 10 and 5 make X30 Y1 Z5. Taken from the position
    // reported earlier, X would have been 1 + 10 = 11.
    const int shift = wire.indexOf("G92X30.000Y1.000Z5.000");
    QVERIFY2(shift >= 0, wire.join(' ').constData());
    QVERIFY2(shift < wire.indexOf("G0 A5 Y1"), wire.join(' ').constData());
    // The board belongs to all cases, so the later ones get it back at the origin.
    m_board->position = "0.000,0.000,0.000";
}

// Enabling a head together with its profile sends the profile's machine settings and, as the last
// line, its XY feed of 1500. The feed comes from the override switched on in setUpNodes().
void TestScriptApi::profileEnableSendsTheProfilesFeed()
{
    setUpNodes();
    peer().clearReceived();
    QVERIFY(run(QStringLiteral("{\n$.executors[0].profile_enable();\n}")).ok);
    const Lines wire = m_board->linesUntilMarker();
    QVERIFY2(wire.contains("$110=4321.000000"), wire.join(' ').constData());
    QCOMPARE(wire.last(), "F1500");
    QVERIFY(wire.indexOf("$110=4321.000000") < wire.indexOf("F1500"));
}

// The counterpart of the case before: the same call, but from a task that overrides the work
// profile, so the feed must stay off the wire.
void TestScriptApi::profileEnableInATaskOverridingTheProfileSendsNoFeed()
{
    setUpNodes();
    bind(QStringLiteral("M6"), QStringLiteral("{\n$.executors[0].profile_enable();\n}"));
    ProgramTaskList *list = window()->taskListHolder()->create(QString());
    list->addTasks({ programFile(QStringLiteral("override.nc"), "G0 X1\nM6\nG1 X2\nM30\n") }, true);
    list->task(0)->setOverrideWorkProfile(true);
    // A task runs only with a head selected, and here without the pause.
    list->task(0)->setSelectedExecutors(QList<int> { 901 });
    list->task(0)->setPauseBeforeTaskStart(false);
    peer().clearReceived();
    QVERIFY(runJob(list->executable()));
    const Lines wire = m_board->linesUntilMarker();
    // Shows that the program went on after M6. Without this the missing F1500 could also come from
    // a job that stopped early.
    QVERIFY2(wire.contains("G1 X2"), wire.join(' ').constData());
    QVERIFY2(!wire.contains("F1500"), wire.join(' ').constData());
}

// Covers adding from a macro while no job runs. A directory is refused, two files are appended,
// and the second argument true replaces the list, which takes the count from 2 to 1.
void TestScriptApi::addTaskOnlyForAFileOfAnIdleList()
{
    ProgramTaskList *list = window()->taskListHolder()->create(QString());
    const QString first = programFile(QStringLiteral("first.nc"), "G0 X1\nM30\n");
    const QString second = programFile(QStringLiteral("second.nc"), "G0 X2\nM30\n");
    // Compared as text, because toInt() would also turn evaluate's failure text into 0 and hide an
    // error.
    QCOMPARE(evaluate(QStringLiteral("$.tasklist.add_task(\"%1\")").arg(m_files.path())).toString(),
        "0");
    QCOMPARE(evaluate(QStringLiteral("$.tasklist.add_task(\"%1\")").arg(first)).toInt(), 1);
    QCOMPARE(evaluate(QStringLiteral("$.tasklist.add_task(\"%1\")").arg(second)).toInt(), 1);
    QCOMPARE(window()->taskListHolder()->taskList()->count(), 2);
    QCOMPARE(evaluate(QStringLiteral("$.tasklist.add_task(\"%1\", true)").arg(second)).toInt(), 1);
    QTRY_COMPARE(window()->taskListHolder()->taskList()->count(), 1);
    Q_UNUSED(list)
    QCOMPARE(evaluate(QStringLiteral("$.tasklist.is_running()")).toString(), "0");
}

// A macro inside a running task asks for the state, tries to add a file and then stops the list.
// The two answers are kept in script variables, since the macro's job is over by the time they are
// checked.
void TestScriptApi::stopFromAJobsMacroStopsTheJobUnremembered()
{
    bind(QStringLiteral("M8"),
        QStringLiteral("{\n$.savevar(\"running\", $.tasklist.is_running());\n"
                       "$.savevar(\"added\", $.tasklist.add_task(\"%1\"));\n"
                       "$.tasklist.stop();\n}")
            .arg(programFile(QStringLiteral("more.nc"), "G0 X9\nM30\n")));
    ProgramTaskList *list = window()->taskListHolder()->create(QString());
    list->addTasks({ programFile(QStringLiteral("stopped.nc"), "G0 X1\nM8\nG0 X2\nM30\n") }, true);
    // A task runs only with a head selected, and here without the pause.
    const QList<executivenode::ExecutiveNode *> heads = ExecutiveNodeManager::instance()->nodes();
    QVERIFY(!heads.isEmpty());
    list->task(0)->setSelectedExecutors(QList<int> { heads.first()->id() });
    list->task(0)->setPauseBeforeTaskStart(false);
    // Created before the start to catch the one emission the stop causes. Its argument false is
    // what makes the stop unremembered.
    QSignalSpy remembered(executor(), &MainExecutor::setRestoreOnAbort);
    peer().clearReceived();
    QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
    executor()->start(list->executable());
    QVERIFY(done.wait(support::waitBoundMs));
    // A job stopped by its own macro counts as not successful, though it does end and sends
    // executionDone.
    QVERIFY(!done.first().first().value<Executable *>()->isSuccessful());
    QCOMPARE(remembered.count(), 1);
    QCOMPARE(remembered.first().first().toBool(), false);
    QCOMPARE(vars()->var(QStringLiteral("running")).toInt(), 1);
    QCOMPARE(vars()->var(QStringLiteral("added")).toInt(), 0);
    // add_task was refused during the run, so the list still has its one task and more.nc is not
    // in it.
    QCOMPARE(list->count(), 1);
    const Lines wire = m_board->linesUntilMarker();
    QVERIFY2(!wire.contains("G0 X2"), wire.join(' ').constData());
}

void TestScriptApi::defaultToolChangeMacrosRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("current"); // the tool in the spindle before
    QTest::addColumn<int>("next"); // $.tn, or the tool the panel chose
    QTest::addColumn<QByteArray>("sent"); // a line the change must send

    QTest::newRow("manual_tool_change") << "manual_tool_change" << 1 << 2 << QByteArray("M5");
    QTest::newRow("manual_tool_probe") << "manual_tool_probe" << 2 << 2 << QByteArray("G90");
    QTest::newRow("manual_remember_workz")
        << "manual_remember_workz" << 2 << 2 << QByteArray("G91 G0 Z2");
    // The P3 in this and the next two rows comes from tool_ctrl_output_id, which the test seeds
    // with 3.
    QTest::newRow("atc_tool_change") << "atc_tool_change" << 1 << 2 << QByteArray("M65 P3");
    QTest::newRow("atc_tool_drop") << "atc_tool_drop" << 1 << 0 << QByteArray("M64 P3");
    QTest::newRow("atc_tool_catch") << "atc_tool_catch" << 0 << 2 << QByteArray("M65 P3");
    QTest::newRow("atc_tool_probe") << "atc_tool_probe" << 1 << 0 << QByteArray("G49");
    QTest::newRow("set_tool_manual") << "set_tool_manual" << 0 << 2 << QByteArray("G43.1 Z-10.000");
}

void TestScriptApi::defaultToolChangeMacrosRun()
{
    QFETCH(QString, name);
    QFETCH(int, current);
    QFETCH(int, next);
    QFETCH(QByteArray, sent);

    Sql sql;
    sql.exec(QStringLiteral("DELETE FROM tc_params"));
    sql.exec(QStringLiteral("DELETE FROM tool_holders"));
    sql.exec(QStringLiteral("DELETE FROM tool_database"));
    // basket_size is 2 to match the two holders inserted below. With another number the change
    // stops with a message, as the last case shows.
    sql.exec(QStringLiteral(
        "INSERT INTO tc_params (controller_id, basket_size, tc_type, basket_type, "
        "move_with_tool_offset_y, move_without_tool_offset_z, tool_ctrl_output_id, "
        "tool_release_if_rly_on, need_check_tool_sensors, tool_catch_input_id, "
        "tool_release_input_id, probe_x_mpos, probe_y_mpos, probe_z_mpos, probe_fast_rate, "
        "probe_slow_rate, safe_z_pos, fast_rate_xy, slow_rate_xy, fast_rate_z, slow_rate_z, "
        "spindle_stop_timeout, manualtc_x_mpos, manualtc_y_mpos, manualtc_z_mpos, "
        "manualtc_tlo_from_tool_db) VALUES (5, 2, 1, 0, -100, 50, 3, 1, 0, -1, -1, 200, 10, -5, "
        "200, 10, -1, 5000, 1000, 2000, 500, 0, 100, 100, -1, 1)"));
    // The other controller's row must not be read.
    sql.exec(QStringLiteral("INSERT INTO tc_params (controller_id, basket_size, tc_type) "
                            "VALUES (7, 9, 2)"));
    // exec returns the id of the new row. The holders refer to a tool by that id and not by its
    // number, and the ids need not start at 1 here because the counter is not reset.
    const int tool1 = sql.exec(QStringLiteral("INSERT INTO tool_database (tool_db_no, length, "
                                              "radius, measured_length, comment) VALUES "
                                              "(1, 50, 3, -30, 'one')"));
    const int tool2 = sql.exec(QStringLiteral("INSERT INTO tool_database (tool_db_no, length, "
                                              "radius, measured_length, comment) VALUES "
                                              "(2, 40, 2, -40, 'two')"));
    sql.exec(QStringLiteral("INSERT INTO tool_holders (controller_id, holder_no, position_x, "
                            "position_y, position_z, tool_db_id) VALUES (5, 1, 10, 300, -60, %1), "
                            "(5, 2, 60, 300, -60, %2)")
                 .arg(tool1)
                 .arg(tool2));
    // Script variables outlive a run, so they are set for each data row and nothing is carried
    // over from the macro before.
    vars()->setVar(QStringLiteral("tc_current_tool"), current);
    vars()->setVar(QStringLiteral("tc_tlo_reference"), -30);
    vars()->setVar(QStringLiteral("tool_wc_on_fix_probe"), 0);
    vars()->setNextToolNumber(next);

    const MacroAction *macro = macroManager()->macroByName(name);
    QVERIFY(macro);
    QString script = macro->script();
    // The placeholder is filled in on a copy, and the stored macro keeps it. run() then adds the
    // finished text as a macro of its own.
    script.replace(QLatin1String("%USER_SELECTED_TOOL"), QString::number(next));
    support::MessageLog log;
    peer().clearReceived();
    const RunResult result = run(script);
    QVERIFY(result.finished);
    QVERIFY2(result.ok, qPrintable(result.error + "\n" + log.messages().join('\n')));
    // A script can end successfully and still have logged an error, so the messages are searched
    // as well.
    for (const QString &message : log.messages())
        QVERIFY2(!message.contains(QLatin1String("Error")), qPrintable(message));
    const Lines wire = m_board->linesUntilMarker();
    QVERIFY2(wire.contains(sent),
        qPrintable(wire.join('\n') + "\n" + m_messages.join('\n') + log.messages().join('\n')));
    // A value missing from a row or variable would show up as such a word inside a G-code line,
    // even though the run itself succeeded.
    for (const QByteArray &line : wire)
        QVERIFY2(!line.contains("NAN") && !line.contains("UNDEFINED"), line.constData());
}

void TestScriptApi::magazineSizeOtherThanTheHoldersStopsTheChange()
{
    Sql sql;
    sql.exec(QStringLiteral("DELETE FROM tc_params"));
    sql.exec(QStringLiteral("DELETE FROM tool_holders"));
    sql.exec(QStringLiteral("INSERT INTO tc_params (controller_id, basket_size, tc_type) "
                            "VALUES (5, 3, 1)"));
    // Controller 5 has two holders, and the third belongs to controller 7. If holders were counted
    // without regard to the controller, 3 would match basket_size and the change would go ahead.
    sql.exec(QStringLiteral("INSERT INTO tool_holders (controller_id, holder_no) "
                            "VALUES (5, 1), (5, 2), (7, 3)"));
    vars()->setVar(QStringLiteral("tc_current_tool"), 1);
    vars()->setNextToolNumber(2);
    peer().clearReceived();
    const RunResult result = run(macroManager()->macroByName("atc_tool_change")->script());
    QVERIFY(result.finished);
    // The box was closed and its text recorded by the dialog timer, so the run could end. One
    // message with both numbers is expected, and no line may have reached the board.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(
        m_messages.first().contains(QLatin1String("3 positions")), qPrintable(m_messages.first()));
    QVERIFY2(m_messages.first().contains(QLatin1String("2 tool holders")),
        qPrintable(m_messages.first()));
    QCOMPARE(m_board->linesUntilMarker(), Lines());
}

int main(int argc, char *argv[]) { return runInApplication<TestScriptApi>(argc, argv); }

#include "tst_scriptapi.moc"
