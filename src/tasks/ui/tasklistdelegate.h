#pragma once

#include "gui/delegatewidget.h"

#include <QPointer>

class TaskListWidget;

// Column 1 of the task list: each row painted and edited as a
// ProgramTaskItemWidget; the view's rows take the widget's height.
class TaskListDelegate : public DelegateWidget
{
    Q_OBJECT
public:
    // view is the delegate's parent and the view it serves.
    TaskListDelegate(QAbstractItemView *view, TaskListWidget *taskListWidget);
    ~TaskListDelegate() override;

protected:
    QWidget *createWidget(QWidget *parent) const override;
    void setWidgetData(QWidget *widget, const QModelIndex &index) const override;

private:
    QPointer<TaskListWidget> m_taskListWidget;
};
