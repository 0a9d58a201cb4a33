#pragma once

#include "services/mainproviderinheritable.h"

#include <QMainWindow>

class ControlFunctions;
class JogController;
class MainSettings;
class ScriptVars;

namespace controller {
class ControllerSession;
}

// The main window. For now it holds the script variables, keeps them in the
// database, selects the per-controller data of each new controller session,
// builds the jog controller and the control functions and hands the shared
// services down, and saves the settings when the window closes or the
// program quits; the panels and views come later.
class frmMain : public QMainWindow, public MainProviderInheritable
{
    Q_OBJECT
public:
    // settings is not owned and must outlive the window.
    explicit frmMain(MainSettings *settings, QWidget *parent = nullptr);
    ~frmMain() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void initScriptVars();
    void initControlFunctions();
    void onNewSession(controller::ControllerSession *session);
    void saveSettings();

    MainSettings *m_settings;
    ScriptVars *m_scriptVars = nullptr;
    JogController *m_jogController = nullptr;
    ControlFunctions *m_controlFunctions = nullptr;
};
