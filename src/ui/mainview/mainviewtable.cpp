/*
 * Keeps the program table in step with the active program and its run, and turns table actions
 * into edits, starts and machine moves. A program change swaps the data under m_model; an executor
 * change rebuilds the run's connections, which have m_executorTracker as context, so deleting it
 * drops them together. Run signals set line states in the model and pass rows through followLine
 * to the table, whose current row in turn drives the visualizer. The user's actions go the other
 * way: they read the selection or current row and act on the model, the executor or the
 * controller.
 */
#include "mainview.h"

#include "controller/command/command.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/executors/bindableexecutor.h"
#include "controller/executors/programexecutor.h"
#include "controller/isendqueue.h"
#include "gcode/gcodetablemodel.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programcommand.h"
#include "gcode/programs/programsorchestrator.h"
#include "gcode/programs/programwithdata.h"
#include "gcode/tableprogramdata.h"
#include "gui/nonmodaldialogs.h"
#include "machine/imainexecutor.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "tasks/macroexecutor.h"
#include "tasks/restoreprogramstate.h"
#include "tasks/startlinesetup.h"
#include "tasks/visualizerdataaccess.h"
#include "ui/panels/heightmappanel.h"
#include "ui/panels/programcontrolpanel.h"
#include "util/executable.h"
#include "util/inplacefilter.h"
#include "util/objectstracker.h"
#include "util/postable.h"
#include "util/programend.h"
#include "visualiser/widget/visualizerwidget.h"

#include <QAction>
#include <QDebug>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <memory>
#include <utility>

namespace {

using LineState = TableProgramData::LineState;

// How often the table may scroll after the executing line.
constexpr int followPeriodMs = 40;

} // namespace

// Needs m_model, m_followTimer and m_tableMenu to exist and the table to have its model set, since
// the selection model is connected here.
void MainView::initProgramTable()
{
    QTableView *table = m_ui->tblProgram;
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(followPeriodMs);
    // The timer restarts itself only while new rows keep arriving. After a period without one it
    // stays stopped, and the next followLine scrolls at once again.
    connect(m_followTimer, &QTimer::timeout, this, [this] {
        if (m_followRow >= 0) {
            applyFollow();
            m_followTimer->start();
        }
    });
    const auto entry = [this](const QString &text, void (MainView::*slot)()) {
        QAction *action = m_tableMenu->addAction(text);
        action->setShortcut(QKeySequence());
        connect(action, &QAction::triggered, this, slot);
    };
    entry(tr("Start from current line"), &MainView::startFromCurrentLine);
    entry(tr("Move to current line"), &MainView::moveToCurrentLine);
    entry(tr("Search line by number"), &MainView::jumpToLine);
    connect(table, &QWidget::customContextMenuRequested, this, &MainView::showTableMenu);

    // Any change of the current row, by mouse, key, selectLine or applyFollow, reaches the
    // visualizer through this one connection.
    connect(table->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &MainView::followCurrentIndex, Qt::UniqueConnection);
    // Redraws a line when its column 1 changes. Only the top row of the changed range is passed
    // on, and changes that begin in another column, such as state updates there, cost no redraw.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &topLeft) {
        if (topLeft.column() == 1 && m_visualizer)
            m_visualizer->setDrawnLine(topLeft.row());
    });
    // actionTriggered comes from the user's handling of the scroll bar, not from scrollTo, so
    // following a run does not switch itself off.
    connect(table->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        if (isProgramExecuting())
            m_ui->programControlWidget->setAutoScroll(false);
    });
    InplaceFilter::create(table)->setFilter(
        [this](QEvent *event) { return filterTableKey(event); }, { QEvent::KeyPress });
    // The question about the safe position is asked again once the operator
    // has left the table.
    InplaceFilter::create(table)->setFilter(
        [this](QEvent *) {
            m_safePositionAsked = false;
            return false;
        },
        { QEvent::FocusOut, QEvent::Leave });

    if (controller::Controller *cnc = controller()) {
        if (controller::config::Config *config = cnc->config.object()) {
            connect(config, &controller::config::Config::changed, this,
                [this](const controller::config::Config::SPtr &difference) {
                    using controller::config::ConfigKeys;
                    // A configuration change matters here only when it touches the tool mode; the
                    // last selected row is then drawn anew, although the selection itself has not
                    // changed.
                    if (!difference || !difference->contains(ConfigKeys::TOOL_MODE)
                        || !m_visualizer)
                        return;
                    const QModelIndexList rows = m_ui->tblProgram->selectionModel()->selectedRows();
                    if (!rows.isEmpty())
                        m_visualizer->setDrawnLine(rows.last().row());
                });
        }
        if (controller::ISendQueue *queue = cnc->sendQueue.object()) {
            connect(queue->events(), &controller::QueueEvents::commandWritten, this,
                &MainView::watchProgramEnd);
        }
    }
    if (ActiveProgramHolder *programs = activeProgramHolder()) {
        auto *events = qobject_cast<ActiveProgramEvents *>(programs->events());
        connect(events, &ActiveProgramEvents::activeProgramChanged, this,
            &MainView::onActiveProgramChanged);
        connect(events, &ActiveProgramEvents::mainExecutorChanged, this,
            &MainView::attachProgramExecutor);
    }
    // The signals above report later changes only, so a program that is already active is taken
    // over by this direct call.
    onActiveProgramChanged();
}

