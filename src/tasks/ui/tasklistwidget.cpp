/*
 * Shows a task list in a table and passes the operator's actions on to the list and its holder. A
 * list arrives in attachList, straight from setTaskListHolder or later through the holder's
 * newCreated signal, and gets a fresh model there. Selection runs both ways: the table's current
 * row becomes the list's current index, and a change of the loaded index scrolls to that row and
 * selects it. List, model and holder are held as QPointers and tested before use, since a list can
 * go while a dialog is open.
 */
#include "tasks/ui/tasklistwidget.h"

#include "gui/checkboxdelegate.h"
#include "gui/checkboxheaderview.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"
#include "tasks/ui/tasklistdelegate.h"
#include "tasks/ui/tasklistimages.h"
#include "tasks/ui/tasklistmodel.h"
#include "ui_tasklistwidget.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

TaskListWidget::TaskListWidget(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::TaskListWidget>())
{
    registerTaskListImages();
    m_ui->setupUi(this);
    QTableView *view = m_ui->tv_taskList;
    auto *header = new CheckBoxHeaderView(Qt::Horizontal, view);
    view->setHorizontalHeader(header);
    header->setStretchLastSection(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setMinimumSectionSize(32);
    view->setItemDelegateForColumn(0, new CheckBoxDelegate(view));
    view->setItemDelegateForColumn(1, new TaskListDelegate(view, this));
}

// Defined here, where Ui::TaskListWidget is complete, because the unique_ptr needs the whole type
// to delete it.
TaskListWidget::~TaskListWidget() = default;

void TaskListWidget::setTaskListHolder(TaskListHolder *holder)
{
    if (m_holder || !holder)
        return;
    m_holder = holder;
    connect(holder, &TaskListHolder::newCreated, this, &TaskListWidget::attachList);
    // The signal reports later lists; one the holder already has must be attached by hand.
    if (ProgramTaskList *list = holder->taskList())
        attachList(list);
}

void TaskListWidget::setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

void TaskListWidget::attachList(ProgramTaskList *list)
{
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    QTableView *view = m_ui->tv_taskList;
    if (QItemSelectionModel *selection = view->selectionModel())
        disconnect(selection, nullptr, this, nullptr);
    view->setModel(nullptr);
    delete m_model;

    m_list = list;
    m_model = new TaskListModel(this);
    m_model->setTaskList(list);
    if (list) {
        connect(list, &ProgramTaskList::loadedIndexChanged, this,
            &TaskListWidget::onLoadedIndexChanged, Qt::UniqueConnection);
    }
    // Setting a model gives the view a new selection model, so currentChanged is connected after
    // this line and anew for the next list.
    view->setModel(m_model);
    view->setColumnWidth(0, 32);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &TaskListWidget::onCurrentChanged);
}

void TaskListWidget::saveCurrentList() { save(); }

// The callback leaves the picked path in chosen, so that after a false result an empty path means
// a cancelled dialog and a filled one a failed write.
TaskListWidget::SaveResult TaskListWidget::save()
{
    if (!m_list || m_list->isEmpty())
        return SaveResult::Cancelled;
    QString chosen;
    const QPointer<ProgramTaskList> list = m_list;
    const bool saved = list->saveAs([this, &chosen, list](const QString &proposed) {
        chosen = QFileDialog::getSaveFileName(
            this, tr("Save file as"), proposed, tr(".ini files (*.ini)"));
        // A list that went while the dialog was open is not written.
        return list ? chosen : QString();
    });
    if (saved)
        return SaveResult::Saved;
    if (chosen.isEmpty() || !list)
        return SaveResult::Cancelled;
    QMessageBox::critical(this, tr("Task list is not saved"),
        tr("Can't write the task list to the file %1").arg(QDir::toNativeSeparators(chosen)));
    return SaveResult::Failed;
}

void TaskListWidget::offerSaveOnExit()
{
    // Until the list is saved or the operator declines: a failed save would
    // lose the list with the program.
    while (m_list && !m_list->isEmpty() && !m_list->isSaved()) {
        const QMessageBox::StandardButton answer = QMessageBox::warning(this, windowTitle(),
            tr("Task list is not saved. Would like to save it before exit the program?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        // No, a successful save and a cancelled file dialog end the loop; after a failed save the
        // question returns.
        if (answer != QMessageBox::Yes || save() != SaveResult::Failed)
            return;
    }
}

void TaskListWidget::on_addTaskButton_clicked()
{
    if (!m_list || !m_chooser)
        return;
    const QStringList files = m_chooser(this);
    if (!files.isEmpty() && m_list)
        m_list->addTasks(files, true);
}

void TaskListWidget::on_openTaskListButton_clicked()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Open"), ProgramTaskList::tasklistDirectory(), tr(".ini files (*.ini)"));
    if (!path.isEmpty() && m_holder)
        m_holder->create(path);
}

void TaskListWidget::on_saveTaskListButton_clicked() { saveCurrentList(); }

void TaskListWidget::onLoadedIndexChanged(int, int current)
{
    if (!m_model)
        return;
    // A row outside the model, such as -1, gives an invalid index and leaves the selection alone.
    const QModelIndex index = m_model->index(current, 0);
    if (!index.isValid())
        return;
    m_ui->tv_taskList->scrollTo(index, QAbstractItemView::EnsureVisible);
    // If this changes the current cell, onCurrentChanged passes the same row back to the list.
    m_ui->tv_taskList->selectRow(current);
}

void TaskListWidget::onCurrentChanged(const QModelIndex &current, const QModelIndex &)
{
    // An invalid current index has row -1, and that is what the list then receives.
    if (m_list)
        m_list->setCurrentIndex(current.row());
}
