/*
 * Loads the lathe form first, since the base class can find only parts that already exist.
 */
#include "jogcmdlathewidget.h"

#include "ui_jogcmdlathewidget.h"

JogCmdLatheWidget::JogCmdLatheWidget(QWidget *parent)
    : JogCmdWidget(parent)
    , m_ui(std::make_unique<Ui::JogCmdLatheWidget>())
{
    m_ui->setupUi(this);
    takeParts();
}

JogCmdLatheWidget::~JogCmdLatheWidget() = default;
