#pragma once

#include "machine/aapplication.h"
#include "settings/database/mainprovider.h"

#include <QApplication>

#include <memory>
#include <optional>

class frmMain;
class IControlFunctions;
class Managers;
class MainSettings;
class TouchMouseFilter;

namespace hotkey {
class Actions;
}

namespace remote_control {
class RemoteControl;
}

// The one application object: it prepares the settings, the database and the
// logger when constructed, builds the controller, the managers and the main
// window on the first turn of the event loop, and takes them down in reverse.
class Application : public QApplication, public AApplication, public MainProvider
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;

    // Null when there is none.
    static Application *instance();

    // False when the construction failed (the database did not open): the
    // program must end without running the event loop, with a non-zero code.
    bool isStarted() const { return m_database != nullptr; }

    // Logs and survives an exception that escaped the receiver.
    bool notify(QObject *receiver, QEvent *event) override;
    SettingsBase *database() const override { return m_database; }

    Managers *managers() const { return m_managers; }
    MainSettings *mainSettings() const { return m_mainSettings; }
    remote_control::RemoteControl *remoteControl() const { return m_remoteControl; }
    hotkey::Actions *hotkeyActions() const { return m_hotkeyActions; }
    frmMain *mainWindow() const { return m_mainWindow; }
    // The main window's; null before it exists.
    IControlFunctions *controlFunctions() const;

    void init() override;
    void show() override;

    // Ends the program as its own Quit would, asking nothing: a running job
    // is stopped, unsaved program edits are kept beside their files, the
    // settings are saved. Questions left open are closed unanswered first.
    void quitUnattended();

    void initController();

private:
    bool deliver(QObject *receiver, QEvent *event);
    void bindLogger();
    void chooseStyle();
    void bindMachineKind();
    void bindOctant();
    // The link the settings name; an open one that they change goes only
    // after the machine's stop.
    void applyConnection();
    bool changesOpenLink() const;
    void installConnection();
    void applyAxes();
    void applyOctant();

    frmMain *m_mainWindow = nullptr;
    Managers *m_managers = nullptr;
    remote_control::RemoteControl *m_remoteControl = nullptr;
    MainSettings *m_mainSettings = nullptr;
    SettingsBase *m_database = nullptr;
    hotkey::Actions *m_hotkeyActions = nullptr;
    TouchMouseFilter *m_touchFilter = nullptr;
    // The out-of-range TCP port last warned about; none once a good one applies.
    std::optional<int> m_refusedTcpPort;
    bool m_quitting = false;
    bool m_connectionStopping = false;
    int m_questionsClosed = 0;
};
