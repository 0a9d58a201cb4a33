#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class MacroAction;
class MacroManager;
class QTableWidgetItem;

namespace Ui {
class BuiltInMacrosPage;
}

// A page over the built-in macros of one table: the operator edits the
// description and the script of each and can put its shipped script back.
// The page edits copies of its own; nothing is stored before save().
class BuiltInMacrosPage : public QWidget
{
    Q_OBJECT
public:
    ~BuiltInMacrosPage() override;

    // Follows every reload of the macro manager, and loads once.
    void init();
    // Reads the table again; the page's unsaved edits are dropped.
    void loadMacros();
    // Writes every macro of the page; the manager then reloads everything.
    void save();

    // While held, the manager's reloads leave the page as it is: its edits
    // must outlive the reloads that storing the other macro pages announces.
    // Releasing reads the table again when a reload was skipped.
    void holdReloads();
    void releaseReloads();

    // The shipped script of a macro id (braced uuid), empty when none.
    QString defaultScript(const QString &id) const { return m_defaultScripts.value(id); }

protected:
    struct Source
    {
        const char *objectName;
        QString table;
        QString resource;
        std::vector<std::unique_ptr<MacroAction>> (*load)();
        void (MacroManager::*store)(const QList<MacroAction *> &);
    };
    BuiltInMacrosPage(const Source &source, QWidget *parent);

private Q_SLOTS:
    void on_cmdRestoreMacros_clicked();

private:
    void addMacroRow(MacroAction *macro);
    void onItemChanged(QTableWidgetItem *item);
    void setCellsSilently(bool silent);
    MacroAction *macroOfRow(int row) const;
    void followManager();

    std::unique_ptr<Ui::BuiltInMacrosPage> m_ui;
    const Source m_source;
    std::vector<std::unique_ptr<MacroAction>> m_macroObjects;
    QHash<QString, QString> m_defaultScripts;
    int m_holds = 0;
    bool m_reloadSkipped = false;
    bool m_following = false;
};

// The probe macros (table probe_macros), with their hot keys.
class ProbeMacrosSettingsPage : public BuiltInMacrosPage
{
    Q_OBJECT
public:
    explicit ProbeMacrosSettingsPage(QWidget *parent = nullptr);
};

// The tool-change macros (table tc_macros), which have no hot keys.
class ToolChangeMacrosSettingsPage : public BuiltInMacrosPage
{
    Q_OBJECT
public:
    explicit ToolChangeMacrosSettingsPage(QWidget *parent = nullptr);
};
