#pragma once

#include "services/mainproviderinheritable.h"
#include "settings/adapters/settingsadapter.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class ProgramTaskList;
class ProgramWithData;
class QButtonGroup;
class TaskListRepeaterInfo;

namespace Ui {
class ProgramControlPanel;
}

namespace settings_adapter {

// Whether the program table follows the executing line.
class ProgramControlPanel : public SettingsAdapter<Ui::ProgramControlPanel>
{
public:
    using SettingsAdapter::SettingsAdapter;

    QList<ui_binders::UIBinder *> getBinders(
        Ui::ProgramControlPanel *form, MainSettings *settings) override;
};

} // namespace settings_adapter

Q_DECLARE_INTERFACE(settings_adapter::ProgramControlPanel, "settings_adapter::ProgramControlPanel")

// The job's buttons under the program table: open, rewind, start (or probe),
// pause, abort, abort and remember, move around the borders, and the repeat,
// check-mode and auto-scroll boxes. It keeps no job state: every control
// follows the executor, the controller and the active program at each
// refresh, and Start and Pause both go to the executor's start-or-pause.
class ProgramControlPanel : public QWidget,
                            public settings_adapter::ProgramControlPanel,
                            public MainProviderInheritable
{
    Q_OBJECT
    Q_INTERFACES(settings_adapter::ProgramControlPanel)
public:
    explicit ProgramControlPanel(QWidget *parent = nullptr);
    ~ProgramControlPanel() override;

    void updateControls();
    // The start hot key: asks before starting, resumes a held job at once.
    void startWithConfirmation();
    void setAutoScroll(bool on);
    bool isAutoScroll() const;
    void fitCheckBoxWidths();

Q_SIGNALS:
    void fileOpenClicked();
    void fileResetClicked();

protected:
    void onInitDone() override;

private Q_SLOTS:
    void on_chkRepeat_stateChanged(int arg1);
    void on_chkTestMode_clicked(bool checked);
    void on_cmdMoveAroundBorders_clicked();
    void on_cmdFileAbort_clicked();
    void on_cmdFileAbortAndRemember_clicked();
    void on_cmdFileOpen_clicked();
    void on_cmdFileReset_clicked();

private:
    void onStartPauseToggled(int id, bool checked);
    bool checkBeforeStart(int id);
    void onTaskListCreated(ProgramTaskList *list);
    void applyRepeatMode();
    void followCheckMode(bool check);
    void updateStartEnabled();
    void updateStartPauseChecks();
    ProgramWithData *activeProgram() const;
    ProgramTaskList *taskList() const;
    bool isProbeMode() const;

    std::unique_ptr<Ui::ProgramControlPanel> m_ui;
    // The form's tool tip of the start button.
    QString m_startToolTip;
    QButtonGroup *m_startPause;
    QPointer<TaskListRepeaterInfo> m_repeaterInfo;
};
