#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

#include <memory>

class VisualizerWidget;

namespace Ui {
class ViewPanel;
}

// The central tabs of the main view: the 3D view, the controller status
// page, the I/O page, the extension-board page and the probe macro page. It
// hands the services to its pages and decides which tabs are shown; a hidden
// page stays alive and connected.
class ViewPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT

public:
    explicit ViewPanel(QWidget *parent = nullptr);
    ~ViewPanel() override;

    VisualizerWidget *visualizer() const;
    void applySettings();

protected:
    void onInitDone() override;

private:
    void updateExtBoardTab();
    void updateProbeTab();

    std::unique_ptr<Ui::ViewPanel> ui;
};
