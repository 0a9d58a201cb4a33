#pragma once

#include "jogcmdwidget.h"

#include <memory>

namespace Ui {
class JogCmdLatheWidget;
}

// The lathe's pad: X runs up and down (X- at the top), Z across, and the
// other axes sit in rows of a minus and a plus button beside it.
class JogCmdLatheWidget : public JogCmdWidget
{
    Q_OBJECT

public:
    explicit JogCmdLatheWidget(QWidget *parent = nullptr);
    ~JogCmdLatheWidget() override;

private:
    std::unique_ptr<Ui::JogCmdLatheWidget> m_ui;
};
