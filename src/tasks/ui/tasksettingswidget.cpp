/*
 * Edits the settings of a task list on a private copy, which reaches the live list when an apply
 * passes its checks. setTaskList makes the copy and its rows; choosing a task row first writes the
 * page back into the former task and then loads the new one, with m_task naming the task the page
 * belongs to. Slots recompute limits and visible groups as the tool, file or profile changes, and
 * some write into m_task at once, so the order in which the page is filled matters. Applying
 * stores the page and the common settings, compares the copy with the live list and hands it over.
 */
#include "tasks/ui/tasksettingswidget.h"

#include "controller/axes.h"
#include "controller/config/config.h"
#include "gui/wheelblocker.h"
#include "scripting/macromanager.h"
#include "services/advancedmode.h"
#include "services/executivenode/executivenode.h"
#include "services/executivenode/tooldriver.h"
#include "services/mainproviderinheritable.h"
#include "services/workprofilemanager.h"
#include "settings/records/macroaction.h"
#include "settings/windowgeometrymanager.h"
#include "tasks/programtask.h"
#include "tasks/programtasklist.h"
#include "tasks/taskprogram.h"
#include "tasks/ui/tasksettingslistmodel.h"
#include "ui_tasksettingswidget.h"

#include <QDebug>
#include <QMessageBox>
#include <QScrollBar>

#include <cmath>
#include <exception>
#include <optional>

// Lets the enum travel as combo box item data; qMetaTypeId and QVariant::value in this file depend
// on it.
Q_DECLARE_METATYPE(TaskAttributes::ToolChange)

namespace {

using controller::Tool;

// The stepper driver moves the blade down and up itself; the depth settings
// only mean something for it.
const int stepperDriverType = 2;
// The blade's XY feed when neither the task nor its profile gives one.
const int defaultBladeFeedRate = 1000;

// Gives nothing for data of another type, such as the invalid QVariant of a box without a current
// item. QVariant::value alone would return a default there, which could pass for a real choice.
std::optional<TaskAttributes::ToolChange> toolChangeOf(const QVariant &data)
{
    if (data.userType() != qMetaTypeId<TaskAttributes::ToolChange>())
        return std::nullopt;
    return data.value<TaskAttributes::ToolChange>();
}

void setShown(const QList<QWidget *> &widgets, bool shown)
{
    for (QWidget *widget : widgets)
        widget->setVisible(shown);
}

} // namespace

TaskSettingsWidget::TaskSettingsWidget(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TaskSettingsWidget>())
{
    qRegisterMetaType<TaskAttributes::ToolChange>("ProgramTask::ToolChange");
    m_ui->setupUi(this);
    // setupUi has already connected the on_ slots by name, so filling the boxes from here on can
    // run them. No task is loaded yet, so they adjust widgets and store nothing.
    fillToolChangeTypes();
    fillMacroComboBox(m_ui->toolChangeMacroComboBox);
    fillMacroComboBox(m_ui->toolMeasureMacroComboBox);
    applyConfigMaxima();
    setShown(
        { m_ui->toolChangeContentWidget, m_ui->laserHeightWidget, m_ui->tangentialKnifeWidget },
        false);

    connect(
        m_ui->w_mode, &ToolSelector::toolTypeChanged, this, &TaskSettingsWidget::updateModeWidgets);
    connect(m_ui->w_mode, &TaskToolSelector::selectedNodeChanged, this,
        &TaskSettingsWidget::onSelectedNodeChanged);
    // Switching a node off does not select another profile or reset the rates, as
    // onSelectedNodeChanged does; the remaining nodes are stored and the limits follow the first
    // of them.
    connect(m_ui->w_mode, &TaskToolSelector::selectedNodeDisabled, this, [this] {
        storeNodes();
        updateFeedRateLimits();
    });

    updateWorkProfileWidgets();
    fillWorkProfiles();
    m_ui->w_repeatList->setRepeatScope(0);
    if (WindowGeometryManager *geometry = WindowGeometryManager::instance())
        geometry->manage(this);
    blockWheelOnInputs(this);
}

