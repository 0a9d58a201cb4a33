#pragma once

#include "controller/tool.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ToolBar;
namespace Ui {
class ToolSelector;
}
namespace executivenode {
class ExecutiveNode;
}

// Chooses executive nodes by tool type: a combo box of the types of the
// nodes the machine can use, and under it one ToolBar row per node of the
// chosen type. What picking or activating a row means is left to the
// subclasses' hooks; the base keeps the rows and the combo box's signals in
// order, and refills both when the machine's tools change or the nodes are
// reloaded.
class ToolSelector : public QWidget
{
    Q_OBJECT
public:
    using Node = executivenode::ExecutiveNode;
    using ToolType = controller::Tool::ToolType;

    explicit ToolSelector(QWidget *parent = nullptr);
    ~ToolSelector() override;

    // Once, by the subclass after construction: fills the combo box and
    // follows the machine's tools and the node manager's reloads.
    void init(bool selectionMode);
    // The type of the current item; none without one.
    std::optional<ToolType> toolType() const;
    // Refills the combo box and rebuilds the rows with the combo box's
    // signals disconnected; keeps the chosen type when asked to and there is
    // one, else takes defaultToolType.
    void fillToolTypes(bool keepCurrent);
    // Calls function for each row in order until it returns true.
    void forEachNode(const std::function<bool(ToolBar *)> &function) const;
    // Invalid shows the combo box's text struck out.
    void setNodesValid(bool valid);

    // Holds the combo box's signals away from the selector while it lives;
    // its end connects them again, whatever way its holder leaves.
    class ComboBoxSignalGuard
    {
    public:
        explicit ComboBoxSignalGuard(ToolSelector *selector);
        ~ComboBoxSignalGuard();
        ComboBoxSignalGuard(const ComboBoxSignalGuard &) = delete;
        ComboBoxSignalGuard &operator=(const ComboBoxSignalGuard &) = delete;

    private:
        ToolSelector *m_selector;
    };
    [[nodiscard]] ComboBoxSignalGuard suppressComboBoxSignals();

Q_SIGNALS:
    // The operator chose another tool type; the rows are rebuilt.
    void toolTypeChanged();

protected:
    // Rebuilds the rows for the chosen type; modeChanged tells an override
    // that the operator's choice caused the call. Calls setCurrentNode
    // before it connects the rows, so what that switches on calls no hook.
    virtual void updateNodes(bool modeChanged);
    // The operator chose an item, also the current one.
    virtual void onModeActivated(int index);
    virtual void setCurrentNode();
    virtual void pickNode(ToolBar *row);
    virtual void activateNode(ToolBar *row, bool checked);
    virtual std::optional<ToolType> defaultToolType() const;

    // The placeholder shows the type's title when no item has it.
    void setToolType(ToolType type);
    bool isSelectionMode() const { return m_selectionMode; }

private:
    void fillComboBox();
    void showRows();
    void connectComboBox();
    void onCurrentTypeChanged();

    std::unique_ptr<Ui::ToolSelector> m_ui;
    bool m_selectionMode = false;
};