// Without a main executor nothing counts as executing, so editing and the menu stay available.
bool MainView::isProgramExecuting() const
{
    const IMainExecutor *executor = mainExecutor();
    return executor && executor->isExecutingProgram();
}

void MainView::watchProgramEnd(const controller::command::TCommand &command)
{
    // Display only: the end of a program brings the table back to its start,
    // whoever sent it. Other lines are not watched, which spares a
    // connection per streamed line.
    if (!command || !holdsProgramEnd(command->text()))
        return;
    // The response arrives later. The connection ends with this view, but the table is a separate
    // object, so it is guarded on its own.
    const QPointer<QTableView> table = m_ui->tblProgram;
    connect(command.data(), &controller::command::Command::receivedResponse, this, [this, table] {
        if (table)
            table->setCurrentIndex(m_model->index(0, 1));
    });
}

// Returns false for each key, so the table still handles it; this only adds side effects. During a
// run Up, Down and the page keys stop the automatic scrolling, and Ctrl with an arrow does not
// move the machine.
bool MainView::filterTableKey(QEvent *event)
{
    // The cast holds because the filter is installed for key presses only.
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool vertical = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    if (isProgramExecuting()) {
        if (vertical || key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)
            m_ui->programControlWidget->setAutoScroll(false);
    } else if (vertical && (key->modifiers() & Qt::ControlModifier)) {
        // After the table has moved its current row.
        postToThread(this, [this] { moveToCurrentLine(); });
    }
    return false;
}

// With no active program the table keeps showing what it had.
void MainView::onActiveProgramChanged()
{
    ProgramWithData *program = activeProgram();
    if (!program)
        return;
    AProgramData *data = program->data();
    TableProgramData *table = data ? data->findOrCreateChild<TableProgramData>() : nullptr;
    // A table created or unloaded after its program began loading has to be filled here; in other
    // states of the data it is left as it is.
    if (table && table->isUnloaded()
        && (data->state() == AProgramData::LOADING || data->state() == AProgramData::LOADED))
        table->load();
    m_model->setTableData(table);
    // A program with an executor keeps its row, because the run decides the position; otherwise
    // the table starts at the first line.
    if (!program->mainExecutor())
        selectLine(0);
    // A program coming back from the map's editor is corrected again.
    const ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance();
    m_ui->heightmapWidget->applyHeightMap(orchestrator && orchestrator->useHeightMap());
    // Comes after setTableData, so that line states from the run are written to this program's
    // table and not to the previous one.
    attachProgramExecutor();
}

// Called for a change of program and for a change of executor, which may both report the same one;
// the comparison below keeps its signals from being connected twice. Without an executor the
// present connections stay.
void MainView::attachProgramExecutor()
{
    ProgramWithData *program = activeProgram();
    const QSharedPointer<ProgramExecutor> executor
        = program ? program->mainExecutor().toStrongRef() : nullptr;
    if (!executor || (m_executorTracker && m_trackedExecutor == executor.data()))
        return;
    // A new executor may come while the link still runs the last one.
    delete m_executorTracker;
    m_trackedExecutor = executor.data();
    m_executorTracker = new ObjectsTracker({ this, executor.data() });
    // The handlers capture a plain pointer: a shared one stored in the executor's own connections
    // would keep it alive for as long as they exist.
    ProgramExecutor *raw = executor.data();
    // The setting is read at each start, so a change made between runs applies to the next run.
    connect(raw->signals(), &ExecutableSignals::started, m_executorTracker,
        [raw] { raw->setSequential(mainSettings()->gCodeSequentialMode.value()); });
    connectExecutionSignals(executor);
}

