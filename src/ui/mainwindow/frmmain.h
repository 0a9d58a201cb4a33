#pragma once

#include <QMainWindow>

class MainSettings;
class ScriptVars;

namespace controller {
class ControllerSession;
}

// The main window. For now it holds the script variables, keeps them in the
// database, selects the per-controller data of each new controller session
// and saves the settings when the window closes or the program quits; the
// panels and views come later.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    // settings is not owned and must outlive the window.
    explicit frmMain(MainSettings *settings, QWidget *parent = nullptr);
    ~frmMain() override;

    ScriptVars *scriptVars() const { return m_scriptVars; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void initScriptVars();
    void onNewSession(controller::ControllerSession *session);
    // The connected controller's work profiles, with its base profile made
    // when missing and, in advanced mode, applied.
    void loadWorkProfiles();
    void saveSettings();

    MainSettings *m_settings;
    ScriptVars *m_scriptVars = nullptr;
};
