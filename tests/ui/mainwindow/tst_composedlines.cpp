#include "app/application.h"
#include "app/managers.h"
#include "controller/config/config.h"
#include "controller/controller.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/executivenodemanager.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "support/gantrytask.h"
#include "support/recordinginterface.h"
#include "support/waitbound.h"
#include "tasks/mainexecutor.h"
#include "tasks/modechange.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/restoreprogramstate.h"
#include "tasks/tasklistholder.h"
#include "tasks/tasklistrepeater.h"
#include "tasks/taskprogram.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/panels/panelboard.h"
#include "ui/panels/statepanel.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using Lines = QList<QByteArray>;

// The executor's signals carry the executable.
Q_DECLARE_METATYPE(Executable *)

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
MainExecutor *executor() { return dynamic_cast<MainExecutor *>(window()->mainExecutor()); }
MainSettings *settings() { return Managers::mainSettings(); }

// The safe position of this suite: a machine move that states no units, as
// an operator may set it.
const QString safePosition = QStringLiteral("G53G0Z-2");

// Units and distance mode as a line on the wire leaves them; a word inside a
// comment is none.
struct Modes
{
    bool metric = true;
    bool absolute = true;

    void take(const QByteArray &line)
    {
        static const QRegularExpression word(QStringLiteral("G(20|21|90|91)(?![\\d.])"));
        const QString text = QString::fromLatin1(line).remove(QRegularExpression("\\(.*\\)"));
        for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();) {
            const QString number = it.next().captured(1);
            if (number.startsWith(QLatin1Char('2')))
                metric = number == QLatin1String("21");
            else
                absolute = number == QLatin1String("90");
        }
    }
    QByteArray text() const
    {
        return QByteArray(metric ? "G21" : "G20") + (absolute ? " G90" : " G91");
    }
};

// A line with a length in it: an axis word, or a tool table's radius.
bool hasLength(const QByteArray &line)
{
    static const QRegularExpression length(QStringLiteral("^(?!\\$).*[XYZABCR][-+]?[\\d.]"));
    return length.match(QString::fromLatin1(line)).hasMatch();
}

// A move whose target reads in the distance mode.
bool movesToPositions(const QByteArray &line)
{
    static const QRegularExpression move(QStringLiteral("G0*[0-3](?![\\d.])|G38"));
    return hasLength(line) && !line.contains("G53") && !line.contains("G10")
        && !line.contains("G92") && move.match(QString::fromLatin1(line)).hasMatch();
}

// One way the station composes lines from millimetre values.
struct Path
{
    const char *name;
    // A part of the line of millimetre values the path sends.
    QByteArray marker;
    // Where the controller's own units and distance mode must be back: at
    // the line that starts so, or after the last line when empty; nowhere
    // for the start-line set-up, which ends in the program's own.
    std::optional<QByteArray> back;
    // The first line that is no longer the station's own: the program's.
    QByteArray end;
};

} // namespace

// Every line the station composes from millimetre values, in the running
// application against the fake controller whose "$G" names inches, relative
// distances or neither: on the wire each length is read in G21, each position
// in G90, and the controller's own units and distance mode are back where the
// station's lines end.
class TestComposedLines : public QObject
{
    Q_OBJECT

    enum PathId {
        Restore,
        NodeOffset,
        WorkPosition,
        ToolTable,
        RepeatCell,
        LaserHeight,
        ToolChangePosition,
        StartLineSafePosition
    };

    static const QList<Path> &paths()
    {
        static const QList<Path> all {
            // The restore as a whole: tool, homing, offsets, the set-up.
            { "restore", "G10 L2 P1 X1.5Y-2Z3", QByteArray("$G"), "G21 G90 G0 F" },
            { "node offset", "G92X", QByteArray(), QByteArray() },
            { "work position", "G10 L20 P1 X12", QByteArray(), QByteArray() },
            { "tool table", "G10L1P1Z12.5R3", QByteArray(), QByteArray() },
            { "repeat cell", "G10 L2 P0 X10 Y20", QByteArray("$#"), "G0 X1" },
            { "laser height", "G0Z12.5", QByteArray(), QByteArray() },
            { "tool change position", "G0G53X10Y20", QByteArray("$G"), "G0 X1" },
            { "start-line safe position", safePosition.toLatin1(), std::nullopt, "G21 G90 G1 F" },
        };
        return all;
    }

