#pragma once

#include "mainview.h"

namespace Ui {
class MainViewVertical;
}

// The portrait layout of a touch panel: the 3D view with the control panel
// on top, the program with the state panel below, the other panels in tabs
// at the bottom.
class MainViewVertical : public MainView
{
    Q_OBJECT
public:
    explicit MainViewVertical(QWidget *parent = nullptr);
    ~MainViewVertical() override;

    QList<ui_binders::UIBinder *> getBinders(Ui::MainView *ui, MainSettings *settings) override;

private:
    Ui::MainViewVertical *m_form;
};
