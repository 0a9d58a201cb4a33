#pragma once

#include "tools/toolselector.h"

#include <QList>

// The mode control of the task settings: the task's tool type and the
// executive nodes of that type that run it. Every row shows its check box;
// a checked row is a selected node. The selection is kept as node ids in
// row order and re-checked whenever the rows are rebuilt; a selection with
// an id that has no row is marked invalid.
class TaskToolSelector : public ToolSelector
{
    Q_OBJECT
public:
    explicit TaskToolSelector(QWidget *parent = nullptr);
    ~TaskToolSelector() override;

    // Shows a task's type and nodes; emits nothing.
    void setSelection(int mode, const QList<int> &executors);
    void setSelectedExecutors(const QList<int> &ids);
    const QList<int> &selectedExecutors() const { return m_executors; }
    // Null without a selection or when no node has the first id.
    Node *firstSelectedNode() const;
    // The ids of the checked rows, in row order.
    QList<int> activatedNodes() const;
    // Not empty, and every id has a row.
    bool isNodesValid() const;

Q_SIGNALS:
    // The operator checked the node's row.
    void selectedNodeChanged(ToolSelector::Node *node);
    // The operator unchecked it.
    void selectedNodeDisabled(ToolSelector::Node *node);

protected:
    void updateNodes(bool modeChanged) override;
    void onModeActivated(int index) override;
    void setCurrentNode() override;
    void activateNode(ToolBar *row, bool checked) override;
    std::optional<ToolType> defaultToolType() const override;

private:
    int m_mode = controller::Tool::Milling;
    QList<int> m_executors;
};
