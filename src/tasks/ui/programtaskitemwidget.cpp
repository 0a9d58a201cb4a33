/*
 * Shows one task of the list and turns clicks on it into actions. The task is not stored: task()
 * asks the model through the persistent index each time, so a removed row gives null instead of a
 * stale pointer. Both setIndex() and the model's dataChanged signal lead to refresh(), which
 * redraws the labels from the task's current state.
 */
#include "tasks/ui/programtaskitemwidget.h"

#include "gui/thememanager.h"
#include "tasks/programtask.h"
#include "tasks/taskdeleteevent.h"
#include "tasks/ui/tasklistimages.h"
#include "tasks/ui/tasklistmodel.h"
#include "tasks/ui/tasklistwidget.h"
#include "tasks/ui/tasksettingswidget.h"
#include "ui_programtaskitemwidget.h"
#include "util/inplacefilter.h"

#include <QMouseEvent>

ProgramTaskItemWidget::ProgramTaskItemWidget(
    QAbstractItemModel *model, QWidget *parent, TaskListWidget *taskListWidget)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::ProgramTaskItemWidget>())
    , m_model(model)
    , m_taskListWidget(taskListWidget)
{
    // Qt finds images in a resource only once it is registered, so this comes before the form is
    // built.
    registerTaskListImages();
    m_ui->setupUi(this);
    if (ThemeManager *theme = ThemeManager::instance()) {
        theme->setWidgetClass(m_ui->editTaskButton, QStringLiteral("btn"));
        theme->setWidgetClass(m_ui->deleteTaskButton, QStringLiteral("btn"));
    }
    InplaceFilter::create(this)->setFilter(
        [this](QEvent *event) { return onDoubleClick(event); }, { QEvent::MouseButtonDblClick });
    connect(m_ui->deleteTaskButton, &QToolButton::clicked, this,
        &ProgramTaskItemWidget::onDeleteClicked);
    connect(
        m_ui->editTaskButton, &QToolButton::clicked, this, &ProgramTaskItemWidget::onEditClicked);
    // The view hands an open editor no new data when a whole row changes; the
    // row it shows is loaded or renamed while it is open.
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // A change of rows 2 to 4 refreshes a widget on row 3 but not one on row 5.
                if (m_index.isValid() && topLeft.row() <= m_index.row()
                    && m_index.row() <= bottomRight.row())
                    refresh();
            });
    }
}

ProgramTaskItemWidget::~ProgramTaskItemWidget() = default;

void ProgramTaskItemWidget::setIndex(const QModelIndex &index)
{
    m_index = index;
    refresh();
}

// The index must be in column 1, since TaskListModel gives the task pointer only there; for column
// 0 the result is null.
ProgramTask *ProgramTaskItemWidget::task() const
{
    if (!m_index.model())
        return nullptr;
    QVariant data = m_index.data(Qt::UserRole);
    if (!data.isValid())
        return nullptr;
    if (data.userType() != QMetaType::VoidStar && !data.convert(QMetaType::VoidStar))
        return nullptr;
    // The model stores a ProgramTask pointer as void pointer, so the cast back must name exactly
    // that type.
    return static_cast<ProgramTask *>(data.value<void *>());
}

void ProgramTaskItemWidget::refresh()
{
    const ProgramTask *task = this->task();
    m_ui->taskFileLabel->setText(task ? task->fileName() : QString());
    // Rows count from 0 and the operator's numbers from 1. An invalid index has row -1 and shows
    // 0.
    m_ui->taskNumberLabel->setText(QString::number(m_index.row() + 1));
    // The loaded task stands out.
    const bool loaded = task && task->isLoaded();
    // All three font properties are set in both cases, so the emphasis goes away again after
    // unloading.
    for (QLabel *label : { m_ui->taskFileLabel, m_ui->taskNumberLabel }) {
        QFont font = label->font();
        font.setWeight(loaded ? QFont::Bold : QFont::Normal);
        font.setItalic(loaded);
        font.setUnderline(loaded);
        label->setFont(font);
    }
}

bool ProgramTaskItemWidget::onDoubleClick(QEvent *event)
{
    // The cast holds because the filter is installed for double clicks alone, which arrive as
    // mouse events.
    if (!isEnabled() || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton
        || !m_index.isValid())
        return false;
    if (ProgramTask *task = this->task())
        task->load(false);
    return true;
}

void ProgramTaskItemWidget::onDeleteClicked()
{
    // The main window decides, on a later turn, whether the task may go.
    TaskDeleteEvent::post(task());
}

// Needs the real TaskListModel, because the dialog works on the task list behind it; with another
// model, or none, the click does nothing.
void ProgramTaskItemWidget::onEditClicked()
{
    const auto *model = qobject_cast<const TaskListModel *>(m_model.data());
    if (!m_taskListWidget || !model || !model->taskList())
        return;
    // One dialog per task list widget: an open one starts over at this row.
    auto *dialog = m_taskListWidget->findChild<TaskSettingsWidget *>();
    if (!dialog)
        dialog = new TaskSettingsWidget(m_taskListWidget);
    // A closed dialog deletes itself, so the next click creates a new one instead of finding the
    // old.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileChooser(m_taskListWidget->fileChooser());
    // The list goes in before the row is selected, because the row number refers to it.
    dialog->setTaskList(model->taskList());
    dialog->selectTask(m_index.row());
    dialog->show();
}
