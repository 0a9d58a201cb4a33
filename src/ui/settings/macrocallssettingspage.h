#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class QAbstractItemModel;
class QModelIndex;

namespace Ui {
class MacroCallsSettingsPage;
}

// The command bindings: which macros run in place of a program line that
// holds a command. Every edit stays in the page's tables until save().
class MacroCallsSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit MacroCallsSettingsPage(QWidget *parent = nullptr);
    ~MacroCallsSettingsPage() override;

    // The macros a binding may name: column 0 the uuid text, column 1 the
    // name (the macros page's model). Loads the page.
    void init(QAbstractItemModel *macros);
    void load();
    // Writes every row into the binding manager and the database, then
    // deletes the removed bindings and reads the page again.
    void save();

private Q_SLOTS:
    void on_cmdBindingsCommandsUp_clicked();
    void on_cmdBindingsCommandsDown_clicked();
    void on_cmdBindingsCommandsAdd_clicked();
    void on_cmdBindingsCommandsRemove_clicked();
    void on_cmdBindingsMacrosUp_clicked();
    void on_cmdBindingsMacrosDown_clicked();
    void on_cmdBindingsMacrosAdd_clicked();
    void on_cmdBindingsMacrosRemove_clicked();

private:
    void onCommandCurrentChanged(const QModelIndex &current);
    void showBindingMacros(int row);
    void updateCommandMacros();
    void moveCurrentBinding(int step);
    void setFollowingMacros(bool follow);

    std::unique_ptr<Ui::MacroCallsSettingsPage> m_ui;
    QStringList m_removedBindingIds;
};
