#pragma once

#include "services/mainproviderinheritable.h"

#include <QWidget>

// Start, pause, abort and the program's file buttons.
// Its controls come later; until then it offers the main view's hooks.
class ProgramControlPanel : public QWidget, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit ProgramControlPanel(QWidget *parent = nullptr);
    ~ProgramControlPanel() override;

    void updateControls() { }
    void fitCheckBoxWidths() { }
    void startWithConfirmation() { }

Q_SIGNALS:
    void fileOpenClicked();
    void fileResetClicked();
};
