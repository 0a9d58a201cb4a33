/*
 * Starts the application in two stages. The constructor registers the instance, installs the
 * translations and names the program, then posts initialize, which builds the services under
 * m_owner, calls init and posts show. Two connections made in init lead changes of the
 * configuration or the machine descriptor to updateMachineAxisSigns, which hands the signs to the
 * octant view. The destructor takes the services down again, the controller first.
 */
#include "aapplication.h"

#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/machinetype.h"
#include "gcode/programs/programsorchestrator.h"
#include "machinedescriptor.h"
#include "octantview.h"
#include "toolconsistency.h"
#include "util/applicationdirectory.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <utility>

namespace {

AApplication *theApplication = nullptr;

} // namespace

AApplication::AApplication(QObject *application)
    : Postable(application)
{
    theApplication = this;
    installTranslations();
    QCoreApplication::setApplicationName(QStringLiteral("Tolvarn CNC Varneo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.4"));
    m_buildInfo = BuildInfo::ofThisBuild();
    // The base may go before the application object it posts to.
    post([this, alive = QPointer<QObject>(&m_owner)] {
        if (alive)
            initialize();
    });
}

AApplication::~AApplication()
{
    // Each pointer is cleared before its object goes, so that code running
    // during the teardown never reaches a deleted service through the base.
    delete std::exchange(m_controller, nullptr);
    delete std::exchange(m_machineDescriptor, nullptr);
    m_octantView = nullptr;
    m_programsOrchestrator = nullptr;
    m_userInterface = nullptr;
    // The octant view and the orchestrator go here, as children of m_owner. The controller and the
    // descriptor left the list when they were deleted above, so they are not deleted twice. The
    // list is a copy because each deletion changes the owner's own.
    const QObjectList children = m_owner.children();
    qDeleteAll(children);
    // A base built later has already taken the pointer over, and its entry must survive the end of
    // this one.
    if (theApplication == this)
        theApplication = nullptr;
}

AApplication *AApplication::instance() { return theApplication; }

void AApplication::installTranslations()
{
    // A system locale of "de_DE" gives "de", so the files looked for are trans_de.qm and qt_de.qm.
    const QString code = QLocale::system().name().left(2);
    qDebug() << "locale:" << code;
    const QString folder = applicationDirectory() + QStringLiteral("/translations/");
    installTranslation(folder + QStringLiteral("trans_") + code + QStringLiteral(".qm"));
    installTranslation(folder + QStringLiteral("qt_") + code + QStringLiteral(".qm"));
}

void AApplication::installTranslation(const QString &path)
{
    if (!QFile::exists(path))
        return;
    // Owned by m_owner, so an installed translator lasts until the destructor deletes the owner's
    // children.
    auto *translator = new QTranslator(&m_owner);
    if (translator->load(path, QString(), QString(), QString()))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void AApplication::initialize()
{
    m_machineDescriptor = new machine::MachineDescriptor(&m_owner);
    m_controller = new controller::Controller(&m_owner);
    m_octantView = new OctantView(&m_owner);
    m_programsOrchestrator = new ProgramsOrchestrator(&m_owner);
    // Reached from a posted call and not from the constructor, where a virtual call would not get
    // to the derived class's override. The four services exist by now, so an override can use
    // them.
    init();
    new ToolConsistency(m_controller);
    post([this, alive = QPointer<QObject>(&m_owner)] {
        if (alive)
            show();
    });
    m_initializing = false;
}

void AApplication::init()
{
    using controller::config::Config;
    QObject::connect(m_controller->config.object(), &Config::changed, &m_owner,
        [this](const Config::SPtr &difference) {
            if (difference && difference->contains(controller::config::ConfigKeys::MISC_SETTINGS))
                updateMachineAxisSigns();
        });
    QObject::connect(m_machineDescriptor, &machine::MachineDescriptor::changed, &m_owner,
        [this] { updateMachineAxisSigns(); });
}

void AApplication::show() { }

// The second sign turns to -1 only for a known machine that is a lathe and has bit 1 set: a
// setting of 3 gives 3 & 2 = 2 and so -1, a setting of 1 gives 0 and keeps +1. A missing setting
// keeps +1 too.
void AApplication::updateMachineAxisSigns()
{
    using controller::config::ConfigKeys;
    // Bit 1 of $457 inverts the arc direction in the Z-X plane, which on a
    // lathe turns the view's second axis around.
    constexpr int invertedArcsInZX = 0x2;
    float y = 1;
    const controller::config::Config *config = m_controller->config.object();
    if (m_machineDescriptor->machine() && m_machineDescriptor->machineType() == machine::Lathe
        && config->contains(ConfigKeys::MISC_SETTINGS)
        && (config->value<int>(ConfigKeys::MISC_SETTINGS) & invertedArcsInZX) != 0)
        y = -1;
    m_octantView->setMachineAxisSigns(1, y, 1);
}