TaskSettingsWidget::~TaskSettingsWidget() = default;

void TaskSettingsWidget::setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

// Starts editing another list; a null list is ignored and the former one stays. The old model,
// selection model and copy are remembered first and deleted after the view has its new model, so
// the view does not hold pointers to deleted objects in between.
void TaskSettingsWidget::setTaskList(ProgramTaskList *list)
{
    if (!list)
        return;
    m_liveList = list;
    // The page belongs to the former copy, which goes now: nothing of it is
    // applied any more.
    m_task = nullptr;
    QAbstractItemModel *oldModel = m_model;
    QItemSelectionModel *oldSelection = m_ui->taskListView->selectionModel();
    ProgramTaskList *oldCopy = m_copy;

    m_model = new TaskSettingsListModel(this);
    m_copy = list->clone();
    m_copy->setParent(this);
    m_model->setTaskList(m_copy);
    m_ui->taskListView->setModel(m_model);
    // The row titles are read whole; the form's ratio gives the list less.
    QListView *view = m_ui->taskListView;
    // The widest title plus the frame on both sides and room for the scroll bar: a hint of 90, a
    // frame of 1 and a bar of 15 give 90 + 2 + 15 = 107.
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth()
        + view->verticalScrollBar()->sizeHint().width());
    connect(m_ui->taskListView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &TaskSettingsWidget::onCurrentRowChanged);

    // The view does not delete a replaced selection model itself. On the first call the old
    // pointers can be null, for which delete does nothing.
    delete oldSelection;
    delete oldModel;
    delete oldCopy;
    showCommonSettings();
}

void TaskSettingsWidget::selectTask(int index)
{
    if (!m_model)
        return;
    // Row 0 is the common page, so task index 2 is row 3 and index -1 leads to the common
    // settings. The page is loaded by onCurrentRowChanged, which does not run if the row is
    // already current.
    m_ui->taskListView->setCurrentIndex(m_model->index(index + 1));
}

bool TaskSettingsWidget::apply()
{
    // Tasks visited earlier were stored when another task was chosen, so the page's own task is
    // the one still outstanding. Both stores write into the copy, which keeps the values even if
    // the check below fails.
    storeTask();
    storeCommonSettings();
    // This also reports a missing live list or copy, which is why m_liveList is used further down
    // without a test of its own.
    const QString error = checkChanges();
    if (!error.isEmpty()) {
        QMessageBox::critical(this, tr("Can't apply task list changes"), error, QMessageBox::Ok);
        return false;
    }
    // The list writes its file itself; a list never saved has none to write,
    // which is no failure of the apply.
    m_liveList->applyFrom(m_copy);
    return true;
}

// Edits made since the last successful apply are in the page and the copy alone, so closing leaves
// the live list without them.
void TaskSettingsWidget::on_cancelButton_clicked() { close(); }

void TaskSettingsWidget::on_okButton_clicked()
{
    if (apply())
        close();
}

void TaskSettingsWidget::on_macroAfterCheckbox_stateChanged(int)
{
    m_ui->macroAfterTableWidget->setVisible(m_ui->macroAfterCheckbox->isChecked());
}

void TaskSettingsWidget::on_macroBeforeCheckbox_stateChanged(int)
{
    m_ui->macroBeforeTableWidget->setVisible(m_ui->macroBeforeCheckbox->isChecked());
}

void TaskSettingsWidget::on_selectFileButton_clicked()
{
    if (!m_task || !m_chooser)
        return;
    const QStringList files = m_chooser(this);
    if (files.isEmpty())
        return;
    // The task takes one file, the first of those chosen. It is set before the label, because the
    // label's text change runs a slot that asks the task whether its file is a drawing.
    m_task->setGcodeFile(files.first());
    m_ui->filenameLabel->setText(m_task->fileName());
}

