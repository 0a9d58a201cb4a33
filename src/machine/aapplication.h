#pragma once

#include "buildinfo.h"
#include "util/postable.h"

#include <QObject>

class AUserInterface;
class OctantView;
class ProgramsOrchestrator;

namespace controller {
class Controller;
}

namespace machine {
class MachineDescriptor;
}

// The application base: one per process, a second base of the application
// object. It installs the translations, names the application and, on a later
// turn of the event loop, builds the machine model's services in a fixed
// order, lets the application build its own in init and posts show.
class AApplication : public Postable
{
public:
    // application is the application object itself; posted calls run in its
    // thread.
    explicit AApplication(QObject *application);
    ~AApplication() override;

    // The base built last; null once it is gone.
    static AApplication *instance();

    // True from construction until the services are built.
    bool isInitializing() const { return m_initializing; }
    const BuildInfo &buildInfo() const { return m_buildInfo; }

    // Null until the services are built, and again as each goes.
    controller::Controller *controller() const { return m_controller; }
    machine::MachineDescriptor *machineDescriptor() const { return m_machineDescriptor; }
    OctantView *octantView() const { return m_octantView; }
    ProgramsOrchestrator *programsOrchestrator() const { return m_programsOrchestrator; }

    // Not owned; null until the application sets it.
    AUserInterface *userInterface() const { return m_userInterface; }
    void setUserInterface(AUserInterface *userInterface) { m_userInterface = userInterface; }

    // Overrides call the base first. The base makes the connections that keep
    // the machine axis signs up to date.
    virtual void init();
    // Overrides call the base first and show the main window.
    virtual void show();

private:
    void installTranslations();
    void installTranslation(const QString &path);
    void initialize();
    void updateMachineAxisSigns();

    // Parent of the services built here and context of the base's connections.
    QObject m_owner;
    bool m_initializing = true;
    BuildInfo m_buildInfo;
    controller::Controller *m_controller = nullptr;
    machine::MachineDescriptor *m_machineDescriptor = nullptr;
    OctantView *m_octantView = nullptr;
    AUserInterface *m_userInterface = nullptr;
    ProgramsOrchestrator *m_programsOrchestrator = nullptr;
};
