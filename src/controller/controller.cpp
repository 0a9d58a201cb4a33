#include "controller.h"

#include "axes.h"
#include "cncgrblparams.h"
#include "cncinfo.h"
#include "cncparserstate.h"
#include "command/resetcommand.h"
#include "commandcategory.h"
#include "config/config.h"
#include "connection/connection.h"
#include "connection/serialconnection.h"
#include "connection/tcpconnection.h"
#include "controllersession.h"
#include "coordinatesystem.h"
#include "executors/controllerexecutioncontext.h"
#include "executors/programexecutor.h"
#include "mainresponsehandler.h"
#include "sendqueue.h"
#include "status/cncstatus.h"
#include "util/postable.h"
#include "workposition.h"

#include <QDebug>
#include <QTimer>

namespace controller {

using command::Command;
using command::TCommand;

namespace {

// Unsolicited texts of the controller; no command waits for them.
const QLatin1String floatingTexts[] = {
    QLatin1String("'$H'|'$X' to unlock"),
    QLatin1String("ALARM: Soft limit"),
    QLatin1String("ALARM: Hard limit"),
    QLatin1String("Check Door"),
};

// Cheap tests first: every "ok" of a streamed program passes through here.
bool mayBeBanner(const QString &line)
{
    return (line.startsWith(QLatin1String("grbl"), Qt::CaseInsensitive)
               || line.contains(QLatin1String("veltran"), Qt::CaseInsensitive))
        && command::ResetCommand::isBanner(line);
}

error::Error errorOfLine(const QString &line)
{
    if (!line.contains(QLatin1Char(':')))
        return {};
    return error::CommandCategory::fromResponse(line);
}

} // namespace

class Controller::ControllerImpl : public Postable, public CncDataProvider, public IResponseHandler
{
public:
    explicit ControllerImpl(Controller *owner);
    ~ControllerImpl() override;

    bool handleResponseLine(const QString &line) override;

    void onConnectionOpened();
    void onConnectionClosed();
    void registerExecutionContext(ProgramExecutor *executor);
    void pollStatus();
    bool isOpen() const { return m_connection->isOpen(); }

    template <class Settings, class Transport> void selectTransport();

