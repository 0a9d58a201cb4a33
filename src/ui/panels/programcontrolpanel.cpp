/*
 * Connects the job buttons and check boxes to the executor, the task list and the programs
 * orchestrator, and redraws them from the current state. updateControls() reads that state afresh
 * and ends in updateStartPauseChecks(), which calls updateStartEnabled(); signals of the task list
 * reach updateStartEnabled() directly. A press on Start or Pause runs through the button group to
 * onStartPauseToggled(), past checkBeforeStart() and on to the executor. Refreshes set the same
 * buttons, so they block the group's signals to stay off that path. Links to the providers are
 * made in onInitDone(), and until then the slots find no repeater info.
 */
#include "ui/panels/programcontrolpanel.h"

#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gcode/programdata.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/programsorchestrator.h"
#include "gcode/programs/programwithdata.h"
#include "machine/imainexecutor.h"
#include "services/icontrolfunctions.h"
#include "settings/mainsettings.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "tasks/tasklistrepeater.h"
#include "tasks/visualizerdataaccess.h"
#include "ui/panels/frmmovearoundborders.h"
#include "ui_programcontrolpanel.h"

#include <QButtonGroup>
#include <QMessageBox>
#include <QSignalBlocker>

namespace settings_adapter {

// Only auto-scroll is bound to a stored setting here; the repeat and check-mode boxes get their
// first state in onInitDone().
QList<ui_binders::UIBinder *> ProgramControlPanel::getBinders(
    Ui::ProgramControlPanel *form, MainSettings *settings)
{
    return { new ui_binders::Checked<QCheckBox *>(
        form->chkAutoScroll, new ui_binders::StorageFilter<bool>(&settings->autoScroll)) };
}

} // namespace settings_adapter

namespace {

enum StartPauseId { StartId = 0, PauseId = 1 };

} // namespace

// The adapter base is constructed before m_ui, so it takes a function that fetches the form when
// called instead of a pointer that does not exist yet.
ProgramControlPanel::ProgramControlPanel(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::ProgramControlPanel([this] { return m_ui.get(); })
    , m_ui(std::make_unique<Ui::ProgramControlPanel>())
    , m_startPause(new QButtonGroup(this))
{
    m_ui->setupUi(this);
    // Kept because updateStartEnabled() replaces the tool tip and must be able to put the form's
    // text back.
    m_startToolTip = m_ui->cmdFileSend->toolTip();
    m_startPause->addButton(m_ui->cmdFileSend, StartId);
    m_startPause->addButton(m_ui->cmdFilePause, PauseId);
    // With exclusivity on, checking one button unchecks the other, so a single press can report
    // two toggles.
    m_startPause->setExclusive(true);
    connect(
        m_startPause, &QButtonGroup::idToggled, this, &ProgramControlPanel::onStartPauseToggled);
}

ProgramControlPanel::~ProgramControlPanel() = default;

void ProgramControlPanel::onInitDone()
{
    if (TaskListHolder *holder = taskListHolder()) {
        m_repeaterInfo = TaskListRepeaterInfo::of(holder, mainSettings());
        // m_repeaterInfo is set first: if this changes the box, on_chkRepeat_stateChanged() runs
        // and writes the same value back.
        m_ui->chkRepeat->setChecked(m_repeaterInfo->repeat());
        connect(holder, &TaskListHolder::newCreated, this, &ProgramControlPanel::onTaskListCreated);
        // newCreated reports only later lists, so the one that may already exist is passed in by
        // hand; null is accepted.
        onTaskListCreated(holder->taskList());
    }
    if (ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance()) {
        // Set before the connection below, so showing the current mode does not send it back to
        // the orchestrator.
        m_ui->chkTestMode->setChecked(orchestrator->checkMode());
        connect(m_ui->chkTestMode, &QCheckBox::stateChanged, orchestrator,
            [orchestrator](int state) { orchestrator->setCheckMode(state == Qt::Checked); });
    }
}

ProgramWithData *ProgramControlPanel::activeProgram() const
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    return holder ? holder->activeProgram() : nullptr;
}

ProgramTaskList *ProgramControlPanel::taskList() const
{
    const TaskListHolder *holder = taskListHolder();
    return holder ? holder->taskList() : nullptr;
}

bool ProgramControlPanel::isProbeMode() const
{
    const ActiveProgramHolder *holder = activeProgramHolder();
    return holder && holder->isProbeProgramActive();
}

void ProgramControlPanel::onTaskListCreated(ProgramTaskList *list)
{
    if (!list)
        return;
    connect(list, &ProgramTaskList::hasEnabledTasksChanged, this,
        &ProgramControlPanel::updateStartEnabled);
    // The signal tells of later changes only; the button has to match the new list now.
    updateStartEnabled();
    connect(list, &RepeatTaskListAttributes::changed, this, &ProgramControlPanel::applyRepeatMode);
    applyRepeatMode();
}

