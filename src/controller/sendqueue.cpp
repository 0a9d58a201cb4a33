#include "sendqueue.h"

#include "commandcategory.h"
#include "controller/status/cncstatus.h"

#include <QDebug>

namespace controller {

using command::TCommand;

namespace {

// What the controller itself answers to a line longer than its buffer.
const QString lineOverflowReply = QStringLiteral("error:11");

const error::Error &lineOverflowError()
{
    static const error::Error error = error::CommandCategory::fromResponse(lineOverflowReply);
    return error;
}

} // namespace

SendQueue::SendQueue(CncStatus *status, QObject *parent)
    : SequenceNumber(parent)
    , Postable(this)
    , m_progress(new CommandProgress(this))
    , m_status(status)
{
    connect(m_status, &CncStatus::maxBufferSizeChanged, this, &SendQueue::updateBufferSize);
    connect(
        m_progress, &CommandProgress::commandChanged, events(), &QueueEvents::activeCommandChanged);
}

SendQueue::~SendQueue() = default;

int SendQueue::sentBytes() const
{
    int bytes = 0;
    for (const TCommand &command : m_sent)
        bytes += wireSize(command);
    return bytes;
}

int SendQueue::queuedCount(command::CommandContext *context) const
{
    if (!context)
        return int(m_waiting.size());
    return int(std::count_if(m_waiting.cbegin(), m_waiting.cend(),
        [context](const TCommand &command) { return command->context().data() == context; }));
}

bool SendQueue::push(const TCommand &command)
{
    if (command->text().isEmpty() || isBlocked())
        return false;
    if (!m_status->isDesktopAppMode() && !m_status->isMobileAppMode()) {
        qWarning() << "[queue]"
                   << "Unknown app mode, ignore command [" << command->text() << "]!";
        remove(true, nullptr);
        return false;
    }
    return enqueue(command);
}

bool SendQueue::enqueue(const TCommand &command)
{
    if (!isAllowedInMode(command))
        return false;
    if (m_waiting.empty() && canSend(command))
        return send(command);
    if (wireSize(command) > m_limit) {
        fail(command, lineOverflowReply, lineOverflowError());
        return false;
    }
    m_waiting.push_back(command);
    return true;
}

bool SendQueue::isAllowedInMode(const TCommand &command) const
{
    if (!m_status->isMobileAppMode())
        return true;
    return command->text() == QLatin1String("$MPG=0") || command->text() == QLatin1String("$BT");
}

bool SendQueue::canSend(const TCommand &command) const
{
    return sentBytes() + wireSize(command) <= m_limit;
}

bool SendQueue::send(const TCommand &command)
{
    int number = -1;
    error::Error refusal;
    const QByteArray bytes = frame(command, &number, &refusal);
    if (bytes.isEmpty()) {
        fail(command, QStringLiteral("error: ") + refusal.message(), refusal);
        return false;
    }
    connect(command.data(), &command::Command::done, this, &SendQueue::onCommandDone);
    connect(
        command.data(), &command::Command::responseTimeout, this, &SendQueue::onResponseTimeout);
    m_sent.append(command);
    if (number >= 0)
        m_progress->addSentCommand(command, number);
    Q_EMIT actualSend(bytes);
    command->markSent();
    Q_EMIT events()->commandSent(command);
    if (m_written.empty())
        postBatched(this, [this] { announceWritten(); });
    m_written.push_back(command);
    return true;
}

void SendQueue::announceWritten()
{
    // Taken first: a receiver may send, which starts the next announcement.
    // The lists are handed round, so that neither allocates once grown.
    std::vector<TCommand> written;
    written.swap(m_writtenSpare);
    written.swap(m_written);
    for (const TCommand &command : written)
        Q_EMIT events()->commandWritten(command);
    written.clear();
    if (m_writtenSpare.capacity() < written.capacity())
        m_writtenSpare.swap(written);
}

void SendQueue::onCommandDone()
{
    // One refill a turn does for any number of finished commands, and none
    // is needed while nothing waits: a push sends at once what fits.
    if (m_refillPending || m_waiting.empty())
        return;
    m_refillPending = true;
    postBatched(this, [this] {
        m_refillPending = false;
        sendWaiting();
    });
}

void SendQueue::sendWaiting()
{
    while (!m_waiting.empty()) {
        const TCommand next = m_waiting.front();
        if (canSend(next)) {
            m_waiting.pop_front();
            send(next);
        } else if (wireSize(next) > m_limit) {
            // It would never fit and would hold back everything behind it.
            m_waiting.pop_front();
            fail(next, lineOverflowReply, lineOverflowError());
        } else {
            break;
        }
    }
}

void SendQueue::fail(const TCommand &command, const QString &reply, const error::Error &error)
{
    qWarning() << "[queue]"
               << "Command not sent:" << command->text() << reply;
    // Answered on a later turn, as a reply from the controller would be.
    post([command, reply, error] { command->addFinalError(reply, error); });
}

void SendQueue::onResponseTimeout(const TCommand &command) { m_sent.removeOne(command); }

void SendQueue::remove(bool includeSent, command::CommandContext *context)
{
    if (!context) {
        if (includeSent)
            m_sent.clear();
        m_waiting.clear();
        return;
    }
    const auto ofContext
        = [context](const TCommand &command) { return command->context().data() == context; };
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), ofContext), m_waiting.end());
    if (includeSent)
        m_sent.erase(std::remove_if(m_sent.begin(), m_sent.end(), ofContext), m_sent.end());
}