void TaskSettingsWidget::on_toolChangeTypeComboBox_currentIndexChanged(int)
{
    // An empty optional equals no value, so a box without a current item shows the widgets for a
    // manual change.
    const bool automatic
        = toolChangeOf(m_ui->toolChangeTypeComboBox->currentData()) == TaskAttributes::Auto;
    m_ui->handMoveToolWidget->setVisible(!automatic);
    m_ui->autoMoveToolWidget->setVisible(automatic);
}

void TaskSettingsWidget::on_applyTaskButton_clicked() { apply(); }

void TaskSettingsWidget::on_applyCommonButton_clicked() { apply(); }

void TaskSettingsWidget::on_toolChangeCheckBox_toggled(bool checked)
{
    m_ui->toolChangeContentWidget->setVisible(checked);
}

void TaskSettingsWidget::on_setLaserHeightCheckbox_toggled(bool checked)
{
    m_ui->laserHeightWidget->setVisible(checked);
}

void TaskSettingsWidget::on_filenameLabel_textChanged(const QString &)
{
    updateModeWidgets();
    updateWorkProfileWidgets();
    // A new file brings the default blade feed back. While showTask loads a task this happens too,
    // but the task's own rate is set later there and replaces it.
    m_ui->DoubleSpinBoxFeedRate->setValue(bladeFeedRateValue(-1));
}

void TaskSettingsWidget::on_chb_overrideWorkProfile_toggled(bool checked)
{
    m_ui->w_workProfile->setVisible(checked);
    if (m_task)
        m_task->setOverrideWorkProfile(checked);
}

void TaskSettingsWidget::on_cb_overrideXYFeedRate_toggled(bool checked)
{
    m_ui->w_xyFeedRate->setVisible(checked);
}

void TaskSettingsWidget::on_cb_workProfile_currentIndexChanged(int index)
{
    // An emptied box reports index -1; its item data is invalid and the id becomes 0.
    const int id = m_ui->cb_workProfile->itemData(index).toInt();
    if (m_task)
        m_task->setWorkProfile(id);
    // The id is in the task by now, which updateFeedRateLimits relies on, since it looks up the
    // profile through m_task. If the override is off, storeTask later replaces this id with 0.
    updateXYFeedRateMaximum(id);
    updateFeedRateLimits();
}

void TaskSettingsWidget::on_chb_overrideWorkProfile_stateChanged(int state)
{
    // The limits follow the profile that now applies: the flag is stored
    // first, although toggled, which stores it too, comes later.
    if (m_task)
        m_task->setOverrideWorkProfile(state == Qt::Checked);
    updateFeedRateLimits();
}

void TaskSettingsWidget::fillToolChangeTypes()
{
    m_ui->toolChangeTypeComboBox->addItem(
        tr("Manual"), QVariant::fromValue(TaskAttributes::Manual));
    m_ui->toolChangeTypeComboBox->addItem(tr("Auto"), QVariant::fromValue(TaskAttributes::Auto));
}

// The item data is the macro's id as text: showTask looks for it to choose an item, and storeTask
// writes it back. Without a macro manager the box offers None alone.
void TaskSettingsWidget::fillMacroComboBox(QComboBox *combo)
{
    combo->addItem(tr("None"), QString());
    if (const MacroManager *macros = macroManager()) {
        const QList<MacroAction *> selectable = macros->selectableMacros();
        for (const MacroAction *macro : selectable)
            combo->addItem(macro->name(), macro->id().toString());
    }
    combo->setCurrentIndex(0);
}

void TaskSettingsWidget::fillWorkProfiles()
{
    m_ui->cb_workProfile->clear();
    const WorkProfileManager *manager = WorkProfileManager::instance();
    if (!manager)
        return;
    const QList<WorkProfile> profiles = manager->profiles();
    for (const WorkProfile &profile : profiles)
        m_ui->cb_workProfile->addItem(profile.name(), profile.id());
}

