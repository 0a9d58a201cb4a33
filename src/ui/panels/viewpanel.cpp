#include "viewpanel.h"

#include "visualiser/widget/visualizerwidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTabWidget>
#include <QVBoxLayout>

ViewPanel::ViewPanel(QWidget *parent)
    : QWidget(parent)
    , m_tabs(new QTabWidget(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ViewPanel"));
    m_tabs->setObjectName(QStringLiteral("t_display"));
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("tab_vivisualizer"));
    auto *tabLayout = new QVBoxLayout(tab);
    auto *frame = new QFrame(tab);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    tabLayout->addWidget(frame);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setSpacing(0);
    m_visualizer = new VisualizerWidget(frame);
    m_visualizer->setObjectName(QStringLiteral("visualizerWidget"));
    frameLayout->addWidget(m_visualizer);
    m_tabs->addTab(tab, tr("View"));
    m_tabs->setCurrentIndex(0);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout_2"));
    layout->addWidget(m_tabs);
}

ViewPanel::~ViewPanel() = default;

void ViewPanel::onInitDone() { initChild(m_visualizer); }