void SendQueue::dump() const
{
    qDebug() << "[queue]"
             << "SendQueue::dump() start";
    qDebug() << "[queue]"
             << "Sent command count: " << m_sent.size();
    for (const TCommand &command : m_sent)
        qDebug().noquote() << "[queue]"
                           << "Cmd: " << command->dumpText();
    qDebug() << "[queue]"
             << "Commands in queue: " << m_waiting.size();
    for (const TCommand &command : m_waiting)
        qDebug().noquote() << "[queue]"
                           << "Cmd: " << command->dumpText();
    qDebug() << "[queue]"
             << "SendQueue::dump() end";
}

const QVariantMap &SendQueue::activeCommandProperties() const
{
    return m_progress->activeCommandProperties();
}

bool SendQueue::handleResponseLine(const QString &line)
{
    if (m_progress->handleResponseLine(line))
        return true;
    if (m_sent.isEmpty())
        return false;
    QString reply = line;
    const TCommand command = takeCommand(reply);
    if (!command)
        return false;
    const bool final = std::any_of(m_finalPrefixes.cbegin(), m_finalPrefixes.cend(),
        [&reply](const QString &prefix) { return reply.startsWith(prefix); });
    if (final) {
        command->addFinalResponse(reply);
        m_sent.removeOne(command);
    } else {
        command->addResponse(reply);
    }
    return true;
}

void SendQueue::setBlocked(bool block, bool clear, int id)
{
    const bool wasBlocked = isBlocked();
    if (block)
        m_blockers.insert(id);
    else
        m_blockers.remove(id);
    if (clear)
        remove(true, nullptr);
    if (wasBlocked != isBlocked())
        Q_EMIT events()->blockedChanged(isBlocked());
}

std::function<void()> SendQueue::scopedUnblock(int id)
{
    const bool wasBlocked = m_blockers.contains(id);
    m_blockers.remove(id);
    return [this, id, wasBlocked] { setBlocked(wasBlocked, false, id); };
}

void SendQueue::updateBufferSize()
{
    if (m_status->isValid()) {
        const int candidate = int(0.75f * float(m_status->maxBufferSize()));
        m_limit = qMax(m_limit, candidate);
    } else {
        m_limit = defaultLimit;
    }
    qDebug() << "[queue]"
             << "SendQueue::updateBufferSize" << m_limit;
}

} // namespace controller
