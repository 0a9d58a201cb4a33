#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class ToolBar;
}
namespace executivenode {
class ExecutiveNode;
}

// One executive node as a row of a node selector: an activation check box,
// the node's name and a radio button that picks it. Outside selection mode
// only a pneumatic node can be switched, so any other shows a gap of the
// check box's width and the names stay aligned.
class ToolBar : public QWidget
{
    Q_OBJECT
public:
    // node is borrowed.
    ToolBar(executivenode::ExecutiveNode *node, bool selectionMode, QWidget *parent = nullptr);
    ~ToolBar() override;

    // Null once the node manager deleted the node, until the row is rebuilt.
    executivenode::ExecutiveNode *node() const;

    void setChecked(bool checked);
    void setActivated(bool activated);
    bool isActivated() const;
    void setOffsetVisible(bool visible);

Q_SIGNALS:
    void picked(bool checked);
    void activate(bool checked);

private:
    std::unique_ptr<Ui::ToolBar> m_ui;
    QPointer<executivenode::ExecutiveNode> m_node;
};
