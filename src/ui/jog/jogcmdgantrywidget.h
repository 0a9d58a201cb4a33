#pragma once

#include "jogcmdwidget.h"

#include <memory>

namespace Ui {
class JogCmdGantryWidget;
}

// The gantry's pad: X and Y as a cross with the diagonals around the stop
// button, Z up and down beside it, A turning, B and C to the right.
class JogCmdGantryWidget : public JogCmdWidget
{
    Q_OBJECT

public:
    explicit JogCmdGantryWidget(QWidget *parent = nullptr);
    ~JogCmdGantryWidget() override;

private:
    std::unique_ptr<Ui::JogCmdGantryWidget> m_ui;
};
