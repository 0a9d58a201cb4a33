#pragma once

#include "services/mainproviderinheritable.h"

#include <QPair>
#include <QWidget>

#include <memory>

namespace Ui {
class ToolChangePanel;
}
namespace controller {
class IOState;
}
class LabelIndicator;
class QToolButton;
class RTControllerCommandList;
class ToolChangeParams;

// The tool changer of the connected controller: the current tool, the
// tool-change macros run with the chosen tool filled in, the holders of an
// automatic changer with the active one marked, and the collet, basket and
// brush pins as indicators with their outputs as switches. Shown only while
// the controller has a tool change and mills or turns.
class ToolChangePanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit ToolChangePanel(QWidget *parent = nullptr);
    ~ToolChangePanel() override;

    // Reads the controller's tool-change parameters again and rebuilds the
    // panel; without parameters nothing changes.
    void reloadSettings();

protected:
    void onInitDone() override;

private Q_SLOTS:
    void updateInputPinStatus(controller::IOState *state);
    void updateOutputPinStatus(controller::IOState *state);
    void disableAllSwitches(bool disable);
    void updateCurrentActiveHolder(QPair<int, int> n);

private:
    void onNewSession();
    void updateHolders(const ToolChangeParams &params);
    void clearHolders();
    void updatePinWidgets(const ToolChangeParams &params);
    void updateToolButtons(const ToolChangeParams &params);
    void refreshStatus();
    void showHolderMenu(LabelIndicator *holder, const QPoint &pos);
    void connectMacroButtons();
    QList<QToolButton *> macroButtons() const;
    void runMacro(QToolButton *button, const QString &name, int number);
    void onMacroStarted(const QString &id);
    void onMacroDone(const QString &id);
    void enableButtons();

    std::unique_ptr<Ui::ToolChangePanel> m_ui;
    RTControllerCommandList *m_commands = nullptr;
    bool m_statusConnected = false;
};
