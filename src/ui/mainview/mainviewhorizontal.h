#pragma once

#include "mainview.h"

namespace Ui {
class MainViewHorizontal;
}

// The landscape layout: a left panel of tabs that can be hidden, the
// program with the 3D view beside the console, the state and jog panels on
// the right.
class MainViewHorizontal : public MainView
{
    Q_OBJECT
public:
    explicit MainViewHorizontal(QWidget *parent = nullptr);
    ~MainViewHorizontal() override;

    QList<ui_binders::UIBinder *> getBinders(Ui::MainView *ui, MainSettings *settings) override;
    void updateState() override;
    void applySettings() override;

    // Hidden whatever show says while no panel of its tabs can be shown.
    void setLeftPanelVisible(bool show);

protected:
    void onInitDone() override;

private:
    Ui::MainViewHorizontal *m_form;
};