void TaskSettingsWidget::applyConfigMaxima()
{
    const controller::config::Config *config
        = MainProviderInheritable::controller() ? MainProviderInheritable::config() : nullptr;
    if (!config)
        return;
    // A configuration not read yet lacks the keys; the form's maxima stay.
    try {
        // If the second getter throws, the maximum set by the first stays. Both are starting
        // limits, which updateFeedRateLimits replaces once it finds a profile.
        m_ui->DoubleSpinBoxFeedRate->setMaximum(config->maxXYMaxRate());
        m_ui->DoubleSpinBoxToolRotationRate->setMaximum(config->rotaryAxisMaxRate());
    } catch (const std::exception &error) {
        qDebug() << "[tasks] Task settings without the controller's rates:" << error.what();
    }
}

void TaskSettingsWidget::onCurrentRowChanged(const QModelIndex &current, const QModelIndex &)
{
    if (!current.isValid())
        return;
    showPage(current.row());
    // The common page leaves m_task and its widgets as they are; their values are stored by the
    // next apply or the next choice of a task row.
    if (current.row() == 0)
        return;
    // The widgets still hold the former task's values, so they must be stored before m_task moves
    // on; afterwards they would be written into the wrong task.
    storeTask();
    // The pointer belongs to the copy, so it is valid until setTaskList replaces that copy.
    m_task = static_cast<ProgramTask *>(current.data(Qt::UserRole).value<void *>());
    showTask();
}

// Choosing a node adopts that node's work profile and resets both blade rates. The limits are
// brought up to date before the two values are set, because a spin box clamps a value to its
// current maximum and the turn rate is taken from that maximum.
void TaskSettingsWidget::onSelectedNodeChanged(ToolSelector::Node *node)
{
    if (!node)
        return;
    storeNodes();
    updateModeWidgets();
    selectWorkProfile(node->workProfileId());
    updateFeedRateLimits();
    m_ui->DoubleSpinBoxFeedRate->setValue(bladeFeedRateValue(-1));
    m_ui->DoubleSpinBoxToolRotationRate->setValue(m_ui->DoubleSpinBoxToolRotationRate->maximum());
}

void TaskSettingsWidget::showPage(int row)
{
    // The pages are in the opposite order to the rows: row 0 opens page 1, and task rows such as 1
    // or 4 share page 0.
    const int page = row == 0 ? 1 : 0;
    if (m_ui->stackedWidget->currentIndex() != page)
        m_ui->stackedWidget->setCurrentIndex(page);
}