    std::unique_ptr<NodeTestBoard> m_board;
    QTemporaryDir m_files;
    support::RecordingInterface m_interface;
    AUserInterface *m_widgets = nullptr;
    int m_fileCount = 0;

    // A fresh list whose only task is the text, loaded with its tool path,
    // with node 1 and no pause before it.
    ProgramTaskList *listOf(const QByteArray &text)
    {
        const QString path = m_files.filePath(QStringLiteral("task%1.nc").arg(++m_fileCount));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return nullptr;
        file.close();
        TaskListHolder *holder = window()->taskListHolder();
        return support::loadedGantryTask(holder, path) ? holder->taskList() : nullptr;
    }

    // Runs it to its end, answering every dialog of the run with Ok.
    bool runToEnd(Executable *executable)
    {
        QSignalSpy done(executor()->events(), &MainExecutorEvents::executionDone);
        executor()->start(executable);
        int answered = 0;
        return QTest::qWaitFor(
            [&] {
                for (; answered < m_interface.dialogs.size(); ++answered) {
                    if (support::RecordedDialog *dialog = m_interface.dialogs.at(answered))
                        dialog->answer(ADialog::Ok);
                }
                return !done.isEmpty();
            },
            support::waitBoundMs);
    }

    // The board's "$G" names the modes; the station reads it.
    bool report(const QByteArray &modes)
    {
        m_board->script.answers.insert(
            "$G", { "[GC:G0 G54 G17 " + modes + " G94 M5 M9 T0 F0 S0]", "ok" });
        const controller::command::TCommand read = Managers::controller()->readParserState();
        return QTest::qWaitFor([&read] { return read->isOk(); }, support::waitBoundMs)
            && Managers::controller()->parserState->isModalKnown();
    }

    bool restore()
    {
        ProgramTaskList *list = listOf("G0 X1\nG0 X2\nM30\n");
        if (!list)
            return false;
        Executable *program = list->task(0)->program();
        ProgramState state;
        state.fileName = list->task(0)->gcodeFile();
        state.mode = QStringLiteral("milling");
        state.lastLine = 1;
        state.workOffset = { 1.5, -2, 3, 0 };
        state.toolNumber = 3;
        RestoreProgramState::markRestored(program);
        program->runToken()->setProperty("state_data", QVariant::fromValue(state));
        return runToEnd(program) && program->isSuccessful();
    }

    bool nodeOffset()
    {
        ExecutiveNodeManager *nodes = ExecutiveNodeManager::instance();
        auto *node = new executivenode::ExecutiveNode(
            QStringLiteral("Offset mill"), controller::Tool::Milling);
        node->setId(972);
        node->zeroOffset() = ZeroOffset(10, 0, 5, 0, 0, 0);
        nodes->addNode(node);
        nodes->activateNode(node);
        const bool shifted = nodes->activeNode() == node;
        nodes->activateNodeById(1);
        nodes->removeNode(972);
        return shifted;
    }