// Expects a fresh m_executorTracker and an active program; attachProgramExecutor ensures both, as
// it takes the executor from that program.
void MainView::connectExecutionSignals(const QSharedPointer<ProgramExecutor> &executor)
{
    ProgramWithData *program = activeProgram();
    ProgramExecutionStateEvents *events = program->executionStateEvents();
    const QPointer<ProgramWithData> guarded = program;
    connect(events, &ProgramExecutionStateEvents::runCommandIndexChanged, m_executorTracker,
        [this](int row) {
            m_model->setState(LineState::Running, row);
            followLine(row);
        });
    connect(events, &ProgramExecutionStateEvents::doneCommandIndexChanged, m_executorTracker,
        [this](int row) { m_model->setState(LineState::Completed, row); });
    ProgramExecutor *raw = executor.data();
    // The old states are cleared before the row is chosen; -1 makes selectLine go to the line the
    // run begins with, which need not be the first.
    connect(raw->signals(), &ExecutableSignals::started, m_executorTracker, [this] {
        resetLineStates();
        selectLine(-1);
    });
    trackCommands(raw, guarded);
    if (auto *bindable = qobject_cast<BindableExecutor *>(raw)) {
        connect(bindable, &BindableExecutor::cmdReplaced, m_executorTracker,
            [this, guarded](const ProgramExecutor::SPtr &nested) {
                if (!guarded)
                    return;
                // The index already points past the replaced line, hence the minus one: with 8 as
                // the next index, row 7 is marked.
                const int row = guarded->nextCommandIndex() - 1;
                const bool macro = qobject_cast<MacroExecutor *>(nested.data()) != nullptr;
                // The response first: it marks the row Processed, which
                // would hide Replaced for good.
                m_model->setResponse(macro ? QStringLiteral("M") : QStringLiteral("P"), row);
                m_model->setState(LineState::Replaced, row);
            });
    }
}

void MainView::trackCommands(ProgramExecutor *executor, const QPointer<ProgramWithData> &program)
{
    using controller::command::Command;
    using controller::command::TCommand;
    // A line's row travels on its command, so that a view built during a
    // run (a turn of the screen) follows the commands already in flight.
    // Only the executor's own commands: a nested run's lines all stand for
    // the replaced one.
    const auto rowOf = [executor](const TCommand &command) {
        // A missing command, or one from another context, gives -1, and the handlers below then
        // leave the table alone.
        return command && command->context().data() == executor
            ? ProgramCommand::fromCommand(command.data()).lineIndex()
            : -1;
    };
    // The last row the run gave a command or a replacement; rows it passed
    // without either (comments, blank lines) are skipped, not in the queue.
    const auto passed = std::make_shared<int>(program ? program->nextCommandIndex() - 1 : -1);
    // Marks the rows strictly between the last passed one and this one. With 4 passed and row 7
    // given, rows 5 and 6 become Skipped and 7 is remembered. A row not beyond the last one
    // changes nothing. The counter is shared because each connection holds its own copy of this
    // lambda.
    const auto skipUpTo = [model = m_model, passed](int row) {
        for (int skipped = *passed + 1; skipped < row; ++skipped)
            model->setState(LineState::Skipped, skipped);
        *passed = std::max(*passed, row);
    };
    // Sets the counter just before the starting line: a run from row 10 begins with 9, so rows 0
    // to 9 are not marked as skipped by it.
    connect(executor->signals(), &ExecutableSignals::started, m_executorTracker,
        [program, passed] { *passed = program ? program->nextCommandIndex() - 1 : -1; });
    connect(executor, &ProgramExecutor::cmdCreated, m_executorTracker,
        [executor, program, skipUpTo](const TCommand &command) {
            // Commands of a nested run are ignored here; the line they stand for is counted by the
            // replacement signal below.
            if (program && command && command->context().data() == executor)
                skipUpTo(program->nextCommandIndex() - 1);
        });
    if (auto *bindable = qobject_cast<BindableExecutor *>(executor)) {
        connect(bindable, &BindableExecutor::cmdReplaced, m_executorTracker, [program, skipUpTo] {
            if (program)
                skipUpTo(program->nextCommandIndex() - 1);
        });
    }
    // A run that was not aborted went through to the program's last line.
    connect(executor->signals(), &ExecutableSignals::done, m_executorTracker,
        [executor, model = m_model, skipUpTo] {
            // The bound is exclusive and the model's last row is the empty one after the program.
            // With 10 rows, lines up to row 8 are marked and row 9 is left out. After an abort the
            // remaining lines keep their states, since the run never reached them.
            if (!executor->isAborted())
                skipUpTo(model->rowCount() - 1);
        });
    connect(executor, &ProgramExecutor::commandSent, m_executorTracker,
        [model = m_model, rowOf](const TCommand &command) {
            const int row = rowOf(command);
            if (row >= 0)
                model->setState(LineState::Sent, row);
        });
    connect(executor, &ProgramExecutor::commandAnswered, m_executorTracker,
        [model = m_model, rowOf](const TCommand &answered) {
            const int row = rowOf(answered);
            if (row >= 0)
                model->setResponse(answered->responseText(), row);
        });
}