// Fills the page from m_task. A setting added here needs its counterpart in storeTask: shown but
// not stored, an edit would be lost; stored but not shown, the former task's value would be
// written into this one.
void TaskSettingsWidget::showTask()
{
    ProgramTask *task = m_task;
    if (!task)
        return;
    m_ui->macroBeforeTableWidget->clear();
    m_ui->macroAfterTableWidget->clear();
    m_ui->filenameLabel->setText(task->fileName());
    m_ui->toolChangeCheckBox->setChecked(task->toolChange());
    m_ui->toolNumberSpinBox->setValue(task->toolNumber());

    m_ui->w_mode->setSelection(task->mode(), task->selectedExecutors());
    updateModeWidgets();
    // The limits must be this task's before its rates are set. With a maximum of 800 left from the
    // former task, a stored rate of 1000 would appear as 800 and be stored as 800.
    updateFeedRateLimits();

    m_ui->macroAfterCheckbox->setChecked(task->macroCallAfter());
    m_ui->macroBeforeCheckbox->setChecked(task->macroCallBefore());
    // setChecked sends no signal when the state stays the same, so the visibility is set here as
    // well.
    m_ui->macroAfterTableWidget->setVisible(m_ui->macroAfterCheckbox->isChecked());
    m_ui->macroBeforeTableWidget->setVisible(m_ui->macroBeforeCheckbox->isChecked());
    m_ui->macroBeforeTableWidget->setMacroIdList(task->macroBefore());
    m_ui->macroAfterTableWidget->setMacroIdList(task->macroAfter());

    m_ui->setLaserHeightCheckbox->setChecked(task->laserHeightEnabled());
    m_ui->laserHeight->setValue(task->laserHeight());
    m_ui->pauseBeforeTaskStartCheckbox->setChecked(task->pauseBeforeTaskStart());
    // Any value but manual is an automatic change.
    m_ui->toolChangeTypeComboBox->setCurrentIndex(
        task->toolChangeType() == TaskAttributes::Manual ? 0 : 1);
    m_ui->moveToToolChangePosCheckbox->setChecked(task->moveToToolChangePosition());
    for (const auto &[combo, id] :
        { std::make_pair(m_ui->toolChangeMacroComboBox, task->toolChangeMacro()),
            std::make_pair(m_ui->toolMeasureMacroComboBox, task->toolMeasureMacro()) }) {
        // A macro that is gone leaves the box on its item.
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemData(i).toString() == id) {
                combo->setCurrentIndex(i);
                break;
            }
        }
    }

    m_ui->DoubleSpinBoxFeedRate->setValue(bladeFeedRateValue(task->tanBladeFeedRate()));
    m_ui->DoubleSpinBoxToolRotationRate->setValue(bladeTurnRateValue(task->tanBladeTurnRate()));
    m_ui->DoubleSpinBoxActivationAngle->setValue(task->tanBladeActivationAngle());
    m_ui->DoubleSpinBoxTollerance->setValue(task->arcTollerance());

    m_ui->chb_overrideWorkProfile->setChecked(task->overrideWorkProfile());
    // The profile comes before the XY feed below, because it sets the maximum of that box.
    selectWorkProfile(task->workProfile());
    m_ui->cb_overrideXYFeedRate->setChecked(task->overrideXYFeedRate());
    m_ui->sb_overrideXYFeedRate->setValue(task->XYFeedRate());

    m_ui->DoubleSpinBoxWorkpieceSurfaceZ->setValue(task->workpieceSurfaceZCoord());
    m_ui->DoubleSpinBoxCutDepth->setValue(task->cutDepth());
    m_ui->DoubleSpinBoxDivingRate->setValue(task->divingRate());
    m_ui->DoubleSpinBoxSaveZ->setValue(task->safeZ());
}