// A list that repeats itself rules out the panel's own repeat. Unchecking the box also clears the
// stored repeat through on_chkRepeat_stateChanged(), and a return to Off enables the box again
// without checking it.
void ProgramControlPanel::applyRepeatMode()
{
    const ProgramTaskList *list = taskList();
    const bool selfRepeating = list && list->repeatTaskListMode() != RepeatTaskListAttributes::Off;
    if (selfRepeating)
        m_ui->chkRepeat->setChecked(false);
    m_ui->chkRepeat->setEnabled(!selfRepeating);
}

// The unchecked half of a toggle is ignored, otherwise one press could reach the executor twice.
void ProgramControlPanel::onStartPauseToggled(int id, bool checked)
{
    if (!checked || !checkBeforeStart(id))
        return;
    if (IMainExecutor *executor = mainExecutor())
        executor->startOrContinue();
}

bool ProgramControlPanel::checkBeforeStart(int id)
{
    if (id != StartId)
        return true;
    const IMainExecutor *executor = mainExecutor();
    // The question concerns only the start of a probe job; while something is executing, the press
    // passes without it.
    if ((executor && executor->isExecuting()) || !isProbeMode())
        return true;
    QMessageBox box(QMessageBox::Question, tr("Warning"),
        tr("Before start please make sure that work zero of Z axis is set on the workpiece "
           "surface and Zt is on safe height."),
        QMessageBox::Yes | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::NoButton);
    if (box.exec() == QMessageBox::Yes)
        return true;
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for a moment. The toggle this causes arrives with checked false and onStartPauseToggled()
    // drops it.
    m_startPause->setExclusive(false);
    m_ui->cmdFileSend->setChecked(false);
    m_startPause->setExclusive(true);
    return false;
}

void ProgramControlPanel::startWithConfirmation()
{
    // A checked Start means a program is running. updateStartPauseChecks() unchecks it during a
    // hold, which is what lets a held job get past this test.
    if (!m_ui->cmdFileSend->isEnabled() || m_ui->cmdFileSend->isChecked())
        return;
    IMainExecutor *executor = mainExecutor();
    if (!executor)
        return;
    if (cncStatus()->isHoldOrQueue()) {
        executor->startOrContinue();
        return;
    }
    // Stays empty when there is no program or its data is not a ProgramData; the question is then
    // asked without a name.
    QString fileName;
    if (const ProgramWithData *program = activeProgram()) {
        if (const auto *data = dynamic_cast<const ProgramData *>(program->data()))
            fileName = data->fileName();
    }
    QMessageBox box(QMessageBox::Warning, window()->windowTitle(),
        tr("Run G code program %1?").arg(fileName), QMessageBox::Yes | QMessageBox::No, this);
    // Asked from a key too: a key that answers without a look starts nothing.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() == QMessageBox::Yes)
        executor->startOrContinue();
}

void ProgramControlPanel::setAutoScroll(bool on) { m_ui->chkAutoScroll->setChecked(on); }

bool ProgramControlPanel::isAutoScroll() const { return m_ui->chkAutoScroll->isChecked(); }

// The size hint depends on text and font, so this has to be called again after either changes.
void ProgramControlPanel::fitCheckBoxWidths()
{
    for (QCheckBox *box : { m_ui->chkTestMode, m_ui->chkAutoScroll, m_ui->chkRepeat })
        box->setMinimumWidth(box->sizeHint().width());
}

// The state is read once at the top so that the controls agree with each other. The executor may
// be null, but cncStatus() must return an object.
void ProgramControlPanel::updateControls()
{
    const IMainExecutor *executor = mainExecutor();
    const controller::CncStatus *status = cncStatus();
    const bool executing = executor && executor->isExecuting();
    const bool program = executor && executor->isExecutingProgram();
    const bool online = isControllerOnline();
    const bool idle = status->isIdle();
    const bool run = status->isRun();
    const bool check = status->isCheck();
    const bool desktop = status->isDesktopAppMode();
    const bool probe = isProbeMode();
    const ProgramWithData *active = activeProgram();
    const bool loaded = active && active->hasLoadedLines();
    const bool available = isMachineAvailable();

    m_ui->chkTestMode->setEnabled(online && !run && !executing);
    followCheckMode(check);
    m_ui->cmdFileOpen->setEnabled(!executing);
    m_ui->cmdFileOpen->setToolTip(probe ? tr("Open heightmap") : tr("Load G code"));
    m_ui->cmdFileReset->setEnabled(desktop && !executing && !probe && loaded);
    // Probing needs an idle machine, while a G code program may also be traced in check mode. With
    // a loaded program and the controller in check mode, the button is enabled for G code and grey
    // for a heightmap.
    m_ui->cmdMoveAroundBorders->setEnabled(available && loaded && (probe ? idle : (idle || check)));
    // Tests for a program, not just for execution: a running macro leaves both abort buttons grey.
    m_ui->cmdFileAbort->setEnabled(program && desktop);
    m_ui->cmdFileAbortAndRemember->setEnabled(program && !probe && desktop);
    m_ui->cmdFileSend->setText(probe ? tr("Probe") : tr("Start"));
    m_ui->programCheckboxesWidget->setVisible(!probe);
    updateStartPauseChecks();
}