bool MainView::isRestoredRun() const
{
    ProgramWithData *program = activeProgram();
    return program && program->isRunning() && RestoreProgramState::isRestored(program);
}

void MainView::resetLineStates()
{
    if (ProgramWithData *program = activeProgram())
        m_model->resetStates(program->nextCommandIndex(), isRestoredRun());
}

// Makes a row current and selects it whole; -1 stands for the active program's next command, or
// row 0 without a program.
void MainView::selectLine(int row)
{
    if (row == -1) {
        ProgramWithData *program = activeProgram();
        row = program ? program->nextCommandIndex() : 0;
    }
    QTableView *table = m_ui->tblProgram;
    table->scrollTo(m_model->index(row, 0));
    // Not selectRow: in contiguous selection it may extend the selection
    // from an earlier anchor.
    table->selectionModel()->setCurrentIndex(
        m_model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainView::followLine(int row)
{
    // Scrolling repaints the whole table: at most once per period, the
    // first line at once and the latest one at the period's end, so a fast
    // run costs no repaint per line.
    m_followRow = row;
    // The row is stored before this test, so a call within the period only replaces the waiting
    // one. If row 10 arrives first and 11 to 15 follow within 40 ms, the table shows 10 at once
    // and 15 when the timer fires.
    if (m_followTimer->isActive())
        return;
    applyFollow();
    m_followTimer->start();
}

void MainView::applyFollow()
{
    // Taking the row out also tells the timer that nothing is waiting. It is taken even when
    // automatic scrolling is off, so no stale row is applied once it is switched on again.
    const int row = std::exchange(m_followRow, -1);
    if (row < 0 || !m_ui->programControlWidget->isAutoScroll())
        return;
    QTableView *table = m_ui->tblProgram;
    // Scrolls to the next row so that the line to come is visible too, then makes the running one
    // current.
    table->scrollTo(m_model->index(row + 1, 0));
    table->setCurrentIndex(m_model->index(row, 1));
}

void MainView::followCurrentIndex(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_visualizer)
        return;
    // The last row is the empty one after the program and has no line to draw, so it is mapped to
    // the line before it: with 10 rows, row 9 becomes 8. An invalid index, such as no previous
    // row, becomes -1.
    const int last = m_model->rowCount() - 2;
    const auto line = [last](const QModelIndex &index) {
        return index.isValid() ? qMin(index.row(), last) : -1;
    };
    m_visualizer->setDrawnRange(line(current), line(previous));
}

void MainView::showTableMenu(const QPoint &position)
{
    if (isProgramExecuting())
        return;
    QTableView *table = m_ui->tblProgram;
    const QModelIndexList selected = table->selectionModel()->selectedRows(0);
    const QList<QAction *> entries = m_tableMenu->actions();
    const int lineEntries = qMin(2, entries.size() - 3);
    for (int i = 0; i < lineEntries; ++i) {
        bool enabled = !selected.isEmpty();
        if (enabled && i == 1)
            enabled = m_model->rowCount() != selected.first().row() + 1;
        entries[i]->setEnabled(enabled);
    }
    // For a table the position of the request is relative to the viewport, not to the widget with
    // its headers.
    m_tableMenu->popup(table->viewport()->mapToGlobal(position));
}

// The new line goes in before the first selected one, takes over its row number and is then
// selected.
void MainView::insertLine()
{
    const QModelIndexList selected = m_ui->tblProgram->selectionModel()->selectedRows(0);
    if (selected.isEmpty() || isProgramExecuting())
        return;
    const int first = selected.first().row();
    m_model->insertRows(first, 1);
    selectLine(first);
}

void MainView::deleteLines()
{
    QTableView *table = m_ui->tblProgram;
    const QModelIndexList selected = table->selectionModel()->selectedRows(0);
    if (selected.isEmpty() || isProgramExecuting())
        return;
    QMessageBox box(QMessageBox::Warning, window()->windowTitle(), tr("Delete lines?"),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::NoButton);
    if (box.exec() != QMessageBox::Yes)
        return;
    // The selection may have changed while the question was open.
    const QModelIndexList rows = table->selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    const int trailing = m_model->rowCount() - 1;
    int first = rows.first().row();
    int last = rows.last().row();
    // The order of selectedRows is not guaranteed, so both ends of the range are searched for.
    for (const QModelIndex &index : rows) {
        first = qMin(first, index.row());
        last = qMax(last, index.row());
    }
    // Only the empty last row is selected, and that one is not deleted.
    if (first >= trailing)
        return;
    // The range is cut off before the empty last row. With 10 rows and 7 to 9 selected, the count
    // is min(9, 8) - 7 + 1 = 2, so rows 7 and 8 go and 9 stays.
    const int count = qMin(last, trailing - 1) - first + 1;
    qDebug() << "deleting lines" << first << count;
    m_model->removeRows(first, count);
    selectLine(first);
}

void MainView::startFromCurrentLine()
{
    ProgramWithData *program = activeProgram();
    if (!program || !program->hasLoadedLines())
        return;
    const auto *data = dynamic_cast<const ProgramData *>(program->data());
    const int row = m_ui->tblProgram->currentIndex().row();
    // The comparison with lineCount also rules out the empty row after the program, which has no
    // line to start from.
    if (row < 0 || !data || row >= data->lineCount())
        return;
    // The start index must be set before the executor starts, as the run and the table take their
    // first line from the program.
    program->setStartIndex(row);
    if (IMainExecutor *executor = mainExecutor())
        executor->start(program);
}

void MainView::moveToCurrentLine()
{
    // A rapid move sent while a macro, a jog or a held job moves the machine
    // would be interleaved with that motion.
    const auto ready
        = [this] { return controlFunctions() && controlFunctions()->isMachineReady(); };
    // A single row is just the empty one, so there is no line to move to.
    if (m_model->rowCount() < 2 || !ready())
        return;
    if (!m_safePositionAsked) {
        QMessageBox box(QMessageBox::Question, window()->windowTitle(),
            tr("Move to safe position first?"), QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::Yes);
        // Closing the question counts as No: it skips the safe position but does not cancel the
        // move to the line.
        box.setEscapeButton(QMessageBox::No);
        const bool safeFirst = box.exec() == QMessageBox::Yes;
        // Set only after the question closes, because opening it takes the focus from the table,
        // and that clears the flag.
        m_safePositionAsked = true;
        // The machine's state may have changed while the question was open, so it is checked
        // again.
        if (!ready())
            return;
        // The safe position may have to be agreed to first; the move to the
        // line follows its lines.
        if (safeFirst && controlFunctions()->canMoveToSafePosition()) {
            // The move to the line is sent from the callback, and the return below keeps it from
            // being sent a second time. The view may be gone by then, hence the guarded pointer.
            controlFunctions()->moveToSafePosition([view = QPointer<MainView>(this)] {
                if (view)
                    view->sendMoveToCurrentLine();
            });
            return;
        }
    }
    sendMoveToCurrentLine();
}

// Reads the current row when it sends, so after a safe move the row chosen by then is the target.
// Nothing is sent without a start setup.
void MainView::sendMoveToCurrentLine()
{
    ProgramWithData *program = activeProgram();
    const std::optional<StartLineSetup> setup = startLineSetup(program, nullptr);
    if (!setup)
        return;
    const QStringList commands = VisualizerDataAccess(program).firstMoveToLineCommand(
        m_ui->tblProgram->currentIndex().row(), *setup);
    controller::Controller *cnc = controller();
    // In millimetres, whatever units the program left in force.
    if (cnc)
        cnc->sendInMillimetres(commands, cnc->ownContext());
}

void MainView::jumpToLine()
{
    // The operator counts lines from 1 and the model from 0, so 12 selects row 11. The largest
    // input is the row count less one, which leaves out the empty last row.
    showIntegerInput(this, tr("Search line by number"), tr("Input line number"), 1, 0,
        m_model->rowCount() - 1, 1, [this](int value) { selectLine(value - 1); });
}