void TaskSettingsWidget::storeTask()
{
    ProgramTask *task = m_task;
    if (!task)
        return;
    task->setToolChange(m_ui->toolChangeCheckBox->isChecked());
    task->setToolNumber(m_ui->toolNumberSpinBox->value());
    task->setMacroCallAfter(m_ui->macroAfterCheckbox->isChecked());
    task->setMacroCallBefore(m_ui->macroBeforeCheckbox->isChecked());
    task->setMacroBefore(m_ui->macroBeforeTableWidget->macroIdList());
    task->setMacroAfter(m_ui->macroAfterTableWidget->macroIdList());
    task->setLaserHeightEnabled(m_ui->setLaserHeightCheckbox->isChecked());
    task->setLaserHeight(m_ui->laserHeight->value());
    task->setPauseBeforeTaskStart(m_ui->pauseBeforeTaskStartCheckbox->isChecked());
    task->setToolChangeType(
        toolChangeOf(m_ui->toolChangeTypeComboBox->currentData()).value_or(TaskAttributes::Manual));
    task->setMoveToToolChangePosition(m_ui->moveToToolChangePosCheckbox->isChecked());
    task->setToolChangeMacro(m_ui->toolChangeMacroComboBox->currentData().toString());
    task->setToolMeasureMacro(m_ui->toolMeasureMacroComboBox->currentData().toString());

    const bool overrideProfile = m_ui->chb_overrideWorkProfile->isChecked();
    task->setOverrideWorkProfile(overrideProfile);
    // Without the override the id is stored as 0 whatever the box shows: a box on profile 3 with
    // the override off stores 0.
    task->setWorkProfile(overrideProfile ? m_ui->cb_workProfile->currentData().toInt() : 0);
    task->setOverrideXYFeedRate(m_ui->cb_overrideXYFeedRate->isChecked());
    // With the override off the task keeps the XY feed it had, and the value in the box is not
    // stored.
    if (m_ui->cb_overrideXYFeedRate->isChecked())
        task->setXYFeedRate(m_ui->sb_overrideXYFeedRate->value());

    // -1 lets the conversion take the defaults. Whether the page is on screen
    // does not matter: Apply on the common page keeps a blade task's rates.
    if (isBladeGroupShown()) {
        task->setTanBladeFeedRate(m_ui->DoubleSpinBoxFeedRate->value());
        task->setTanBladeTurnRate(m_ui->DoubleSpinBoxToolRotationRate->value());
    } else {
        task->setTanBladeFeedRate(-1);
        task->setTanBladeTurnRate(-1);
    }
    task->setTanBladeActivationAngle(m_ui->DoubleSpinBoxActivationAngle->value());
    task->setArcTollerance(m_ui->DoubleSpinBoxTollerance->value());
    task->setWorkpieceSurfaceZCoord(m_ui->DoubleSpinBoxWorkpieceSurfaceZ->value());
    task->setCutDepth(m_ui->DoubleSpinBoxCutDepth->value());
    task->setDivingRate(m_ui->DoubleSpinBoxDivingRate->value());
    task->setSafeZ(m_ui->DoubleSpinBoxSaveZ->value());

    storeNodes();
}

// Besides storeTask, the node slots call this, so the task follows the selection at once. Without
// a tool type nothing is written, and the task keeps both its former mode and its former nodes.
void TaskSettingsWidget::storeNodes()
{
    const std::optional<Tool::ToolType> type = m_ui->w_mode->toolType();
    if (!m_task || !type)
        return;
    m_task->setMode(*type);
    m_task->setSelectedExecutors(m_ui->w_mode->selectedExecutors());
}

// Goes together with storeCommonSettings, which reads the same fields back on each apply. A field
// missing here would overwrite the list's value with whatever the form happens to show.
void TaskSettingsWidget::showCommonSettings()
{
    if (!m_copy)
        return;
    RepeatSettingsWidget *repeat = m_ui->w_repeatList;
    m_ui->ignoreM6TCommandCheckBox->setChecked(m_copy->ignoreM6TCommand());
    repeat->setRepeatMode(m_copy->repeatTaskListMode());
    repeat->setRepeatCount(m_copy->repeatCount());
    repeat->setPauseAfterIteration(m_copy->pauseAfterIteration());
    repeat->setGridSizeX(m_copy->gridSizeX());
    repeat->setGridSizeY(m_copy->gridSizeY());
    repeat->setCellSizeX(m_copy->cellSizeX());
    repeat->setCellSizeY(m_copy->cellSizeY());
    repeat->setGridOriginX(m_copy->gridOriginXMpos());
    repeat->setGridOriginY(m_copy->gridOriginYMpos());
    repeat->setStrategy(m_copy->strategy());
}

