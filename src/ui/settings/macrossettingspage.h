#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <memory>

class MacroAction;
class MacroFilterModel;
class QAbstractItemModel;
class QStandardItemModel;
class ScriptItemDelegate;

namespace Ui {
class MacrosSettingsPage;
}

// The operator's macros: add, remove, reorder and edit them. Edits go into
// the macro manager's own objects at once and a new macro is handed to the
// manager at once; order and removals reach it only on save(), and
// discardChanges() puts back what is stored.
class MacrosSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MacrosSettingsPage(QWidget *parent = nullptr);
    ~MacrosSettingsPage() override;

    // Fills the page from the manager's selectable macros, and follows the
    // manager's reloads from then on.
    void loadMacros();
    // Every listed macro, hidden ones included, with the unsaved edits:
    // column 0 the uuid text, column 1 the name.
    QAbstractItemModel *macrosModel() const;
    void save();
    void discardChanges();
    // Selects the row of a listed macro; nothing for any other id.
    void selectMacro(const QUuid &id);
    void setButtonsEnabled(bool enabled);

private Q_SLOTS:
    void on_cmdAddMacro_clicked();
    void on_cmdRemoveMacro_clicked();
    void on_cmdRemoveAllMacros_clicked();
    void on_cmdUpMacro_clicked();
    void on_cmdDownMacro_clicked();

private:
    void moveCurrentMacro(int step);
    void storeRows();
    void storeRow(int row);
    void followManager();
    void relinkMacros();
    void rememberHotKeys();

    std::unique_ptr<Ui::MacrosSettingsPage> m_ui;
    ScriptItemDelegate *m_scriptDelegate = nullptr;
    QStandardItemModel *m_macroItems = nullptr;
    MacroFilterModel *m_macroFilter = nullptr;
    QStringList m_removedMacroIds;
    // Uuids, not objects: a reload of the manager replaces the objects.
    QList<QUuid> m_addedMacros;
    // The hot keys as loaded: the store does not give them back on Cancel.
    QHash<QUuid, QKeySequence> m_loadedHotKeys;
    bool m_following = false;
    bool m_saving = false;
};
