/*
 * Runs whole G-code programs through the main executor of the live application and compares the
 * lines that reach a fake controller with what the program should produce. The cases share one
 * board, connected and settled before the first of them. A case loads its text into the active
 * program, starts the job, waits for the end signal and reads the received lines up to a marker.
 * The last case puts its own responder on the board, to control the order in which a program end
 * and a query are answered.
 */
#include "app/managers.h"
#include "controller/controller.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "nodetestboard.h"
#include "scripting/macromanager.h"
#include "scripting/scriptvars.h"
#include "services/commandbindingmanager.h"
#include "settings/database/commandbinding.h"
#include "settings/records/macroaction.h"
#include "support/gantryprogram.h"
#include "support/waitbound.h"
#include "tasks/mainexecutor.h"
#include "ui/mainwindow/frmmain.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Line = support::FakeController::Line;

Q_DECLARE_METATYPE(Executable *)

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
MainExecutor *executor() { return dynamic_cast<MainExecutor *>(window()->mainExecutor()); }

} // namespace

// G-code programs started by the main executor of the running application:
// subprogram calls and bound macros as they reach the fake controller.
class TestMainPrograms : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;

    // The main program, equipped with its tool-path model and loaded.
    void loadMainProgram(const QString &text)
    {
        ActiveProgramHolder *holder = window()->activeProgramHolder();
        // The holder still hands out a program after being given null, and that one receives the
        // text. Both child models are attached before loadText, so they are there when the text is
        // loaded.
        holder->setActiveProgram(nullptr);
        auto *data = qobject_cast<ProgramData *>(holder->activeProgram()->data());
        data->unload();
        support::registerGantryModel(data);
        data->findOrCreateChild<VisualizerProgramData>();
        data->loadText(text);
    }

    // Starts the job and waits for its end; true when it succeeded.
    bool runJob()
    {
        // The spy's wait() counts only signals that arrive while it waits, so the job has to end
        // from the event loop and not inside start().
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        m_board->peer.clearReceived();
        executor()->start();
        if (!done.wait(support::waitBoundMs))
            return false;
        return done.at(0).at(0).value<Executable *>()->isSuccessful();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<Executable *>();
        QTRY_VERIFY(window());
        QVERIFY(executor());
        m_board = std::make_unique<NodeTestBoard>();
        QVERIFY(m_board->connect());
        QTRY_VERIFY(executor()->isMachineReady());
        // The session start activates the default node; its lines are not the cases'.
        QVERIFY(m_board->settleSessionStart());
    }

    void subprogramRunsThreeTimes()
    {
        // L3 repeats the two moves of O100 three times, so 6 lines stand between G0 X0 and G0 X9.
        // M98, O100 and M99 themselves do not reach the board.
        loadMainProgram("G0 X0\nM98 P100 L3\nG0 X9\nM30\nO100\nG1 X1\nG1 X2\nM99");
        QVERIFY(runJob());
        QCOMPARE(m_board->linesUntilMarker(),
            (QList<QByteArray> {
                "G0 X0", "G1 X1", "G1 X2", "G1 X1", "G1 X2", "G1 X1", "G1 X2", "G0 X9", "M30" }));
    }

    void boundCommandSetsTheNextTool()
    {
        auto *macro = new MacroAction(QUuid::createUuid(), 0, 0, "tc", "", "G4 P0.5", {});
        macroManager()->insertMacro(macro);
        auto *binding
            = new CommandBinding(QUuid::createUuid(), 0, 0, "M6", { macro->id() }, true, true, 0);
        CommandBindingManager::instance()->addBinding(binding);
        // Starts from 0, so the 12 found at the end comes from the T word of the bound M6, whose
        // line is replaced on the wire by the macro's G4 P0.5.
        window()->scriptVars()->setNextToolNumber(0);

        loadMainProgram("G0 X0\nM6 T12\nM30");
        QVERIFY(runJob());
        QCOMPARE(m_board->linesUntilMarker(), (QList<QByteArray> { "G0 X0", "G4 P0.5", "M30" }));
        QCOMPARE(window()->scriptVars()->nextToolNumber(), 12);
        CommandBindingManager::instance()->removeBinding(binding->uuid());
    }

    // GRBL answers a program end once its motion is over; a query the station
    // sends meanwhile is answered right behind it, after "[MSG:Pgm End]" and
    // the end's "ok". The run ends, and the query gets its answer.
    void endsWithQueryInFlight_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("call")
            << "G90 G0 X0\nM98 P100\nG0 X0.3\nM30\nO100\nG91 G1 X0.1 F500\nG90\nM99";
        QTest::newRow("main under a header")
            << "O1000\nG90 G0 X0\nM98 P100\nG0 X0.3\nM30\nO100\nG91 G1 X0.1 F500\nG90\nM99";
        QTest::newRow("no call") << "G90 G0 X0\nG0 X0.3\nM30";
    }
    void endsWithQueryInFlight()
    {
        QFETCH(QString, program);
        loadMainProgram(program);
        support::FakeController &peer = m_board->peer;
        const QByteArray modes = "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F500 S0]";
        QList<Line> heldEnd;
        QStringList answers;
        int readsDone = 0;
        // Holds back the answer to M30 and asks for the parser state at that moment. When the $G
        // arrives, the end is answered first and the query after it. The lambda captures locals by
        // reference, so it must not stay installed beyond this function.
        peer.setResponder([&](const Line &line) {
            if (line.text == "M30") {
                heldEnd << line;
                // Asked as the main window asks: nobody keeps the command.
                const controller::command::TCommand read
                    = Managers::controller()->readParserState();
                QObject::connect(read.data(), &controller::command::Command::receivedResponse,
                    [&answers](const controller::command::TCommand &answered) {
                        answers << answered->responseText();
                    });
                QObject::connect(read.data(), &controller::command::Command::done,
                    [&readsDone] { ++readsDone; });
                return;
            }
            // A $G that comes before the program end goes on to the board's script. takeFirst
            // empties the list, so later ones do too.
            if (line.text == "$G" && !heldEnd.isEmpty()) {
                peer.sendLine("[MSG:Pgm End]");
                peer.reply(heldEnd.takeFirst(), "ok");
                peer.reply(line, modes);
                peer.reply(line, "ok");
                return;
            }
            if (!m_board->script.answer(peer, line))
                peer.reply(line, "ok");
        });
        const bool succeeded = runJob();
        QTRY_COMPARE_WITH_TIMEOUT(readsDone, 1, support::waitBoundMs);
        // Gives the peer back to the board's script before the captured locals go. The job's
        // result is checked only afterwards, because a failing QVERIFY returns from the function
        // at once.
        m_board->script.attach(peer);
        QVERIFY(succeeded);
        QCOMPARE(answers, QStringList { QString::fromLatin1(modes + "; ok") });
        QVERIFY(!m_board->linesUntilMarker().contains("M5"));
    }
};

int main(int argc, char *argv[]) { return runInApplication<TestMainPrograms>(argc, argv); }

#include "tst_mainprograms.moc"
