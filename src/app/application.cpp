#include "application.h"

#include "appcncsession.h"
#include "controller/axes.h"
#include "controller/backgroundtasks.h"
#include "controller/connection/connection.h"
#include "controller/connection/connectionsettings.h"
#include "controller/controller.h"
#include "controller/controllersession.h"
#include "controller/sendqueue.h"
#include "crash_report/crashreport.h"
#include "gcode/programs/programexecutioncontext.h"
#include "gui/swiper.h"
#include "gui/touchcontextmenu.h"
#include "gui/touchmousefilter.h"
#include "gui/virtualkeyboard.h"
#include "input/hotkey/actions.h"
#include "logger/logger.h"
#include "machine/imainexecutor.h"
#include "machine/machine.h"
#include "machine/machinedescriptor.h"
#include "machine/octantview.h"
#include "managers.h"
#include "remotecontrol.h"
#include "remotecontrolsettings.h"
#include "scripting/frmhotkeys.h"
#include "services/executivenode/baseclone.h"
#include "services/icontrolfunctions.h"
#include "services/mainproviderinheritable.h"
#include "settings/database/backgroundtaskssettings.h"
#include "settings/database/cncbasesettings.h"
#include "settings/database/hotkeysettings.h"
#include "settings/database/settingsbase.h"
#include "settings/mainsettings.h"
#include "tasks/gcodeexecutor.h"
#include "tasks/jobscriptobjects.h"
#include "tasks/macroprogram.h"
#include "tasks/mainexecutor.h"
#include "ui/mainwindow/frmmain.h"
#include "util/applicationdirectory.h"
#include "visualiser/render/renderer.h"
#include "widgetsinterface.h"

#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <QVector3D>

#include <exception>
#include <utility>