    Controller *q;
    QSharedPointer<CncInfo> m_info;
    SendQueue *m_queue = nullptr;
    connection::Connection *m_connection;
    // "$#" reads run in A, "$G" reads in B, so each kind can be dropped alone.
    command::CommandContext::Ptr m_contextA;
    command::CommandContext::Ptr m_contextB;
    MainResponseHandler m_chain;
    QList<ProgramExecutor *> m_executors;
    ControllerSession *m_session = nullptr;
    GenericFactory<ControllerSession> m_sessionFactory;
    BackgroundTasksAttribute m_backgroundTasks;
    int m_unansweredPolls = 0;
    QTimer m_pollTimer;
    bool m_readingConfig = false;
};

Controller::ControllerImpl::ControllerImpl(Controller *owner)
    : Postable(owner)
    , q(owner)
    , m_info(new CncInfo)
    , m_connection(new connection::Connection(owner))
    , m_contextA(SharedPtrDelayedDelete::makeShared<command::InternalContext>())
    , m_contextB(SharedPtrDelayedDelete::makeShared<command::InternalContext>())
{
    q->setSource(this);

    setObject(info, m_info.data());
    setObject(config, config::Config::createWithDefaults(*m_info, q));
    auto *cncStatus = new CncStatus(q);
    setObject(status, cncStatus);
    m_queue = new SendQueue(cncStatus, q);
    setObject<ISendQueue>(sendQueue, m_queue);
    setObject(grblParams, new CncGrblParams(q));
    setObject(coordinateSystem, new CoordinateSystem(q));
    setObject(axes, new Axes(this, q));
    setObject(workPosition, new WorkPosition(this, q));
    setObject(connection, m_connection);
    setObject(parserState, new CncParserState(q));

    QObject::connect(m_queue, &SendQueue::actualSend, q,
        [this](const QByteArray &bytes) { m_connection->write(bytes); });
    QObject::connect(m_connection, &connection::Connection::closed, q, [this] {
        onConnectionClosed();
        m_pollTimer.stop();
    });
    QObject::connect(m_connection, &connection::Connection::opened, q, [this] {
        onConnectionOpened();
        m_pollTimer.start();
    });
    // One line per turn of the event loop, so a burst of replies never
    // starves the user interface.
    QObject::connect(
        m_connection, &connection::Connection::onLine, q,
        [this](const QString &line) { m_chain.handleResponseLine(line); }, Qt::QueuedConnection);
    QObject::connect(coordinateSystem.object(), &CoordinateSystem::sendCommand, q,
        [this](const QString &text) { m_queue->push(Command::create(text)); });
    QObject::connect(
        m_backgroundTasks.events(), &AttrEvents::changed, q, &Controller::backgroundTasksChanged);
    QObject::connect(parserState.object(), &CncParserState::coordSystemChanged, q,
        [this] { coordinateSystem->select(parserState->coordSystem(), true); });

    m_queue->setBlocked(true, false, SendQueue::ConnectionBlock);
    m_chain.addHandler(this, false);
    m_sessionFactory.registerType<ControllerSession, ControllerSession, Controller *>();

    m_pollTimer.setInterval(defaultStatusPollIntervalMs);
    QObject::connect(&m_pollTimer, &QTimer::timeout, q, [this] { pollStatus(); });
}

Controller::ControllerImpl::~ControllerImpl() { m_pollTimer.stop(); }

void Controller::ControllerImpl::pollStatus()
{
    if (!isOpen())
        return;
    // A reset waiting for its banner takes every line; a report would be lost.
    const auto &sent = m_queue->sentCommands();
    if (!sent.isEmpty() && qobject_cast<command::ResetCommand *>(sent.first().data()))
        return;
    if (m_unansweredPolls >= maxUnansweredPolls)
        return;
    m_connection->writeByte('?');
    ++m_unansweredPolls;
}

void Controller::ControllerImpl::onConnectionOpened()
{
    onConnectionClosed();
    m_queue->setBlocked(false, false, SendQueue::ConnectionBlock);
    // Nothing of an earlier connection may hold the queue, an abort that the
    // close cut short included.
    m_queue->setBlocked(false, true, SendQueue::ResetBlock);
    m_unansweredPolls = 0;
}

void Controller::ControllerImpl::onConnectionClosed()
{
    if (m_session) {
        delete m_session;
        m_session = nullptr;
    }
    m_queue->setBlocked(true, false, SendQueue::ConnectionBlock);
    coordinateSystem->clearSaved();
    m_info->clear();
    status->reset();
    parserState->reset();
    grblParams->clear();
    m_queue->remove(true, nullptr);

    const QList<ProgramExecutor *> executors = m_executors;
    m_executors.clear();
    for (ProgramExecutor *executor : executors) {
        QObject::disconnect(executor, nullptr, q, nullptr);
        QObject::disconnect(executor->signals(), nullptr, q, nullptr);
        executor->abort(false);
    }
}

void Controller::ControllerImpl::registerExecutionContext(ProgramExecutor *executor)
{
    Controller *controller = q;
    executor->contextFactory().registerCreator<ExecutionContext>(
        [controller]() -> ExecutionContext * {
            return new ControllerExecutionContext(controller);
        });
    m_executors.append(executor);
    QObject::connect(
        executor, &QObject::destroyed, q, [this, executor] { m_executors.removeOne(executor); });
}

bool Controller::ControllerImpl::handleResponseLine(const QString &line)
{
    if (line.isEmpty())
        return true;
    if (mayBeBanner(line)) {
        qDebug() << "[ctrl]"
                 << "hardware reset";
        return false;
    }
    if (line.startsWith(QLatin1Char('<'))) {
        status->handleResponseLine(line);
        m_unansweredPolls = 0;
        return true;
    }
    const error::Error error = errorOfLine(line);
    if (error.isSet()) {
        const bool alarm
            = error::CommandCategory::type(error) == error::CommandCategory::AlarmReply;
        qDebug() << "[ctrl]" << (alarm ? "Received alarm id" : "Received error id") << error.code();
        Q_EMIT q->responseError(error);
    }
    for (const QLatin1String &text : floatingTexts) {
        if (line.contains(text)) {
            qDebug() << "[ctrl]"
                     << "floating response:" << line;
            Q_EMIT q->floatingResponse(line);
            return true;
        }
    }
    if (!m_queue->handleResponseLine(line))
        qWarning() << "[ctrl]"
                   << "Unhandled non floating response: " << line;
    return true;
}

template <class Settings, class Transport> void Controller::ControllerImpl::selectTransport()
{
    // A change of kind must read as a change of settings, whatever the values.
    if (!dynamic_cast<const Settings *>(m_connection->settings())) {
        m_connection
            ->registerType<connection::ConnectionImpl, Transport, connection::Connection *>();
        m_connection->replaceSettings(new Settings);
    }
}

Controller::Controller(QObject *parent)
    : QObject(parent)
    , command::CommandSender(this)
    , m_impl(new ControllerImpl(this))
{ }

Controller::~Controller() { m_impl.reset(); }

void Controller::setStatusPollInterval(int ms) { m_impl->m_pollTimer.setInterval(ms); }

GenericFactory<ControllerSession> &Controller::sessionFactory() { return m_impl->m_sessionFactory; }

TCommand Controller::readParserState()
{
    const TCommand command = Command::create(QStringLiteral("$G"), m_impl->m_contextB);
    CncParserState *parser = m_impl->parserState.object();
    connect(command.data(), &Command::receivedResponse, parser,
        [parser](const TCommand &answered) { parser->parse(answered->responseText()); });
    m_impl->m_queue->push(command);
    return command;
}

TCommand Controller::readGrblParams()
{
    const TCommand command = Command::create(QStringLiteral("$#"), m_impl->m_contextA);
    CncGrblParams *params = m_impl->grblParams.object();
    connect(command.data(), &Command::receivedResponse, params,
        [params](const TCommand &answered) { params->parse(answered->responses()); });
    Command *raw = command.data();
    connect(raw, &Command::done, params, [params, raw] {
        if (raw->isOk())
            params->dump();
        else
            qDebug() << "[ctrl]"
                     << "Reading GRBL params failed: response is not OK.";
    });
    m_impl->m_queue->push(command);
    return command;
}

const BackgroundTaskList &Controller::backgroundTasks() const
{
    return m_impl->m_backgroundTasks.value();
}

void Controller::setBackgroundTasks(const BackgroundTaskList &tasks)
{
    m_impl->m_backgroundTasks.setValue(tasks);
}

ControllerSession *Controller::session() const { return m_impl->m_session; }

bool Controller::isReadingConfig() const { return m_impl->m_readingConfig; }

bool Controller::isOnlineWithoutMpg() const
{
    return m_impl->isOpen() && m_impl->status->isDesktopAppMode();
}

bool Controller::isOnlineWithValidStatus() const
{
    return isOnlineWithoutMpg() && m_impl->status->isValid();
}

void Controller::reset() { m_impl->onConnectionOpened(); }

void Controller::setSerialConnection(const QString &portName, int baudRate)
{
    m_impl->selectTransport<connection::SerialSettings, connection::SerialConnection>();
    m_impl->m_connection->setSettings(new connection::SerialSettings(portName, baudRate));
}

void Controller::setTcpConnection(const QString &host, quint16 port)
{
    m_impl->selectTransport<connection::TcpSettings, connection::TCPConnection>();
    m_impl->m_connection->setSettings(new connection::TcpSettings(host, port));
}

} // namespace controller
