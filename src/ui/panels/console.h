#pragma once

#include "services/mainproviderinheritable.h"

#include <QStringList>
#include <QWidget>

// The console: the controller's replies and a command box with its history.
// Its controls come later; until then it offers the main view's hooks and
// keeps the history it was given, so that saving the settings loses nothing.
class Console : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit Console(QWidget *parent = nullptr);
    ~Console() override;

    void updateControls() { }
    void applySettings() { }
    void fitButtonsToCommandBox() { }
    void focusCommandBox() { }
    void appendLine(const QString &line) { Q_UNUSED(line) }

    // Shows the panel when hidden and hides it when shown.
    void toggleVisibility();

    // Appends the stored commands to the history.
    void restoreCommandHistory(const QStringList &commands);
    QStringList commandHistory() const { return m_history; }

private:
    QStringList m_history;
};
