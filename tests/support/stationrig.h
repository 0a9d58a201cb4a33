#pragma once

#include "scripting/scriptvars.h"
#include "settings/mainsettings.h"
#include "support/tempapplicationdirectory.h"
#include "tasks/mainexecutor.h"

#include <QElapsedTimer>
#include <QString>

#include <memory>

class AApplication;
class ControlFunctions;
class JogController;

namespace controller {
class CncStatus;
class Controller;
class SendQueue;
} // namespace controller

namespace support {

// The station without a window: the application base with its controller,
// the settings, the main executor that jobs, Abort and the exit's stop go
// through, and the jog controller and the control functions it reads at the
// exit, made as the main window makes them. One to a process; each case links it to a controller of
// its own.
class StationRig
{
public:
    StationRig();
    ~StationRig();

    // Waits until the base has built the controller.
    bool start();

    controller::Controller *controller() const;
    controller::CncStatus *status() const;
    controller::SendQueue *queue() const;
    MainExecutor &executor() { return *m_executor; }
    JogController &jog() { return *m_jog; }

    // Links the controller to 127.0.0.1:port and waits for the board's
    // session, or plain GRBL's refused identification, and a first report.
    bool open(quint16 port, bool board);
    // Waits, as open() does, for the start of the link that opens again to
    // the same controller: the station's own reconnect after its link broke,
    // or, with remake, the link made anew, as the station makes it when it
    // starts.
    bool reopen(bool board, bool remake);
    // Seconds since the link opened: about the bridge's own clock.
    double sinceOpen() const { return m_opened.elapsed() / 1000.0; }
    // Seconds since the last status report came.
    double sinceReport() const { return m_lastReport.elapsed() / 1000.0; }
    // Runs the event loop until the station's clock reaches the time.
    void runUntil(double secondsSinceOpen);

    // The way out as the application leaves on close or SIGTERM: the main
    // executor's stop for the exit, then the link closed. Empty when the
    // stop ended, otherwise why not (the link is closed all the same).
    QString leave();
    // The link closed at once, as between cases.
    void closeLink();
    // Whether the station still got the controller's reports when it last
    // closed its link.
    bool sawReportsWhenLeaving() const { return m_reportsWhenLeaving; }

private:
    TemporaryApplicationDirectory m_folder;
    MainSettings m_settings;
    ScriptVars m_scriptVars;
    std::unique_ptr<AApplication> m_application;
    std::unique_ptr<MainExecutor> m_executor;
    std::unique_ptr<JogController> m_jog;
    std::unique_ptr<ControlFunctions> m_controlFunctions;
    QElapsedTimer m_opened;
    bool m_reportsWhenLeaving = false;
    QElapsedTimer m_lastReport;
};

} // namespace support