void TaskSettingsWidget::storeCommonSettings()
{
    if (!m_copy)
        return;
    const RepeatSettingsWidget *repeat = m_ui->w_repeatList;
    m_copy->setIgnoreM6TCommand(m_ui->ignoreM6TCommandCheckBox->isChecked());
    m_copy->setRepeatTaskListMode(repeat->repeatMode());
    m_copy->setRepeatCount(repeat->repeatCount());
    m_copy->setPauseAfterIteration(repeat->pauseAfterIteration());
    m_copy->setGridSizeX(repeat->gridSizeX());
    m_copy->setGridSizeY(repeat->gridSizeY());
    m_copy->setCellSizeX(repeat->cellSizeX());
    m_copy->setCellSizeY(repeat->cellSizeY());
    m_copy->setGridOriginXMpos(repeat->gridOriginX());
    m_copy->setGridOriginYMpos(repeat->gridOriginY());
    // Last: it rebuilds the grid order from the values above.
    m_copy->setStrategy(repeat->strategy());
}

// Returns the reason why the copy can't be applied, or an empty string. Tasks are compared by
// position, so the counts have to agree before the loop reads both lists at the same index.
QString TaskSettingsWidget::checkChanges() const
{
    // A deleted live list counts as one whose size changed: nothing is
    // written into it.
    if (!m_liveList || !m_copy || m_copy->count() != m_liveList->count())
        return tr("Task list size has changed");
    for (int i = 0; i < m_copy->count(); ++i) {
        const ProgramTask *edited = m_copy->task(i);
        const ProgramTask *live = m_liveList->task(i);
        // A task whose tool number and executors are as in the live list passes even without an
        // executor, so one that was incomplete before does not block changes to the others.
        if (edited->toolNumber() == live->toolNumber()
            && edited->selectedExecutorsText() == live->selectedExecutorsText())
            continue;
        // The message counts from 1: the task at index 0 is reported as task 1, as in the row
        // titles.
        if (edited->selectedExecutors().isEmpty())
            return tr("At least one executor should be selected for task %1").arg(i + 1);
    }
    return QString();
}

void TaskSettingsWidget::updateModeWidgets()
{
    const std::optional<Tool::ToolType> type = m_ui->w_mode->toolType();
    // With no tool type the optional matches none of the modes, so these three groups are hidden.
    // The blade group needs a drawing as well as the blade.
    m_ui->toolChangeWidget->setVisible(type == Tool::Milling);
    m_ui->laserHeightCheckboxWidget->setVisible(type == Tool::Laser);
    m_ui->tangentialKnifeWidget->setVisible(type == Tool::TangentialBlade && isDxfTask());
    updateBladeDepthWidgets();
}

void TaskSettingsWidget::updateBladeDepthWidgets()
{
    // The first selected node decides for the whole selection. With no node, or a node without a
    // driver, the depth fields are hidden.
    const ToolSelector::Node *node = m_ui->w_mode->firstSelectedNode();
    const bool stepper
        = node && node->driver() && node->driver()->type() == stepperDriverType && isDxfTask();
    setShown({ m_ui->lbl_boxSaveZ, m_ui->lbl_cutDepth, m_ui->lbl_divingRate,
                 m_ui->lbl_workpieceSurfaceZ, m_ui->DoubleSpinBoxSaveZ, m_ui->DoubleSpinBoxCutDepth,
                 m_ui->DoubleSpinBoxDivingRate, m_ui->DoubleSpinBoxWorkpieceSurfaceZ },
        stepper);
}

void TaskSettingsWidget::updateWorkProfileWidgets()
{
    const AdvancedMode *advanced = AdvancedMode::instance();
    const WorkProfileManager *profiles = WorkProfileManager::instance();
    // A choice of profile is offered in advanced mode, and when there are at least two profiles to
    // choose from.
    m_ui->w_overrideWorkProfile->setVisible(
        advanced && advanced->isEnabled() && profiles && profiles->profiles().size() > 1);
    m_ui->w_workProfile->setVisible(m_ui->chb_overrideWorkProfile->isChecked());
    // A drawing's feed comes from the blade settings.
    const bool dxf = isDxfTask();
    // Hiding the box would not be enough: storeTask reads its state even when it is hidden, so a
    // tick left over from another task would be saved with the drawing.
    if (dxf)
        m_ui->cb_overrideXYFeedRate->setChecked(false);
    m_ui->w_overrideXYFeedRate->setVisible(!dxf);
    m_ui->w_xyFeedRate->setVisible(m_ui->cb_overrideXYFeedRate->isChecked());
}

