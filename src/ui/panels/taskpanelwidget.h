#pragma once

#include "settings/adapters/settingsadapter.h"

#include <QWidget>

#include <memory>

class TaskListWidget;

namespace Ui {
class TaskPanelWidget;
}

namespace settings_adapter {

// Remembers whether the task panel is expanded.
class TaskPanelWidget : public SettingsAdapter<Ui::TaskPanelWidget>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::TaskPanelWidget *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::TaskPanelWidget, "settings_adapter::TaskPanelWidget")

// The collapsible "Task list" panel of the main view: a frame around the
// task-list widget.
class TaskPanelWidget : public QWidget, public settings_adapter::TaskPanelWidget
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::TaskPanelWidget)
public:
    explicit TaskPanelWidget(QWidget *parent = nullptr);
    ~TaskPanelWidget() override;

    TaskListWidget *taskListWidget() const;

private Q_SLOTS:
    void on_gb_taskList_toggled(bool checked);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};
