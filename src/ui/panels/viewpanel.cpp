#include "viewpanel.h"

#include <QTabWidget>
#include <QVBoxLayout>

ViewPanel::ViewPanel(QWidget *parent)
    : QWidget(parent)
    , m_tabs(new QTabWidget(this))
    , m_visualizer(new QWidget)
{
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    m_visualizer->setObjectName(QStringLiteral("visualizer"));
    m_tabs->addTab(m_visualizer, tr("Visualizer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
}

ViewPanel::~ViewPanel() = default;

void ViewPanel::onInitDone() { }