// Takes the limits from the task's profile, or from the base profile if it has none; with neither,
// the present limits stay. Lowering a maximum also lowers a value above it, so callers that set
// rates do so after this call.
void TaskSettingsWidget::updateFeedRateLimits()
{
    const WorkProfileManager *profiles = WorkProfileManager::instance();
    const WorkProfile *profile = taskWorkProfile(m_task);
    if (!profile && profiles)
        profile = profiles->baseProfile();
    if (!profile)
        return;
    m_ui->DoubleSpinBoxFeedRate->setMaximum(profile->maxG0Velocity());
    const ToolSelector::Node *node = m_ui->w_mode->firstSelectedNode();
    // A node without a rotary axis leaves the maximum turn rate as it was.
    if (node && node->rotaryAxis()) {
        m_ui->DoubleSpinBoxToolRotationRate->setMaximum(
            profile->g0VelocityByAxisName(node->rotaryAxis()->name()));
    }
}

void TaskSettingsWidget::updateXYFeedRateMaximum(int id)
{
    const WorkProfileManager *profiles = WorkProfileManager::instance();
    // Without the profile the maximum stays: a made-up one would clamp the
    // task's feed, and Apply would store the clamped value.
    if (const WorkProfile *profile = profiles ? profiles->profileById(id) : nullptr)
        m_ui->sb_overrideXYFeedRate->setMaximum(profile->minXyG0Velocity());
}

// Selects the profile with this id, or the base profile if the box does not have it: with profiles
// 1 and 2, base 1 and a wanted id of 7, profile 1 is selected. Without a base profile the box
// stays as it is.
void TaskSettingsWidget::selectWorkProfile(int id)
{
    QComboBox *combo = m_ui->cb_workProfile;
    int index = combo->findData(id, Qt::UserRole, Qt::MatchExactly);
    if (index < 0) {
        const WorkProfileManager *profiles = WorkProfileManager::instance();
        const WorkProfile *base = profiles ? profiles->baseProfile() : nullptr;
        if (!base)
            return;
        id = base->id();
        index = combo->findData(id, Qt::UserRole, Qt::MatchExactly);
    }
    combo->setCurrentIndex(index);
    // Called directly because the box sends no signal when the index does not change. The id is
    // the base profile's by now if the wanted one was not found.
    updateXYFeedRateMaximum(id);
}

// No task counts as no drawing, which hides the widgets that depend on one.
bool TaskSettingsWidget::isDxfTask() const { return m_task && m_task->isDxf(); }

bool TaskSettingsWidget::isBladeGroupShown() const
{
    // Asks whether the box would show if its page did, so the answer is the same while the common
    // page is in front.
    return m_ui->DoubleSpinBoxFeedRate->isVisibleTo(m_ui->taskSettingsPage);
}

// -1 means that the task has no rate of its own. Other values lose their fraction, so 812.7 gives
// 812. For -1 the profile's XY feed is used if it is above 0; a profile with 0, or no profile,
// gives 1000.
double TaskSettingsWidget::bladeFeedRateValue(double value) const
{
    if (value != -1)
        return std::trunc(value);
    const WorkProfile *profile = taskWorkProfile(m_task);
    return profile && profile->xyFeedRate() > 0 ? profile->xyFeedRate() : defaultBladeFeedRate;
}

double TaskSettingsWidget::bladeTurnRateValue(double value) const
{
    // For -1 this is the box's present maximum, so the limits must be up to date before the call;
    // with a maximum of 360 the result is 360. Other values are cut to whole numbers.
    return value != -1 ? std::trunc(value) : m_ui->DoubleSpinBoxToolRotationRate->maximum();
}
