#include "controller.h"

#include "axes.h"
#include "cncgrblparams.h"
#include "cncinfo.h"
#include "cncparserstate.h"
#include "command/resetcommand.h"
#include "commandcategory.h"
#include "config/config.h"
#include "config/configkeys.h"
#include "connection/connection.h"
#include "connection/serialconnection.h"
#include "connection/tcpconnection.h"
#include "controllersession.h"
#include "coordinatesystem.h"
#include "executors/controllerexecutioncontext.h"
#include "executors/controllerinfoexecutor.h"
#include "executors/executorlifecyclehelper.h"
#include "executors/programexecutor.h"
#include "executors/readconfigexecutor.h"
#include "linkopening.h"
#include "mainresponsehandler.h"
#include "realtimebytes.h"
#include "sendqueue.h"
#include "status/cncstatus.h"
#include "unlockrestore.h"
#include "util/lastpostable.h"
#include "util/postable.h"
#include "workposition.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <utility>

namespace controller {

using command::Command;
using command::TCommand;

namespace {

// Of several banners waiting in one turn, one reset runs.
constexpr quint64 hardwareResetKey = 0x3e8b51c07d2a94f6ull;
// GRBL's alarm for a reset that cut a motion: the position is lost.
constexpr int resetInMotionAlarm = 3;
// The error's extra that names the station's own reset behind an ALARM:3.
const QString resetByStationKey = QStringLiteral("resetByStation");

// Unsolicited texts of the controller; no command waits for them.
const QLatin1String floatingTexts[] = {
    QLatin1String("'$H'|'$X' to unlock"),
    QLatin1String("ALARM: Soft limit"),
    QLatin1String("ALARM: Hard limit"),
    QLatin1String("Check Door"),
};

// Cheap tests first: every "ok" of a streamed program passes through here.
// The other banner holds a version after the name, as in "Veltran 1.1h".
bool mayBeBanner(const QString &line)
{
    const QLatin1String otherName("veltran");
    return (line.startsWith(QLatin1String("grbl"), Qt::CaseInsensitive)
               || (line.size() >= otherName.size() + 5
                   && line.contains(otherName, Qt::CaseInsensitive)))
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

    using FetchCallback = std::function<void(config::Config *)>;
    struct FetchRequest
    {
        FetchCallback callback;
        QPointer<QObject> context;
    };

    // Which of the station's resets went last, until its banner came.
    enum class OwnReset { None, Opening, OpeningUnseen, Operator, Stop };

    void openLink();
    void endOpening();
    void startReset(OwnReset cause);
    void onConnectionClosed();
    void onHardwareReset();
    void onResetDone(bool spontaneous);
    void registerContextCreator(ProgramExecutor *executor);
    void listExecutor(ProgramExecutor *executor);
    void onCncInfoProgramDone();
    void createSession();
    void fetchConfig(const FetchCallback &callback, QObject *context);
    ReadConfigExecutor *startConfigReading();
    void onConfigFetched(config::Config *fetched);
    void onConfigReaderDestroyed();
    void onConfigChanged(const config::Config::SPtr &difference);
    void readConfigAgain();
    bool canBeAsked() const;
    bool isResetWaiting() const;
    void watchOpenTransport();
    void pollStatus();
    bool isOpen() const { return m_connection->isOpen(); }
    void markResetInMotion(error::Error &error) const;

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
    // Ticks since the last poll while the controller stays silent.
    int m_silentTicks = 0;
    QTimer m_pollTimer;
    QTimer m_resetTimer;
    bool m_readingConfig = false;
    QList<FetchRequest> m_pendingFetches;
    ReadTimings m_readTimings;
    // "$G" reads of whenModesKnown not yet answered.
    int m_modeReadsPending = 0;
    // Set by a reset and cleared by the next command on the wire: a banner
    // meanwhile repeats the reset just handled, with nothing to tear down.
    bool m_freshReset = false;
    UnlockRestore *m_unlockRestore = nullptr;
    // The transport that opened last, until it closes; compared only.
    const QObject *m_openTransport = nullptr;
    // The look at the machine before the reset of a link that has just
    // opened, while it runs.
    QPointer<LinkOpening> m_opening;
    OwnReset m_ownReset = OwnReset::None;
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
    m_unlockRestore = new UnlockRestore(m_queue, q);
    setObject(grblParams, new CncGrblParams(q));
    setObject(coordinateSystem, new CoordinateSystem(q));
    setObject(axes, new Axes(this, q));
    setObject(workPosition, new WorkPosition(this, q));
    setObject(connection, m_connection);
    setObject(parserState, new CncParserState(q));

    m_queue->setLink(m_connection);
    QObject::connect(m_queue, &SendQueue::actualSend, q,
        [this](const QByteArray &bytes) { m_connection->write(bytes); });
    QObject::connect(m_connection, &connection::Connection::closed, q, [this] {
        m_openTransport = nullptr;
        onConnectionClosed();
        m_queue->forgetFraming();
        m_pollTimer.stop();
    });
    QObject::connect(m_connection, &connection::Connection::opened, q, [this] {
        watchOpenTransport();
        // A new link may lead to another controller; a reset keeps it.
        m_queue->forgetFraming();
        openLink();
        m_pollTimer.start();
    });
    // One line per round of the batched calls, each after what the one
    // before it started; the batch's limit leaves the user interface its
    // turns in a burst of replies. Batched rather than queued: a streamed
    // line has two replies, and each queued one cost a posted event.
    QObject::connect(m_connection, &connection::Connection::onLine, q, [this](const QString &line) {
        postBatched(q, [this, line] { m_chain.handleResponseLine(line); });
    });
    QObject::connect(coordinateSystem.object(), &CoordinateSystem::sendCommand, q,
        [this](const QString &text) { m_queue->push(Command::create(text)); });
    QObject::connect(
        m_backgroundTasks.events(), &AttrEvents::changed, q, &Controller::backgroundTasksChanged);
    QObject::connect(parserState.object(), &CncParserState::coordSystemChanged, q,
        [this] { coordinateSystem->select(parserState->coordSystem(), true); });
    // Every line, in the order the controller reads them.
    QObject::connect(m_queue->events(), &QueueEvents::commandQueued, parserState.object(),
        &CncParserState::takeQueued);
    QObject::connect(config.object(), &config::Config::changed, q,
        [this](const config::Config::SPtr &difference) { onConfigChanged(difference); });
    QObject::connect(
        m_queue->events(), &QueueEvents::commandSent, q, [this] { m_freshReset = false; });
    QObject::connect(m_queue, &SendQueue::framingChanged, q, [this](SendQueue::Framing framing) {
        Q_EMIT q->framingChanged();
        if (framing == SendQueue::Framing::NotTaken)
            Q_EMIT q->framingRefused(m_queue->framingRefusal().message());
    });
    QObject::connect(m_connection, &connection::Connection::realtimeWritten, q, [this](char byte) {
        if (byte == realtime::cycleStart)
            m_queue->noteCycleStart();
        // The reset command goes through the queue: this is a stop's or a
        // script's.
        if (byte == realtime::softReset && m_ownReset == OwnReset::None)
            m_ownReset = OwnReset::Stop;
    });
    QObject::connect(m_queue->events(), &QueueEvents::commandSent, q, [this](const TCommand &sent) {
        if (!UnlockRestore::unlocks(sent->text()))
            return;
        QObject::connect(
            sent.data(), &Command::receivedResponse, q, [this](const TCommand &answered) {
                if (answered->isOk())
                    status->releaseAlarmLine();
            });
    });

    m_queue->setBlocked(true, false, SendQueue::ConnectionBlock);
    m_chain.addHandler(this, false);
    m_sessionFactory.registerType<ControllerSession, ControllerSession, Controller *>();

    m_pollTimer.setInterval(defaultStatusPollIntervalMs);
    QObject::connect(&m_pollTimer, &QTimer::timeout, q, [this] { pollStatus(); });
    m_resetTimer.setSingleShot(true);
    QObject::connect(&m_resetTimer, &QTimer::timeout, q, [this] {
        if (!isOpen() || !isResetWaiting())
            return;
        qWarning() << "[ctrl]"
                   << "No banner" << m_readTimings.resetTimeoutMs << "ms after the reset";
        Q_EMIT q->resetUnanswered();
    });
}

Controller::ControllerImpl::~ControllerImpl()
{
    m_pollTimer.stop();
    delete m_opening.data();
    // An executor waiting to start or to retry holds itself; only its abort
    // lets it go.
    const QList<ProgramExecutor *> executors = std::exchange(m_executors, {});
    for (ProgramExecutor *executor : executors) {
        QObject::disconnect(executor, nullptr, q, nullptr);
        QObject::disconnect(executor->signals(), nullptr, q, nullptr);
        executor->abort(true);
    }
}

bool Controller::ControllerImpl::isResetWaiting() const
{
    const auto &sent = m_queue->sentCommands();
    return !sent.isEmpty() && qobject_cast<command::ResetCommand *>(sent.first().data());
}

bool Controller::ControllerImpl::canBeAsked() const
{
    return isOpen() && !isResetWaiting() && m_unansweredPolls < maxUnansweredPolls
        && m_info->isValid();
}

void Controller::ControllerImpl::pollStatus()
{
    if (!isOpen())
        return;
    status->countPoll(m_pollTimer.interval(), m_queue->isHoming());
    // A reset waiting for its banner takes every line; a report would be lost.
    if (isResetWaiting())
        return;
    // A controller that reports only when asked would otherwise never
    // report again after one long silence (a move behind a full planner).
    if (m_unansweredPolls >= maxUnansweredPolls && ++m_silentTicks < slowPollTicks)
        return;
    m_silentTicks = 0;
    m_connection->writeByte(realtime::statusQuery);
    if (m_unansweredPolls < maxUnansweredPolls)
        ++m_unansweredPolls;
}

void Controller::ControllerImpl::watchOpenTransport()
{
    const QObject *transport = m_connection->implementation();
    m_openTransport = transport;
    // New settings replace an open transport without a closed signal; the
    // link is down all the same.
    QObject::connect(transport, &QObject::destroyed, q, [this, transport] {
        if (m_openTransport != transport)
            return;
        m_openTransport = nullptr;
        // Posted: the connection is still in the middle of the replacement.
        post([this] {
            if (m_openTransport)
                return;
            qDebug() << "[ctrl]"
                     << "Connection replaced while open";
            onConnectionClosed();
            m_queue->forgetFraming();
            m_pollTimer.stop();
        });
    });
}

// The link's reset waits for a look at the machine: a reset into a motion
// would lose the position.
void Controller::ControllerImpl::openLink()
{
    onConnectionClosed();
    m_queue->setBlocked(false, false, SendQueue::ConnectionBlock);
    // Nothing of an earlier connection may hold the queue; nothing but the
    // polls and a stop's real-time bytes goes until the reset.
    m_queue->setBlocked(false, false, SendQueue::AbortBlock);
    m_queue->setBlocked(true, false, SendQueue::ResetBlock);
    m_unansweredPolls = 0;
    m_freshReset = false;
    m_opening = new LinkOpening(
        q, m_readTimings.unseenResetMs, [this](const QString &account, bool atRest) {
            startReset(atRest ? OwnReset::Opening : OwnReset::OpeningUnseen);
            if (!account.isEmpty())
                Q_EMIT q->openingFound(account);
        });
    QObject::connect(m_opening, &LinkOpening::told, q, &Controller::openingFound);
    pollStatus();
}

void Controller::ControllerImpl::endOpening()
{
    if (!m_opening)
        return;
    // Maybe from within its own call.
    m_opening->end();
    m_opening->deleteLater();
    m_opening = nullptr;
}

void Controller::ControllerImpl::startReset(OwnReset cause)
{
    onConnectionClosed();
    m_queue->setBlocked(false, false, SendQueue::ConnectionBlock);
    m_unansweredPolls = 0;
    m_ownReset = cause;
    Q_EMIT q->reseting(false);

    const QSharedPointer<command::ResetCommand> reset
        = SharedPtrDelayedDelete::makeShared<command::ResetCommand>(
            &m_chain, command::CommandContext::Ptr());
    // Its answer is the banner, unless the queue refused it (the station is
    // closing).
    QObject::connect(reset.data(), &Command::receivedResponse, q, [this](const TCommand &answered) {
        if (!answered->finalError().isSet())
            onResetDone(false);
    });
    QObject::connect(reset.data(), &Command::done, q,
        [this] { m_queue->setBlocked(false, false, SendQueue::ResetBlock); });
    // Nothing of an earlier connection may hold the queue, an abort that the
    // close cut short included.
    m_queue->setBlocked(false, false, SendQueue::AbortBlock);
    m_queue->setBlocked(false, true, SendQueue::ResetBlock);
    m_queue->push(reset);
    m_queue->setBlocked(true, false, SendQueue::ResetBlock);
    m_resetTimer.start(m_readTimings.resetTimeoutMs);
}

void Controller::ControllerImpl::onConnectionClosed()
{
    m_resetTimer.stop();
    endOpening();
    m_ownReset = OwnReset::None;
    if (m_session) {
        delete m_session;
        m_session = nullptr;
    }
    m_queue->setBlocked(true, false, SendQueue::ConnectionBlock);
    coordinateSystem->clearSaved();
    m_info->clear();
    status->reset();
    parserState->reset();
    // A reset puts the controller's own modes back; a later unlock must not
    // bring those of a run long over.
    m_unlockRestore->forget();
    grblParams->clear();
    m_queue->remove(true, nullptr);
    // The link is gone or the controller restarts: it holds nothing.
    m_queue->forgetUnanswered();

    const QList<ProgramExecutor *> executors = m_executors;
    m_executors.clear();
    for (ProgramExecutor *executor : executors) {
        QObject::disconnect(executor, nullptr, q, nullptr);
        QObject::disconnect(executor->signals(), nullptr, q, nullptr);
        // Forced: an ordinary abort would stop the machine after the link is
        // gone, or on the controller that has just been reset.
        executor->abort(true);
    }

    if (m_readingConfig) {
        m_readingConfig = false;
        const QList<FetchRequest> requests = std::exchange(m_pendingFetches, {});
        for (const FetchRequest &request : requests) {
            if (request.context && request.callback)
                request.callback(nullptr);
        }
        Q_EMIT q->readingConfigChanged(false);
    }
}

void Controller::ControllerImpl::onHardwareReset()
{
    // A stop of the link's opening resets plain GRBL itself once the
    // machine rests; so may the controller, by itself, while it is looked at.
    const bool looking = m_opening;
    const QString account = looking ? m_opening->accountOfReset() : QString();
    onConnectionClosed();
    m_queue->setBlocked(false, false, SendQueue::ConnectionBlock);
    if (looking)
        m_queue->setBlocked(false, false, SendQueue::ResetBlock);
    m_unansweredPolls = 0;
    Q_EMIT q->reseting(true);
    onResetDone(true);
    if (!account.isEmpty())
        Q_EMIT q->openingFound(account);
}

void Controller::ControllerImpl::onResetDone(bool spontaneous)
{
    qDebug() << "[ctrl]"
             << "onResetDone";
    m_resetTimer.stop();
    // An ALARM:3 of this reset came before its banner.
    m_ownReset = OwnReset::None;
    m_freshReset = true;
    // Drops the queue's hold on the reset command, whose release lifts the
    // reset block.
    m_queue->remove(true, nullptr);
    m_queue->forgetUnanswered();

    // Asked once per link: the answer without the frame told what it is.
    if (m_queue->framing() == SendQueue::Framing::NotTaken) {
        qDebug() << "[ctrl]"
                 << "No identification: the controller does not take the framing";
        Q_EMIT q->reseted(spontaneous);
        return;
    }
    const QSharedPointer<CncInfoExecutor> executor
        = SharedPtrDelayedDelete::makeShared<CncInfoExecutor>();
    executor->setResponseTimeout(m_readTimings.infoResponseTimeoutMs);
    executor->setRetryDelay(m_readTimings.retryDelayMs);
    registerContextCreator(executor.data());
    QObject::connect(executor.data(), &CncInfoExecutor::badFwVersion, q, &Controller::badFwVersion);
    QObject::connect(
        executor.data(), &CncInfoExecutor::unidentified, q, &Controller::identificationFailed);
    QObject::connect(
        executor->signals(), &ExecutableSignals::done, q, [this] { onCncInfoProgramDone(); });
    executor->lifecycleHelper()->startWhenInactive(q);
    listExecutor(executor.data());
    Q_EMIT q->reseted(spontaneous);
}

// Registering an executor takes two steps, which the reset and the read
// place apart: its runs get a context of this controller, and it is listed
// so that the close sequence can abort it.
void Controller::ControllerImpl::registerContextCreator(ProgramExecutor *executor)
{
    Controller *controller = q;
    executor->contextFactory().registerCreator<ExecutionContext>(
        [controller]() -> ExecutionContext * {
            return new ControllerExecutionContext(controller);
        });
}

void Controller::ControllerImpl::listExecutor(ProgramExecutor *executor)
{
    m_executors.append(executor);
    QObject::connect(
        executor, &QObject::destroyed, q, [this, executor] { m_executors.removeOne(executor); });
}

void Controller::ControllerImpl::onCncInfoProgramDone()
{
    if (!m_info->isValid())
        return;
    qDebug() << "[ctrl]"
             << "onCncInfoProgramDone success. Need to read config.";
    fetchConfig([this](config::Config *) { createSession(); }, q);
}

void Controller::ControllerImpl::createSession()
{
    ControllerSession *session = nullptr;
    try {
        session = static_cast<ControllerSession *>(m_sessionFactory.create<ControllerSession>(q));
    } catch (const std::exception &e) {
        // Reached from a signal: nothing may escape.
        qCritical() << "[ctrl]"
                    << "No session created:" << e.what();
        return;
    }
    delete m_session;
    m_session = session;
    Q_EMIT q->newSession(m_session);
}

void Controller::ControllerImpl::fetchConfig(const FetchCallback &callback, QObject *context)
{
    const QPointer<QObject> receiver(context);
    if (!canBeAsked()) {
        if (receiver && callback)
            callback(nullptr);
        return;
    }
    if (m_readingConfig) {
        if (receiver && callback)
            m_pendingFetches.append({ callback, receiver });
        return;
    }
    ReadConfigExecutor *reader = startConfigReading();
    if (reader && receiver && callback)
        QObject::connect(reader, &ReadConfigExecutor::done, receiver.data(), callback);
}

ReadConfigExecutor *Controller::ControllerImpl::startConfigReading()
{
    const QSharedPointer<ReadConfigExecutor> reader
        = SharedPtrDelayedDelete::makeShared<ReadConfigExecutor>();
    reader->setResponseTimeout(m_readTimings.configResponseTimeoutMs);
    reader->setRetryDelay(m_readTimings.retryDelayMs);
    registerContextCreator(reader.data());
    QObject::connect(reader.data(), &ReadConfigExecutor::done, q,
        [this](config::Config *config) { onConfigFetched(config); });
    try {
        reader->start();
    } catch (const std::exception &e) {
        qCritical() << "[ctrl]"
                    << "Configuration read not started:" << e.what();
    }
    listExecutor(reader.data());
    if (!m_readingConfig) {
        m_readingConfig = true;
        Q_EMIT q->readingConfigChanged(true);
    }
    QObject::connect(reader.data(), &QObject::destroyed, q, [this] { onConfigReaderDestroyed(); });
    return reader.data();
}

void Controller::ControllerImpl::onConfigFetched(config::Config *fetched)
{
    if (!fetched)
        return;
    qDebug() << "[ctrl]"
             << "Configuration is fetched!";
    config->merge(*fetched, true);
}

void Controller::ControllerImpl::onConfigReaderDestroyed()
{
    if (!m_pendingFetches.isEmpty() && canBeAsked()) {
        ReadConfigExecutor *reader = startConfigReading();
        const QList<FetchRequest> requests = std::exchange(m_pendingFetches, {});
        for (const FetchRequest &request : requests) {
            if (request.context && request.callback)
                QObject::connect(
                    reader, &ReadConfigExecutor::done, request.context.data(), request.callback);
        }
        return;
    }
    if (!m_readingConfig)
        return;
    m_readingConfig = false;
    const QList<FetchRequest> requests = std::exchange(m_pendingFetches, {});
    for (const FetchRequest &request : requests) {
        if (request.context && request.callback)
            request.callback(nullptr);
    }
    Q_EMIT q->readingConfigChanged(false);
}

void Controller::ControllerImpl::onConfigChanged(const config::Config::SPtr &difference)
{
    if (!difference)
        return;
    if (!difference->isFromController()) {
        if (m_readingConfig)
            qWarning() << "[ctrl]"
                       << "Config changed while reading";
        const QStringList lines = difference->toStringList();
        for (const QString &line : lines) {
            const TCommand command = q->send(line);
            // A refused value would otherwise stay in the station's image.
            QObject::connect(
                command.data(), &Command::receivedResponse, q, [this](const TCommand &answered) {
                    if (answered->isError())
                        readConfigAgain();
                });
        }
    }
    if (difference->contains(config::ConfigKeys::TOOL_MODE))
        m_queue->remove(true, m_contextB.data());
}

void Controller::ControllerImpl::readConfigAgain()
{
    qDebug() << "[ctrl]"
             << "Configuration value refused, reading the configuration again";
    // A request, not a bare read: a read already running may have been sent
    // before the refused value and must not stand for the new one.
    fetchConfig([](config::Config *) {}, q);
}

bool Controller::ControllerImpl::handleResponseLine(const QString &line)
{
    if (line.isEmpty())
        return true;
    if (mayBeBanner(line)) {
        qDebug() << "[ctrl]"
                 << "hardware reset";
        if (!m_freshReset) {
            m_freshReset = true;
            LastPostable::get(hardwareResetKey, q)->post([this] { onHardwareReset(); });
        }
        return false;
    }
    if (line.startsWith(QLatin1Char('<'))) {
        const quint64 readBefore = status->reportCount();
        status->handleResponseLine(line);
        m_unansweredPolls = 0;
        if (m_opening && status->reportCount() > readBefore)
            m_opening->takeReport();
        return true;
    }
    error::Error error = errorOfLine(line);
    if (error.isSet()) {
        const bool alarm
            = error::CommandCategory::type(error) == error::CommandCategory::AlarmReply;
        qDebug() << "[ctrl]" << (alarm ? "Received alarm id" : "Received error id") << error.code();
        // The next report may still show the state before the alarm; what
        // would send meanwhile must already see it.
        if (alarm)
            status->takeAlarmLine();
        // Whoever reset it, the controller no longer knows where it is.
        if (alarm && error.code() == resetInMotionAlarm)
            markResetInMotion(error);
        Q_EMIT q->responseError(error);
    }
    for (const QLatin1String &text : floatingTexts) {
        // A streamed line's "ok" is shorter than any of them.
        if (line.size() >= text.size() && line.contains(text)) {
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

void Controller::ControllerImpl::markResetInMotion(error::Error &error) const
{
    const char *logged = nullptr;
    QString told;
    switch (m_ownReset) {
    case OwnReset::None:
        break;
    case OwnReset::Opening:
        logged = "the reset of the link's opening, after a report of rest";
        told = Controller::tr("It was the station's own reset, sent when the link opened once a "
                              "report showed the machine at rest, that stopped it: the machine "
                              "started moving after that report.");
        break;
    case OwnReset::OpeningUnseen:
        logged = "the reset of the link's opening, of a controller not seen";
        told = Controller::tr("It was the station's own reset that stopped it: sent when the "
                              "link opened, to a controller that had answered no status poll.");
        break;
    case OwnReset::Operator:
        logged = "the operator's Reset";
        told = Controller::tr("It was the station's reset, asked for with Reset, that stopped "
                              "it.");
        break;
    case OwnReset::Stop:
        logged = "a soft reset of its own, a stop's or a script's";
        told = Controller::tr("It was a soft reset that the station sent itself, a stop's or a "
                              "script's, that stopped it.");
        break;
    }
    if (!logged) {
        qWarning() << "[ctrl]"
                   << "The controller was reset in motion (ALARM:3): the position was lost; "
                      "home the machine or set its zero again";
        return;
    }
    qWarning() << "[ctrl]"
               << "The controller was reset in motion (ALARM:3): the position was lost; "
                  "home the machine or set its zero again. The station's own reset did it:"
               << logged;
    error.setExtra(resetByStationKey, told);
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
{
    // Sessions travel in queued connections and spies too.
    qRegisterMetaType<ControllerSession *>();
}

Controller::~Controller() { m_impl.reset(); }

void Controller::setStatusPollInterval(int ms) { m_impl->m_pollTimer.setInterval(ms); }

int Controller::unansweredPolls() const { return m_impl->m_unansweredPolls; }

GenericFactory<ControllerSession> &Controller::sessionFactory() { return m_impl->m_sessionFactory; }

UnlockRestore *Controller::unlockRestore() const { return m_impl->m_unlockRestore; }

TCommand Controller::readParserState()
{
    const TCommand command = Command::create(QStringLiteral("$G"), m_impl->m_contextB);
    CncParserState *parser = m_impl->parserState.object();
    const quint64 changesBefore = parser->changesQueued();
    connect(command.data(), &Command::receivedResponse, parser,
        [parser, changesBefore](
            const TCommand &answered) { parser->takeReply(answered, changesBefore); });
    m_impl->m_queue->push(command);
    return command;
}

void Controller::whenModesKnown(QObject *receiver, const std::function<void(bool known)> &then)
{
    const CncParserState *parser = m_impl->parserState.object();
    if (m_impl->m_modeReadsPending == 0 && parser->isModalKnown()) {
        then(true);
        return;
    }
    // Behind any read still pending, so that what the callers send keeps
    // the order of their calls.
    ++m_impl->m_modeReadsPending;
    const TCommand read = readParserState();
    const QPointer<QObject> alive = receiver;
    const auto finish = [this, alive, then](bool known) {
        --m_impl->m_modeReadsPending;
        if (!known)
            qWarning() << "[ctrl]"
                       << "The controller's units and distance mode are not known: lines "
                          "of millimetre values are not sent";
        if (alive)
            then(known);
    };
    Command *raw = read.data();
    connect(raw, &Command::receivedResponse, this,
        [parser, finish](const TCommand &) { finish(parser->isModalKnown()); });
    connect(raw, &Command::done, this, [raw, finish] {
        if (!raw->isOk() && !raw->isError())
            finish(false);
    });
}

void Controller::sendInMillimetres(
    const QStringList &lines, const command::CommandContext::Ptr &context)
{
    if (lines.isEmpty())
        return;
    whenModesKnown(this, [this, lines, context](bool known) {
        if (known)
            sendLines(m_impl->parserState->inMillimetres(lines), context);
    });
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

bool Controller::takesLines() const
{
    return isOnlineWithoutMpg() && m_impl->m_queue->framing() == SendQueue::Framing::Taken;
}

QString Controller::linesRefusedReason() const
{
    if (!m_impl->isOpen())
        return {};
    if (m_impl->m_opening)
        return LinkOpening::linesRefusedReason();
    return m_impl->m_queue->framingRefusal().message();
}

void Controller::reset()
{
    // Without a link the open sequence would lift the connection block and
    // let commands into a queue that nothing drains.
    if (!m_impl->isOpen()) {
        qDebug() << "[ctrl]"
                 << "Reset ignored: the connection is closed";
        return;
    }
    m_impl->startReset(ControllerImpl::OwnReset::Operator);
}

void Controller::fetchConfig(
    const std::function<void(config::Config *)> &callback, QObject *context)
{
    m_impl->fetchConfig(callback, context);
}

void Controller::setReadTimings(const ReadTimings &timings) { m_impl->m_readTimings = timings; }

QString Controller::resetByStation(const error::Error &error)
{
    return error.extra(resetByStationKey).toString();
}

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
