#pragma once

#include "settings/records/workprofile.h"

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class QSpinBox;
class QTableWidgetItem;

namespace Ui {
class WorkProfileWidget;
}

// The "Work profiles" page of the tools dialog: the connected controller's
// work profiles in a table and one of them, or a new one, in a form that
// saves through the work-profile manager. It never applies a profile. The
// base profile's name and limits are shown but cannot be edited, and it
// cannot be deleted; its feed-rate override can be changed.
//
// The form edits a copy of the current profile; Apply stores the copy, Reset
// shows it again.
class WorkProfileWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WorkProfileWidget(QWidget *parent = nullptr);
    ~WorkProfileWidget() override;

    // For the tools dialog's OK: true when there is no current profile or it
    // was saved, false when its name was refused (nothing is saved then).
    bool saveCurrentProfile();

public Q_SLOTS:
    // Refills the table; the current profile and the form stay as they are.
    void setWorkProfileList();

private Q_SLOTS:
    void on_btn_addNode_clicked();
    void on_btn_apply_clicked();
    void on_chb_ignoreRate_toggled(bool checked);
    void on_tw_profilesList_itemClicked(QTableWidgetItem *item);
    void on_btn_deleteNode_clicked();
    void on_btn_deleteAllNode_clicked();
    void on_btn_reset_clicked();

private:
    void initForm();
    void onProfilesLoaded();
    void limitFeedRateToXyRates();
    void showProfile(const WorkProfile *profile);
    void setProfileEditable(bool editable);
    bool checkProfileName();
    void writeFormToProfile(WorkProfile &profile) const;
    void selectCurrentProfileRow();
    // The listed profile a table row stands for, or null.
    const WorkProfile *profileOfRow(int row) const;
    QList<QSpinBox *> rateBoxes() const;
    QList<QSpinBox *> accelerationBoxes() const;

    std::unique_ptr<Ui::WorkProfileWidget> ui;
    std::optional<WorkProfile> m_current;
};