    bool workPosition()
    {
        StatePanel panel;
        panel.init(settings());
        panel.load();
        serve(&panel, &StatePanel::updateState);
        panel.applySettings();
        panel.updateState();
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel))
            return false;
        QTest::mouseDClick(
            panel.axisRows().at(size_t(controller::X)).work.value->findChild<QLineEdit *>(),
            Qt::LeftButton);
        auto *dialog = panel.findChild<QInputDialog *>();
        if (!dialog || !QTest::qWaitForWindowExposed(dialog))
            return false;
        QLineEdit *edit = dialog->findChild<QLineEdit *>();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("12"));
        QTest::mouseClick(
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        return QTest::qWaitFor(
            [&panel] { return !panel.findChild<QInputDialog *>(); }, support::waitBoundMs);
    }

    bool repeatCell()
    {
        ProgramTaskList *list = listOf("G0 X1\nM30\n");
        if (!list)
            return false;
        list->setRepeatTaskListMode(RepeatTaskListAttributes::Grid);
        list->setGridSizeX(1);
        list->setGridSizeY(1);
        list->setCellSizeX(100);
        list->setCellSizeY(100);
        list->setGridOriginXMpos(10);
        list->setGridOriginYMpos(20);
        list->setRepeatCount(1);
        list->setStrategy(RepeatTaskListAttributes::HorizontalSerpentine);
        return runToEnd(list->executable()) && list->executable()->isSuccessful();
    }

    bool laserHeight()
    {
        ProgramTask task;
        task.setMode(controller::Tool::Laser);
        task.setLaserHeightEnabled(true);
        task.setLaserHeight(12.5);
        ModeChange step(&task);
        return runToEnd(&step) && step.isSuccessful();
    }

    bool toolChangePosition()
    {
        settings()->manualToolChangePositionX.setValue(10);
        settings()->manualToolChangePositionY.setValue(20);
        settings()->manualToolChangePositionZ.setValue(-5);
        ProgramTaskList *list = listOf("G0 X1\nM30\n");
        if (!list)
            return false;
        ProgramTask *task = list->task(0);
        task->setToolChange(true);
        task->setToolChangeType(TaskAttributes::Manual);
        task->setToolNumber(3);
        return runToEnd(list->executable()) && list->executable()->isSuccessful();
    }

    bool startLineSafePosition()
    {
        ProgramTaskList *list = listOf("G17 G21 G90\nG0 X0 Y0\nG1 Z-1 F600\nG1 X10\nG1 X20\nM30\n");
        if (!list)
            return false;
        ProgramTask *task = list->task(0);
        task->taskProgram()->setStartIndex(4);
        return runToEnd(task->program()) && task->program()->isSuccessful();
    }

    bool run(int path)
    {
        switch (PathId(path)) {
        case Restore:
            return restore();
        case NodeOffset:
            return nodeOffset();
        case WorkPosition:
            return workPosition();
        case ToolTable:
            return window()->setCncTool(1, 12.5, 3, 0);
        case RepeatCell:
            return repeatCell();
        case LaserHeight:
            return laserHeight();
        case ToolChangePosition:
            return toolChangePosition();
        case StartLineSafePosition:
            return startLineSafePosition();
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        qRegisterMetaType<Executable *>();
        QTRY_VERIFY(window());
        settings()->showGcodeResult.setValue(false);
        settings()->safePositionCommand.setValue(safePosition);
        // The program control panel's repeat switches: the panel's own once
        // the main view has made it, else one it will take over.
        TaskListRepeaterInfo::of(window()->taskListHolder(), settings());
        m_board = std::make_unique<NodeTestBoard>("10");
        m_board->position = "100.000,50.000,20.000";
        QVERIFY(m_board->connect());
        QTRY_VERIFY(executor()->isMachineReady());
        QVERIFY(m_board->settleSessionStart());
        m_widgets = Application::instance()->userInterface();
        Application::instance()->setUserInterface(&m_interface);
    }

    void cleanupTestCase() { Application::instance()->setUserInterface(m_widgets); }

    void cleanup()
    {
        m_interface.dialogs.clear();
        QTRY_VERIFY_WITH_TIMEOUT(!executor()->isExecuting(), support::waitBoundMs);
        Managers::config()->setToolMode(controller::Tool::Milling);
        QVERIFY(report("G21 G90"));
        m_board->peer.clearReceived();
        QVERIFY(m_board->settleSessionStart());
    }

    void linesStateTheirUnits_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<QByteArray>("reported");
        for (int path = 0; path < paths().size(); ++path) {
            for (const char *modes : { "G20 G90", "G21 G91", "G21 G90" }) {
                QTest::addRow("%s, %s", paths().at(path).name, modes) << path << QByteArray(modes);
            }
        }
    }
    void linesStateTheirUnits()
    {
        QFETCH(int, path);
        QFETCH(QByteArray, reported);
        const Path &composed = paths().at(path);
        QVERIFY(report(reported));
        m_board->peer.clearReceived();
        QVERIFY(run(path));
        const Lines lines = m_board->linesUntilMarker();
        qInfo() << "sent" << lines;

        Modes modes;
        modes.take(reported);
        bool marked = false;
        bool back = !composed.back.has_value();
        for (const QByteArray &line : lines) {
            if (!composed.end.isEmpty() && line.startsWith(composed.end))
                break;
            if (composed.back && !composed.back->isEmpty() && line.startsWith(*composed.back)
                && !back) {
                QCOMPARE(modes.text(), reported);
                back = true;
            }
            modes.take(line);
            marked = marked || line.contains(composed.marker);
            if (hasLength(line))
                QVERIFY2(modes.metric, line.constData());
            if (movesToPositions(line))
                QVERIFY2(modes.absolute, line.constData());
        }
        QVERIFY2(marked, composed.marker.constData());
        if (!back) {
            QVERIFY(composed.back->isEmpty());
            QCOMPARE(modes.text(), reported);
        }
    }
};

int main(int argc, char *argv[]) { return runInApplication<TestComposedLines>(argc, argv); }

#include "tst_composedlines.moc"
