#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

class QTabWidget;
class VisualizerWidget;

// The tabs over the program: the 3D view first, the status pages later.
// For now it holds the 3D view alone and offers the main view's hooks.
class ViewPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit ViewPanel(QWidget *parent = nullptr);
    ~ViewPanel() override;

    VisualizerWidget *visualizer() const { return m_visualizer; }
    QTabWidget *tabWidget() const { return m_tabs; }

    void applySettings() { }

protected:
    // The 3D view is served with the panel.
    void onInitDone() override;

private:
    QTabWidget *m_tabs;
    VisualizerWidget *m_visualizer;
};
