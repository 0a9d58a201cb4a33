/*
 * Runs macros over a link to a fake controller and checks which lines reach it, and when. Each
 * case that needs a macro list builds its own MacroManager and fills it before a program starts or
 * an include is looked up. Programs get only a macro's id and a context from the opened link.
 * Answers and results arrive through the event loop, so the cases wait on signals instead of
 * reading results straight after start().
 */
#include "controller/command/command.h"
#include "scripting/macromanager.h"
#include "settings/records/macroaction.h"
#include "support/controllerlink.h"
#include "support/waitbound.h"
#include "tasks/macroexecutor.h"
#include "tasks/macroprogram.h"

#include <QSignalSpy>
#include <QTest>

using support::ControllerLink;
using Line = support::FakeController::Line;

namespace {

// The index is passed in so that a case can insert macros in an order other than their index
// order. Callers go on using the returned pointer after the insertion.
MacroAction *addMacro(MacroManager &macros, int index, const QString &name, const QString &script)
{
    auto *macro = new MacroAction(QUuid::createUuid(), 0, index, name, QString(), script, {});
    macros.insertMacro(macro);
    return macro;
}

} // namespace

class TestMacroProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unknownMacroSendsNothing();
    void linesGoOutEachAfterTheLastIsAnswered();
    void commandsTellTheirMacroExecutor();
    void includesResolveAgainstTheMacroList_data();
    void includesResolveAgainstTheMacroList();
};

void TestMacroProgram::unknownMacroSendsNothing()
{
    MacroManager macros;
    ControllerLink link;
    QVERIFY(link.open());
    // A fresh UUID matches nothing in the empty list, and such a run is expected to end as a
    // success.
    MacroProgram program(QUuid::createUuid().toString());
    QSignalSpy succeeded(program.signals(), &ExecutableSignals::doneSuccessfully);
    program.start(link.context());
    // wait() counts only signals emitted after it is called, so a run that finished inside start()
    // would fail here.
    QVERIFY(succeeded.wait(support::waitBoundMs));
    QVERIFY(link.writtenLines().isEmpty());
}

void TestMacroProgram::linesGoOutEachAfterTheLastIsAnswered()
{
    MacroManager macros;
    // The blank line in the middle must not be sent: three lines of script give two on the link.
    const MacroAction *macro = addMacro(macros, 0, "moves", "G0 X1\n\nG0 Y2");
    ControllerLink link;
    QVERIFY(link.open());
    // Without automatic answers, the test decides when the first line is done.
    link.peer.setAutoOk(false);
    MacroProgram program(macro->id().toString());
    QSignalSpy succeeded(program.signals(), &ExecutableSignals::doneSuccessfully);
    program.start(link.context());
    QTRY_COMPARE(link.peer.lines().size(), 1);

    // Several status polls later the second line still waits for the answer.
    QSignalSpy polls(&link.peer, &support::FakeController::realtimeReceived);
    QTRY_VERIFY(polls.count() >= 3);
    QCOMPARE(link.writtenLines(), QList<QByteArray> { "G0 X1" });

    link.peer.reply(link.peer.lines().first(), "ok");
    QTRY_COMPARE(link.peer.lines().size(), 2);
    link.peer.reply(link.peer.lines().last(), "ok");
    QVERIFY(succeeded.wait(support::waitBoundMs));
    QCOMPARE(link.writtenLines(), (QList<QByteArray> { "G0 X1", "G0 Y2" }));
}

void TestMacroProgram::commandsTellTheirMacroExecutor()
{
    ControllerLink link;
    QVERIFY(link.open());
    auto executor = SharedPtrDelayedDelete::makeShared<MacroExecutor>();
    executor->feedFromText("G0 X1");
    QList<MacroExecutor *> owners; // holding the command would hold the run
    connect(executor.data(), &ProgramExecutor::cmdCreated,
        [&owners](const controller::command::TCommand &command) {
            owners << MacroExecutor::fromCommand(command.data());
        });
    QSignalSpy done(executor->signals(), &ExecutableSignals::done);
    executor->start(link.context());
    MacroExecutor *raw = executor.data();
    // Drops the test's own reference while the run is under way; done must still arrive. From here
    // raw serves only as an address to compare and is not dereferenced.
    executor.reset();
    QVERIFY(done.wait(support::waitBoundMs));
    QCOMPARE(owners, QList<MacroExecutor *> { raw });

    // A command created with another kind of context has no macro executor, and neither has a null
    // command.
    const auto other = controller::command::Command::create(
        "G0", SharedPtrDelayedDelete::makeShared<controller::command::InternalContext>());
    QCOMPARE(MacroExecutor::fromCommand(other.data()), nullptr);
    QCOMPARE(MacroExecutor::fromCommand(nullptr), nullptr);
}

void TestMacroProgram::includesResolveAgainstTheMacroList_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("content");

    QTest::newRow("the lower index of two of one name") << "lib"
                                                        << "G0 X1";
    QTest::newRow("letter case counts") << "Lib" << QString();
    QTest::newRow("hidden tool-change library") << "tc_vlib"
                                                << "G4 P1";
    QTest::newRow("no such macro") << "none" << QString();
}

void TestMacroProgram::includesResolveAgainstTheMacroList()
{
    QFETCH(QString, name);
    QFETCH(QString, content);

    MacroManager macros;
    // Index 5 goes in before index 1, so a lookup by insertion order would return "G0 X5" and fail
    // the first row.
    addMacro(macros, 5, "lib", "G0 X5");
    addMacro(macros, 1, "lib", "G0 X1");
    MacroAction *library = addMacro(macros, -1, "tc_vlib", "G4 P1");
    library->setHidden(true);
    auto executor = SharedPtrDelayedDelete::makeShared<MacroExecutor>();
    QCOMPARE(executor->includeContent(name), content);
}

QTEST_MAIN(TestMacroProgram)
#include "tst_macroprogram.moc"
