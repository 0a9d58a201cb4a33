/*
 * Wraps the task list in a group box whose check mark shows or hides it and is bound to the
 * taskList setting. The form lives in Impl, which the adapter base reaches through a function
 * because m_impl is constructed after the bases.
 */
#include "taskpanelwidget.h"

#include "gui/tableview.h"
#include "settings/mainsettings.h"
#include "tasks/ui/tasklistwidget.h"
#include "ui_taskpanelwidget.h"

class TaskPanelWidget::Impl
{
public:
    explicit Impl(TaskPanelWidget *owner)
        : q(owner)
    { }

    TaskPanelWidget *q;
    Ui::TaskPanelWidget ui;
};

namespace settings_adapter {

QList<ui_binders::UIBinder *> TaskPanelWidget::getBinders(
    Ui::TaskPanelWidget *form, MainSettings *settings)
{
    return { new ui_binders::Checked<QGroupBox *>(
        form->gb_taskList, new ui_binders::StorageFilter<bool>(&settings->taskList)) };
}

} // namespace settings_adapter

TaskPanelWidget::TaskPanelWidget(QWidget *parent)
    : QWidget(parent)
    , settings_adapter::TaskPanelWidget([this] { return &m_impl->ui; })
    , m_impl(std::make_unique<Impl>(this))
{
    m_impl->ui.setupUi(this);
    // The panel stands in a narrow column; the table would ask for every
    // column's width.
    if (auto *table = m_impl->ui.w_taskList->findChild<TableView *>())
        table->setPreferredWidth(220);
    // With a Maximum vertical policy the panel grows no taller than its size hint, so hiding the
    // list lets it shrink.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

TaskPanelWidget::~TaskPanelWidget() = default;

TaskListWidget *TaskPanelWidget::taskListWidget() const { return m_impl->ui.w_taskList; }

// setupUi connects this slot by its name, so renaming the box or the slot breaks the link.
void TaskPanelWidget::on_gb_taskList_toggled(bool checked)
{
    m_impl->ui.w_taskList->setVisible(checked);
}
