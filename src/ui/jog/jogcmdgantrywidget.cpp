/*
 * Builds the gantry form, then collects its parts by name, which works only in that order.
 */
#include "jogcmdgantrywidget.h"

#include "ui_jogcmdgantrywidget.h"

JogCmdGantryWidget::JogCmdGantryWidget(QWidget *parent)
    : JogCmdWidget(parent)
    , m_ui(std::make_unique<Ui::JogCmdGantryWidget>())
{
    m_ui->setupUi(this);
    takeParts();
}

JogCmdGantryWidget::~JogCmdGantryWidget() = default;