namespace {

const QString databaseFile = QStringLiteral("config.db");
const QString databaseConnection = QStringLiteral("main");

Application *theApplication = nullptr;

// Tells the operator why the program cannot start: on the console always,
// and in a message box where there is a screen to show it on.
void reportStartFailure(const QString &message)
{
    qCritical().noquote() << message;
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
    , AApplication(this)
    , MainProvider()
{
    theApplication = this;
    m_touchFilter = new TouchMouseFilter;
    new crash_report::CrashReport(this);
    m_mainSettings = MainSettings::create();
    MainProviderInheritable::setMainSettings(m_mainSettings);

    m_database = SettingsBase::open(databaseFile, databaseConnection, true);
    if (!m_database) {
        // Every store reaches the database through this object: nothing may
        // run on without it.
        reportStartFailure(tr("Can't open the machine database: %1")
                               .arg(QDir::toNativeSeparators(
                                   applicationDirectory() + QLatin1Char('/') + databaseFile)));
        return;
    }

    // The controllers store backs a controller up through the clone, which
    // stands above it.
    CncBaseSettings::setBackup([](const QString &fileName, int controllerId) {
        return BaseClone().clone(fileName, controllerId);
    });

    bindLogger();
    qDebug() << QStringLiteral(
        "------------------------------------------------------------------- ")
             << static_cast<QObject *>(this);
    qDebug() << "Platform name:" << QGuiApplication::platformName();
    // A rasteriser on the CPU pays for every sample in every frame, on the
    // thread that also reads the controller's replies.
    Renderer::setDefaultFormat(
        m_mainSettings->vsync.value() ? 1 : 0, !Renderer::hasSoftwareRasterizer());
    chooseStyle();
    TouchContextMenu::install();
    // The desktop session ends: nobody is left to answer a question.
    connect(this, &QGuiApplication::commitDataRequest, this, &Application::quitUnattended);
}

Application::~Application()
{
    delete m_remoteControl;
    m_remoteControl = nullptr;
    delete m_mainWindow;
    m_mainWindow = nullptr;
    delete m_managers;
    m_managers = nullptr;
    MainProviderInheritable::setMainSettings(nullptr);
    delete m_mainSettings;
    m_mainSettings = nullptr;
    CncBaseSettings::setBackup({});
    delete m_database;
    m_database = nullptr;
    m_touchFilter->tearDown();
    delete m_touchFilter;
    m_touchFilter = nullptr;
    if (theApplication == this)
        theApplication = nullptr;
}

Application *Application::instance() { return theApplication; }

void Application::quitUnattended()
{
    // An open question runs an event loop of its own, and a close of the
    // window waits behind it: it goes first, unanswered.
    // Bounded: a question that keeps coming back does not hold the exit up.
    constexpr int mostQuestionsClosed = 20;
    QWidget *modal = activeModalWidget();
    if (modal && m_questionsClosed++ < mostQuestionsClosed) {
        qInfo() << "[app]"
                << "Leaving: the open question" << modal->windowTitle() << "goes unanswered";
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        // Its loop ends once this call returns.
        QTimer::singleShot(0, this, &Application::quitUnattended);
        return;
    }
    if (std::exchange(m_quitting, true))
        return;
    qInfo() << "[app]"
            << "Leaving unattended";
    if (m_mainWindow)
        m_mainWindow->closeUnattended();
    quit();
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // The last guard: an exception that escaped a slot or an event handler
    // must not end the station while it drives a machine.
    try {
        return deliver(receiver, event);
    } catch (const std::exception &e) {
        qCritical() << "[app]"
                    << "An event handler failed and was left:" << e.what();
    } catch (...) {
        qCritical() << "[app]"
                    << "An event handler failed and was left";
    }
    return false;
}

bool Application::deliver(QObject *receiver, QEvent *event)
{
    // Touch reaches the GUI thread alone: the events of other threads (the
    // USB layer's, the on-screen keyboard's) pass straight on and never read
    // the filter, which the GUI thread makes and deletes.
    TouchMouseFilter *filter = QThread::currentThread() == thread() ? m_touchFilter : nullptr;
    if (filter && filter->filterBefore(receiver, event))
        return true;
    // Only the start of a touch is looked at after delivery, which may have
    // deleted the receiver; other events, several for every streamed line,
    // go without the guard's reference counting.
    if (!filter || event->type() != QEvent::TouchBegin)
        return QApplication::notify(receiver, event);
    QPointer<QObject> guarded(receiver);
    const bool result = QApplication::notify(receiver, event);
    if (m_touchFilter)
        m_touchFilter->filterAfter(guarded.data(), event);
    return result;
}

void Application::bindLogger()
{
    logger::Logger *log = logger::Logger::instance(this);
    MainSettings *settings = m_mainSettings;
    connect(settings->syslogEnable.events(), &AttrEvents::changed, log,
        [log, settings] { log->setAccumulatorEnabled(settings->syslogEnable.value()); });
    connect(settings->syslogSeverity.events(), &AttrEvents::changed, log,
        [log, settings] { log->setMinimumLevel(settings->syslogSeverity.value()); });
    connect(settings->syslogMaxSize.events(), &AttrEvents::changed, log,
        [log, settings] { log->setFileLimit(settings->syslogMaxSize.value()); });
    log->setAccumulatorEnabled(settings->syslogEnable.value());
    log->setMinimumLevel(settings->syslogSeverity.value());
    log->setFileLimit(settings->syslogMaxSize.value());
}

void Application::chooseStyle()
{
    const QStringList args = arguments();
    for (const QString &arg : args) {
        if (arg.toUpper() == QLatin1String("-STYLE"))
            return;
    }
    const QStringList keys = QStyleFactory::keys();
    for (const QString &key : keys) {
        qDebug() << "style" << key;
        if (key.contains(QLatin1String("GTK+"))) {
            setStyle(QStyleFactory::create(key));
            return;
        }
    }
}

IControlFunctions *Application::controlFunctions() const
{
    return m_mainWindow ? m_mainWindow->controlFunctions() : nullptr;
}

void Application::init()
{
    // The message box that reports a failed start runs the posted
    // initialisation from its own event loop; without a database nothing
    // may be built.
    if (!isStarted())
        return;
    AApplication::init();
    // Programs call subprograms and bound macros from their first run on.
    GCodeExecutor::installForGCodePrograms();
    // Macros reach the task list and the executive nodes through `$`.
    installJobScriptObjects();
    Swiper::install(this);
    new software_keyboard::VirtualKeyboard(this);
    bindMachineKind();
    initController();
    bindOctant();
    m_remoteControl = new remote_control::RemoteControl(this);
    m_managers = new Managers(this);
    hotkey::Actions::setFileStore(
        { [](hotkey::Actions &actions) { HotKeySettings().load(actions); },
            [](const hotkey::Actions &actions) { HotKeySettings().save(actions); } });
    hotkey::frmHotKeys::install();
    m_hotkeyActions = new hotkey::Actions(this);
    hotkey::Actions::setInstance(m_hotkeyActions);
    frmMain::setRemotesWindowCreator(
        [](QWidget *parent) { return new RemoteControlSettings(parent); });
    m_mainWindow = new frmMain(m_mainSettings);
    setUserInterface(new WidgetsInterface(m_mainWindow));
}

void Application::show()
{
    AApplication::show();
    if (m_mainWindow)
        m_mainWindow->show();
}

void Application::bindMachineKind()
{
    machine::MachineDescriptor *descriptor = machineDescriptor();
    MainSettings *settings = m_mainSettings;
    connect(settings->machineType.events(), &AttrEvents::changed, descriptor,
        [descriptor, settings] { descriptor->setMachineType(settings->machineType.value()); });
    connect(settings->latheSpindleType.events(), &AttrEvents::changed, descriptor,
        [descriptor, settings] {
            descriptor->latheMachine()->setSpindleType(settings->latheSpindleType.value());
        });
    connect(settings->latheRotaryAxis.events(), &AttrEvents::changed, descriptor,
        [descriptor, settings] {
            descriptor->latheMachine()->setRotaryAxis(settings->latheRotaryAxis.value());
        });
    connect(settings->latheTailstockAxis.events(), &AttrEvents::changed, descriptor,
        [descriptor, settings] {
            descriptor->latheMachine()->setTailstockAxis(settings->latheTailstockAxis.value());
        });
    descriptor->setMachineType(settings->machineType.value());
    descriptor->latheMachine()->setSpindleType(settings->latheSpindleType.value());
    descriptor->latheMachine()->setRotaryAxis(settings->latheRotaryAxis.value());
    descriptor->latheMachine()->setTailstockAxis(settings->latheTailstockAxis.value());
}

void Application::initController()
{
    controller::Controller *cnc = controller();
    MainSettings *settings = m_mainSettings;

    cnc->setBackgroundTasks(BackgroundTasksSettings().load());

    cnc->sessionFactory().registerCreator<controller::ControllerSession, controller::Controller *>(
        [settings](controller::Controller *const &owner) -> controller::ControllerSession * {
            auto *session = new AppCncSession(owner, settings);
            controller::BackgroundTasks *tasks = session->backgroundTasks();
            tasks->executableFactory().registerCreator<Executable, QString>(
                [](const QString &macroId) -> Executable * { return new MacroProgram(macroId); });
            // The window is looked up at each run: it may come after the session.
            tasks->contextFactory().registerCreator<ExecutionContext>([]() -> ExecutionContext * {
                frmMain *window = Application::instance()->mainWindow();
                return window ? window->createExecutionContext() : nullptr;
            });
            return session;
        });

    const auto reconnect = [this] { applyConnection(); };
    connect(settings->port.events(), &AttrEvents::changed, cnc, reconnect);
    connect(settings->baud.events(), &AttrEvents::changed, cnc, reconnect);
    connect(settings->tcpIP.events(), &AttrEvents::changed, cnc, reconnect);
    connect(settings->tcpPort.events(), &AttrEvents::changed, cnc, reconnect);
    connect(settings->connProtocol.events(), &AttrEvents::changed, cnc, reconnect);
    applyConnection();

    // Bounded here too: a period of 0 would poll thousands of times a second.
    const auto applyStatusPeriod = [cnc, settings] {
        cnc->setStatusPollInterval(
            MainSettings::statusPeriodWithinBounds(settings->queryStateTime.value()));
    };
    connect(settings->queryStateTime.events(), &AttrEvents::changed, cnc, applyStatusPeriod);
    applyStatusPeriod();

    const auto axes = [this] { applyAxes(); };
    connect(settings->machineType.events(), &AttrEvents::changed, cnc, axes);
    connect(settings->aAxisType.events(), &AttrEvents::changed, cnc, axes);
    connect(settings->gantryShowAxis.events(), &AttrEvents::changed, cnc, axes);
    connect(settings->latheShowAxis.events(), &AttrEvents::changed, cnc, axes);
    applyAxes();
}

void Application::applyConnection()
{
    // The stop under way applies the settings as they stand at its end.
    if (m_connectionStopping)
        return;
    controller::Controller *cnc = controller();
    controller::connection::Connection *link = cnc->connection.object();
    IMainExecutor *executor = m_mainWindow ? m_mainWindow->mainExecutor() : nullptr;
    if (!executor || !link || !link->isOpen() || !changesOpenLink()) {
        installConnection();
        return;
    }
    // A machine under way is stopped as on the way out before its link goes;
    // the way out judges it by a report asked for now.
    qInfo() << "[app]"
            << "The connection settings changed: the machine is stopped if it is busy before "
               "the link is replaced";
    m_connectionStopping = true;
    executor->stopForExit([this] {
        m_connectionStopping = false;
        // The stop held the queue for the link that goes; the next one
        // starts without that hold.
        if (auto *queue = dynamic_cast<controller::SendQueue *>(controller()->sendQueue.object()))
            queue->setBlocked(false, false, controller::SendQueue::ExitBlock);
        installConnection();
    });
}

bool Application::changesOpenLink() const
{
    const controller::connection::ConnectionSettings *current
        = controller()->connection.object()->settings();
    const MainSettings *settings = m_mainSettings;
    if (settings->connProtocol.value() == MainSettings::Serial) {
        const controller::connection::SerialSettings wanted(
            settings->port.value(), settings->baud.value());
        return !dynamic_cast<const controller::connection::SerialSettings *>(current)
            || current->toString() != wanted.toString();
    }
    const int port = settings->tcpPort.value();
    if (port < 1 || port > 65535)
        return false;
    const controller::connection::TcpSettings wanted(settings->tcpIP.value(), quint16(port));
    return !dynamic_cast<const controller::connection::TcpSettings *>(current)
        || current->toString() != wanted.toString();
}

void Application::installConnection()
{
    controller::Controller *cnc = controller();
    const MainSettings *settings = m_mainSettings;
    if (settings->connProtocol.value() != MainSettings::Serial) {
        const int port = settings->tcpPort.value();
        // Cut to 16 bits, a port outside the range would reach another
        // service: the link stays as it was.
        if (port < 1 || port > 65535) {
            if (port != m_refusedTcpPort)
                qWarning() << "[app]"
                           << "TCP port" << port
                           << "is outside 1-65535; the connection is not opened";
            m_refusedTcpPort = port;
            return;
        }
        m_refusedTcpPort.reset();
        // The wire takes an unsigned 16-bit port: ports above 32767 are common.
        cnc->setTcpConnection(settings->tcpIP.value(), quint16(port));
    } else {
        cnc->setSerialConnection(settings->port.value(), settings->baud.value());
    }
}

void Application::applyAxes()
{
    controller::Axes *axes = controller()->axes.object();
    const int mask = m_mainSettings->showAxis();
    for (int i = 0; i < 6; ++i)
        axes->at(i)->setEnabled((mask & (1 << i)) != 0);
    const QVector3D &direction = m_mainSettings->rotaryAxisDirection();
    axes->a()->setRotationVector(direction.x(), direction.y(), direction.z());
    axes->a()->setLinkedAxis(axes->z());
}

void Application::bindOctant()
{
    connect(
        machineDescriptor(), &machine::MachineDescriptor::changed, this, &Application::applyOctant);
    connect(m_mainSettings->latheCutterOppositeSide.events(), &AttrEvents::changed, this,
        &Application::applyOctant);
    applyOctant();
}

void Application::applyOctant()
{
    switch (machineDescriptor()->machineType()) {
    case machine::Gantry:
        octantView()->setOctant(0);
        break;
    case machine::Lathe:
        octantView()->setOctant(m_mainSettings->latheCutterOppositeSide.value() ? 1 : 2);
        break;
    default:
        break;
    }
}
