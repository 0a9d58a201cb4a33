#pragma once

#include <QDialog>

#include <memory>

class QTableWidget;

namespace hotkey {

namespace Ui {
class frmHotKeys;
}

class Actions;
class ActionsGroup;
class HotKeysHolder;

// The hot-key editor: one table per group with each entry's active flag, its
// text and its combinations. It edits a copy of the registry; only OK hands
// the copy back, and the registry then saves "hotkeys.ini".
class frmHotKeys : public QDialog
{
    Q_OBJECT
public:
    frmHotKeys(Actions *actions, QWidget *parent = nullptr);
    ~frmHotKeys() override;

    // Lets the registry's openEditor make this editor.
    static void install();

private:
    void buildTables();
    QTableWidget *buildTable(const ActionsGroup *group);
    void addRow(QTableWidget *table, HotKeysHolder *holder, QWidget *cell);
    void activeFlagChanged(
        const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles);
    void restoreDefaults();
    void applyChanges();

    std::unique_ptr<Ui::frmHotKeys> ui;
    Actions *m_actions;
    std::unique_ptr<Actions> m_edited;
};

} // namespace hotkey
