#pragma once

#include "tools/toolselector.h"

#include <QPointer>

class ToolModeChanger;
namespace controller::config {
class Config;
}

// The tool panel's node selector: the combo box follows the controller's
// tool mode, the radio buttons the active executive node, picking a row
// makes its node the active one, and a pneumatic row's check box brings the
// head in or out through a changer that lasts until the rows are rebuilt.
class PanelToolSelector : public ToolSelector
{
    Q_OBJECT
public:
    explicit PanelToolSelector(QWidget *parent = nullptr);
    ~PanelToolSelector() override;

    // Once, with the application's configuration (borrowed).
    void init(controller::config::Config *config);

protected:
    void updateNodes(bool modeChanged) override;
    void setCurrentNode() override;
    void pickNode(ToolBar *row) override;
    void activateNode(ToolBar *row, bool on) override;
    std::optional<ToolType> defaultToolType() const override;

private:
    QPointer<ToolModeChanger> m_changer;
};