void ProgramControlPanel::followCheckMode(bool check)
{
    // Leaves at once when box and controller agree, so repeated refreshes do not touch the
    // orchestrator.
    if (m_ui->chkTestMode->isChecked() == check)
        return;
    // The controller changed its mode itself (a reset leaves check mode):
    // the box and the programs follow without answering with "$C", which
    // would toggle the mode back at every report.
    const QSignalBlocker blockBox(m_ui->chkTestMode);
    m_ui->chkTestMode->setChecked(check);
    if (ProgramsOrchestrator *orchestrator = ProgramsOrchestrator::instance()) {
        const QSignalBlocker blockPrograms(orchestrator);
        orchestrator->setCheckMode(check);
    }
}

// Probe mode needs only an online, identified controller. Otherwise the task list must also have
// an enabled task and no macro may be running. A running program does not disable the button,
// since it is needed to resume after a hold.
void ProgramControlPanel::updateStartEnabled()
{
    const bool online = isControllerOnline();
    // Jobs run only on a controller that identified itself; the button says
    // why it stays grey.
    const bool identified = isControllerIdentified();
    const QString toolTip = online && !identified
        ? tr("The controller did not identify itself: jobs cannot run")
        : m_startToolTip;
    if (m_ui->cmdFileSend->toolTip() != toolTip)
        m_ui->cmdFileSend->setToolTip(toolTip);
    bool enabled = online && identified;
    if (enabled && !isProbeMode()) {
        const IMainExecutor *executor = mainExecutor();
        // Executing something that is not the program, such as a macro.
        const bool macroRuns
            = executor && executor->isExecuting() && !executor->isExecutingProgram();
        const ProgramTaskList *list = taskList();
        enabled = !macroRuns && list && list->hasEnabledTasks();
    }
    m_ui->cmdFileSend->setEnabled(enabled);
}

void ProgramControlPanel::updateStartPauseChecks()
{
    updateStartEnabled();
    const IMainExecutor *executor = mainExecutor();
    const controller::CncStatus *status = cncStatus();
    m_ui->cmdFilePause->setEnabled(executor && executor->canPause());
    const bool program = executor && executor->isExecutingProgram();
    const bool paused = executor && executor->isPaused();
    // Only the operator's presses start or pause anything.
    const bool blocked = m_startPause->blockSignals(true);
    // Outside a job both buttons must be unchecked, which an exclusive group would refuse.
    m_startPause->setExclusive(false);
    // For a program on hold with the executor paused, Start comes out unchecked and Pause checked,
    // so a press on Start is a real toggle and resumes the job.
    m_ui->cmdFileSend->setChecked(program && !status->isHoldOrQueue());
    m_ui->cmdFilePause->setChecked(paused && !status->isCheck());
    m_startPause->setExclusive(true);
    // Puts back the earlier blocking state instead of forcing it off, in case a caller had blocked
    // the group already.
    m_startPause->blockSignals(blocked);
}

// Qt connects this slot by its name in setupUi(), so renaming it or the box breaks the link
// silently. Changes before onInitDone() are dropped, as m_repeaterInfo is still null.
void ProgramControlPanel::on_chkRepeat_stateChanged(int arg1)
{
    if (m_repeaterInfo)
        m_repeaterInfo->setRepeat(arg1 == Qt::Checked);
}

// clicked comes from the operator's presses and not from setChecked(), so followCheckMode() does
// not alter the remembered test mode.
void ProgramControlPanel::on_chkTestMode_clicked(bool checked)
{
    if (m_repeaterInfo)
        m_repeaterInfo->setTestMode(checked);
}

void ProgramControlPanel::on_cmdMoveAroundBorders_clicked()
{
    ProgramWithData *program = activeProgram();
    // Without a program the dialog gets default bounds.
    const Bounds box = program ? VisualizerDataAccess(program).bounds() : Bounds();
    IControlFunctions *control = controlFunctions();
    frmMoveAroundBorders::create(
        box, cncDataProvider(), control ? control->jogController() : nullptr, mainSettings(), this);
}

void ProgramControlPanel::on_cmdFileAbort_clicked()
{
    if (IMainExecutor *executor = mainExecutor())
        executor->stop(false);
}

void ProgramControlPanel::on_cmdFileAbortAndRemember_clicked()
{
    if (IMainExecutor *executor = mainExecutor())
        executor->stop(true);
}

void ProgramControlPanel::on_cmdFileOpen_clicked() { Q_EMIT fileOpenClicked(); }

void ProgramControlPanel::on_cmdFileReset_clicked()
{
    // Rewound before the signal, so that receivers already see the program at its start.
    if (ProgramWithData *program = activeProgram())
        program->resetIndexes();
    Q_EMIT fileResetClicked();
}
