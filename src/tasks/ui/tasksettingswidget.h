#pragma once

#include "tasks/ui/filechooser.h"
#include "tools/toolselector.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class ProgramTask;
class ProgramTaskList;
class QComboBox;
class QModelIndex;
class TaskSettingsListModel;

namespace Ui {
class TaskSettingsWidget;
}

// The non-modal dialog in which the operator edits the settings of each task
// of a task list and those of the whole list. It works on a copy of the list;
// Apply and OK store the shown page into the copy, check it against the live
// list and copy it into the live list only when the check passes.
class TaskSettingsWidget : public QDialog
{
    Q_OBJECT
public:
    explicit TaskSettingsWidget(QWidget *parent = nullptr);
    ~TaskSettingsWidget() override;

    void setFileChooser(FileChooser chooser);
    // Starts over on a fresh copy of list, on the common page; earlier edits
    // that were not applied are dropped.
    void setTaskList(ProgramTaskList *list);
    // The task at list index index (0-based).
    void selectTask(int index);

    // Stores both pages into the copy, checks it and applies it to the live
    // list; a failed check is shown and leaves everything as it was.
    bool apply();

private Q_SLOTS:
    void on_cancelButton_clicked();
    void on_okButton_clicked();
    void on_macroAfterCheckbox_stateChanged(int state);
    void on_macroBeforeCheckbox_stateChanged(int state);
    void on_selectFileButton_clicked();
    void on_toolChangeTypeComboBox_currentIndexChanged(int index);
    void on_applyTaskButton_clicked();
    void on_applyCommonButton_clicked();
    void on_toolChangeCheckBox_toggled(bool checked);
    void on_setLaserHeightCheckbox_toggled(bool checked);
    void on_filenameLabel_textChanged(const QString &text);
    void on_chb_overrideWorkProfile_toggled(bool checked);
    void on_cb_overrideXYFeedRate_toggled(bool checked);
    void on_cb_workProfile_currentIndexChanged(int index);
    void on_chb_overrideWorkProfile_stateChanged(int state);

private:
    void fillToolChangeTypes();
    void fillMacroComboBox(QComboBox *combo);
    void fillWorkProfiles();
    void applyConfigMaxima();

    void onCurrentRowChanged(const QModelIndex &current, const QModelIndex &previous);
    void onSelectedNodeChanged(ToolSelector::Node *node);
    void showPage(int row);
    void showTask();
    void storeTask();
    // The nodes checked on the page go into the shown task at once, so that
    // the profile and the default rates follow them.
    void storeNodes();
    void showCommonSettings();
    void storeCommonSettings();
    // Empty when the copy may be applied.
    QString checkChanges() const;

    void updateModeWidgets();
    void updateBladeDepthWidgets();
    void updateWorkProfileWidgets();
    void updateFeedRateLimits();
    void updateXYFeedRateMaximum(int id);
    void selectWorkProfile(int id);
    bool isDxfTask() const;
    bool isBladeGroupShown() const;
    // Whole numbers of the rate a task holds, -1 for one never set. A task
    // list may hold any number: it is truncated, never cast, and the box
    // brings it into its range.
    double bladeFeedRateValue(double value) const;
    double bladeTurnRateValue(double value) const;

    std::unique_ptr<Ui::TaskSettingsWidget> m_ui;
    FileChooser m_chooser;
    // The copy's task on the task page.
    QPointer<ProgramTask> m_task;
    // Guarded: opening another list deletes this one while the dialog is open.
    QPointer<ProgramTaskList> m_liveList;
    QPointer<ProgramTaskList> m_copy;
    QPointer<TaskSettingsListModel> m_model;
};
