/*
 * Supplies the widget that displays a task row and points it at the row's index; the widget then
 * fetches the task itself.
 */
#include "tasks/ui/tasklistdelegate.h"

#include "tasks/ui/programtaskitemwidget.h"
#include "tasks/ui/tasklistwidget.h"

#include <QAbstractItemView>

TaskListDelegate::TaskListDelegate(QAbstractItemView *view, TaskListWidget *taskListWidget)
    : DelegateWidget(view)
    , m_taskListWidget(taskListWidget)
{
    setAdjustRowHeight(true);
}

TaskListDelegate::~TaskListDelegate() = default;

QWidget *TaskListDelegate::createWidget(QWidget *parent) const
{
    // Without an item view the widget gets no model, so it does not follow data changes and its
    // Edit button does nothing.
    const auto *view = qobject_cast<const QAbstractItemView *>(this->view());
    return new ProgramTaskItemWidget(view ? view->model() : nullptr, parent, m_taskListWidget);
}

void TaskListDelegate::setWidgetData(QWidget *widget, const QModelIndex &index) const
{
    if (auto *item = qobject_cast<ProgramTaskItemWidget *>(widget))
        item->setIndex(index);
}
