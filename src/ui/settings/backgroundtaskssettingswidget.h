#pragma once

#include "util/postable.h"

#include <QList>
#include <QWidget>

#include <memory>

class ComboBoxDelegate;

namespace Ui {
class BackgroundTasksSettingsWidget;
}

// The settings page of the background tasks: macros the controller session
// runs over and over while they are enabled. Edits stay in the table until
// save(), which the settings dialog calls on OK only; a cancelled dialog
// drops the page with its edits.
class BackgroundTasksSettingsWidget : public QWidget, public Postable
{
    Q_OBJECT
public:
    explicit BackgroundTasksSettingsWidget(QWidget *parent = nullptr);
    ~BackgroundTasksSettingsWidget() override;

    // The rows into the database (new rows get their ids), removed rows out
    // of it, then the list to the controller.
    void save();

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void on_cmdAdd_clicked();
    void on_cmdRemove_clicked();
    void on_cmdRemoveAll_clicked();

private:
    enum Column {
        IdColumn = 0,
        MacroColumn = 1,
        FrequencyColumn = 2,
        EnabledColumn = 3,
        DescriptionColumn = 4,
    };

    void load();
    // Offers the macros selectable now; the rows keep what they hold.
    void refreshMacroList();
    // Remembers a stored row's id for deletion on save.
    void removeRow(int row);

    std::unique_ptr<Ui::BackgroundTasksSettingsWidget> m_ui;
    ComboBoxDelegate *m_macroDelegate;
    QList<int> m_removedIds;
};
