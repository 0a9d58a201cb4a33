#include "connectionimpl.h"

#include "connection.h"

#include <QBuffer>
#include <QDebug>

#include <algorithm>
#include <cstring>
#include <iterator>

#include <sys/ioctl.h>

namespace controller::connection {

namespace {

// Room a hand-over buffer keeps between bursts, so that emptying it does not
// free it.
constexpr int writeBufferReserve = 1024;

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A received line as text: up to its first zero byte, trimmed of ASCII white
// space, read as UTF-8 (so a frame byte 0xC0 reads as U+FFFD).
QString lineText(const char *begin, int length)
{
    if (const void *zero = memchr(begin, '\0', size_t(length)))
        length = int(static_cast<const char *>(zero) - begin);
    const char *end = begin + length;
    while (begin < end && isAsciiSpace(*begin))
        ++begin;
    while (end > begin && isAsciiSpace(end[-1]))
        --end;
    return QString::fromUtf8(begin, int(end - begin));
}

} // namespace

ConnectionImpl::ConnectionImpl(Connection *owner)
    : QObject(owner)
    , Postable(this)
    , m_owner(owner)
{
    m_writeBuffer.reserve(writeBufferReserve);
    m_drainTimeout.setSingleShot(true);
    connect(&m_drainTimeout, &QTimer::timeout, this, [this] {
        qWarning().noquote().nospace()
            << "[ctrl] " << name() << ": closed with " << m_writeBuffer.size() + bytesHeldBelow()
            << " bytes not written";
        finishClose();
    });
    m_drainPoll.setSingleShot(true);
    m_drainPoll.setInterval(drainPollMs);
    connect(&m_drainPoll, &QTimer::timeout, this, [this] {
        if (m_state == State::Closing && m_handedOver == 0)
            finishWhenDrained();
    });
    setDevice(new QBuffer());
}

ConnectionImpl::~ConnectionImpl()
{
    releaseDevice();
    // No more input comes through this transport.
    postCalls(m_callsAfterInput);
}

QString ConnectionImpl::name() const { return {}; }

void ConnectionImpl::open()
{
    post([this] { openStep(); });
}

void ConnectionImpl::close()
{
    post([this] { closeStep(); });
}

void ConnectionImpl::finishClosing()
{
    if (m_state == State::Closing)
        finishClose();
}

void ConnectionImpl::write(const char *data, int size)
{
    m_writeBuffer.append(data, size);
    // While a hand-over is out, its written report hands over the rest.
    if (m_handedOver == 0)
        flush();
}

void ConnectionImpl::afterInputRead(QObject *context, PostedCall call)
{
    // A socket takes what the system holds only when the loop turns next. A
    // device that holds input of its own has announced it already, and a
    // socket whose buffer is full would fail the wait.
    if (m_state == State::Open && m_device->bytesAvailable() == 0 && bytesWaitingBelow() > 0)
        m_device->waitForReadyRead(0);
    if (!m_splitPending) {
        postBatched(context, std::move(call));
        return;
    }
    m_callsAfterInput.push_back(
        { m_bytesRead + m_device->bytesAvailable(), QPointer<QObject>(context), std::move(call) });
}

std::vector<ConnectionImpl::CallAfterInput> ConnectionImpl::takeCallsAfterInput()
{
    std::vector<CallAfterInput> taken;
    if (m_callsAfterInput.empty())
        return taken;
    const qint64 handedOut = m_bytesRead - (m_readBuffer.size() - m_lineStart);
    const auto isPassed = [this, handedOut](const CallAfterInput &waiting) {
        return !m_splitPending || handedOut >= waiting.received;
    };
    const auto passed
        = std::stable_partition(m_callsAfterInput.begin(), m_callsAfterInput.end(), isPassed);
    std::move(m_callsAfterInput.begin(), passed, std::back_inserter(taken));
    m_callsAfterInput.erase(m_callsAfterInput.begin(), passed);
    return taken;
}

void ConnectionImpl::postCalls(std::vector<CallAfterInput> &calls)
{
    // A context gone drops its call.
    for (CallAfterInput &waiting : calls)
        postBatched(waiting.context.data(), std::move(waiting.call));
}

void ConnectionImpl::setDevice(QIODevice *device)
{
    releaseDevice();
    m_device = device;
    connect(m_device, &QIODevice::readyRead, this, &ConnectionImpl::onReadyRead);
    connect(m_device, &QIODevice::bytesWritten, this, &ConnectionImpl::onBytesWritten);
}

void ConnectionImpl::releaseDevice()
{
    if (!m_device)
        return;
    // Closing a device may signal; a transport that is going away reports
    // nothing more.
    QObject::disconnect(m_device, nullptr, this, nullptr);
    m_device->close();
    delete m_device;
    m_device = nullptr;
}

void ConnectionImpl::setError(int code) { setError(code, m_device->errorString()); }

void ConnectionImpl::setError(int code, const QString &description)
{
    const QString text = QStringLiteral("%1: %2").arg(code).arg(description);
    if (text == m_lastError)
        return;
    m_lastError = text;
    Q_EMIT onError(text);
}

void ConnectionImpl::deviceOpened()
{
    if (m_state != State::Opening)
        return;
    setState(State::Open);
    m_wasOpen = true;
    Q_EMIT m_owner->opened();
}

void ConnectionImpl::setState(State state) { m_state = state; }

void ConnectionImpl::openStep()
{
    if (m_state != State::Closed)
        return;
    setState(State::Opening);
    doOpen();
}

void ConnectionImpl::closeStep()
{
    if (m_state == State::Closed || m_state == State::Closing)
        return;
    const bool open = m_state == State::Open;
    setState(State::Closing);
    // What was written before the close, a stop byte among it, leaves first.
    handOver();
    // A device that took nothing (a link already broken) reports nothing.
    if (open && (m_handedOver > 0 || bytesHeldBelow() > 0)) {
        m_drainTimeout.start(closeDrainTimeoutMs);
        if (m_handedOver == 0)
            m_drainPoll.start();
        return;
    }
    finishClose();
}

void ConnectionImpl::finishWhenDrained()
{
    if (bytesHeldBelow() > 0) {
        m_drainPoll.start();
        return;
    }
    finishClose();
}

void ConnectionImpl::finishClose()
{
    m_drainTimeout.stop();
    m_drainPoll.stop();
    dropUnreadInput();
    // A device that never opened has nothing to close: a serial port would
    // report that as its error, over the reason its open failed.
    if (m_device->isOpen())
        m_device->close();
    // Never sent to a later link: stale lines could move the machine there.
    m_writeBuffer.truncate(0);
    m_handedOver = 0;
    setState(State::Closed);
    const bool wasOpen = m_wasOpen;
    m_wasOpen = false;
    if (wasOpen)
        Q_EMIT m_owner->closed(m_lastError);
    else
        Q_EMIT m_owner->openError(m_lastError);
}

void ConnectionImpl::flush()
{
    if (m_flushPending)
        return;
    m_flushPending = true;
    // Lines written by batched steps, as the send queue's refill is, leave
    // together right after them; other writes on the next turn.
    postAfterBatch(this, [this] { flushStep(); });
}

void ConnectionImpl::flushStep()
{
    m_flushPending = false;
    handOver();
}

qint64 ConnectionImpl::sendDirectly(const char *, qint64) { return 0; }

qint64 ConnectionImpl::systemCount(qintptr descriptor, unsigned long request)
{
    int count = 0;
    if (descriptor < 0 || ::ioctl(int(descriptor), request, &count) != 0)
        return 0;
    return count;
}

void ConnectionImpl::handOver()
{
    if (m_handedOver > 0 || m_writeBuffer.isEmpty())
        return;
    const qint64 sent = sendDirectly(m_writeBuffer.constData(), m_writeBuffer.size());
    if (sent > 0) {
        m_writeBuffer.remove(0, int(sent));
        if (m_writeBuffer.isEmpty())
            return;
    }
    const qint64 written = m_device->write(m_writeBuffer);
    // A device that refuses (not open) signals its own error; the bytes stay
    // and go out with the next hand-over.
    m_handedOver = qMax<qint64>(0, written);
}

void ConnectionImpl::onBytesWritten(qint64 count)
{
    if (count < 1)
        return;
    const qint64 removed = qMin<qint64>(count, m_writeBuffer.size());
    m_writeBuffer.remove(0, int(removed));
    m_handedOver = qMax<qint64>(0, m_handedOver - removed);
    // The device is free again: what was written meanwhile follows at once,
    // in order, without waiting for a turn of its own.
    handOver();
    if (m_state == State::Closing && m_handedOver == 0)
        finishWhenDrained();
}

void ConnectionImpl::onReadyRead()
{
    // The steps a reply sets off run as this turn of the event loop ends.
    const BatchAtTurnEnd atTurnEnd;
    if (!m_splitPending) {
        splitLines();
        return;
    }
    // Lines are waiting for their turns. Take in what the buffer has room for
    // now, so that it is not lost should the device close before its turn.
    while (readChunk())
        findLineEnd();
}

void ConnectionImpl::splitLines()
{
    m_splitPending = false;
    QString line;
    while (line.isEmpty() && nextLineReady())
        line = takeLine();
    if (!line.isEmpty() && nextLineReady()) {
        m_splitPending = true;
        postBatched(this, [this] { splitLines(); });
    }
    std::vector<CallAfterInput> afterInput = takeCallsAfterInput();
    // Last: a receiver may close the connection or replace this object.
    if (!line.isEmpty())
        Q_EMIT m_owner->onLine(line);
    // Behind what the line's receivers batched.
    postCalls(afterInput);
}

bool ConnectionImpl::nextLineReady()
{
    while (!findLineEnd()) {
        if (!readChunk())
            return false;
    }
    return true;
}

QString ConnectionImpl::takeLine()
{
    const char *begin = m_readBuffer.constData() + m_lineStart;
    const int length = m_lineEnd - m_lineStart;
    const bool tooLong = length > maxLineLength;
    if (tooLong && !m_droppingLine)
        warnLineTooLong();
    const bool dropped = tooLong || m_droppingLine;
    m_droppingLine = false;
    m_lineStart = m_lineEnd + 2;
    m_lineEnd = -1;
    return dropped ? QString() : lineText(begin, length);
}

bool ConnectionImpl::findLineEnd()
{
    if (m_lineEnd >= 0)
        return true;
    // A line ends only at "\r\n"; bytes searched before are not searched
    // again, and the "\r" before a "\n" may have come with an earlier read.
    const char *data = m_readBuffer.constData();
    const int size = m_readBuffer.size();
    while (m_scanned < size) {
        const void *found = memchr(data + m_scanned, '\n', size_t(size - m_scanned));
        if (!found)
            break;
        const int at = int(static_cast<const char *>(found) - data);
        m_scanned = at + 1;
        if (at > m_lineStart && data[at - 1] == '\r') {
            m_lineEnd = at - 1;
            return true;
        }
    }
    m_scanned = size;
    // Room for the longest line and the "\r" of its end.
    if (m_droppingLine || size - m_lineStart > maxLineLength + 1)
        dropUnfinishedLine();
    return false;
}

void ConnectionImpl::dropUnfinishedLine()
{
    if (!m_droppingLine) {
        m_droppingLine = true;
        warnLineTooLong();
    }
    // A final "\r" stays: with the next "\n" it ends the dropped line.
    const int size = m_readBuffer.size();
    const bool keepCr = size > m_lineStart && m_readBuffer.at(size - 1) == '\r';
    m_lineStart = size - (keepCr ? 1 : 0);
}

bool ConnectionImpl::readChunk()
{
    // More than a line's worth unread means whole lines wait for their turns;
    // the rest stays in the device until they have gone.
    if (m_readBuffer.size() - m_lineStart > maxLineLength + 1 || !m_device->isReadable())
        return false;
    constexpr int capacity = maxLineLength + 1 + readChunkSize;
    if (m_readBuffer.capacity() < capacity)
        m_readBuffer.reserve(capacity);
    if (m_lineStart > 0) {
        m_readBuffer.remove(0, m_lineStart);
        m_scanned -= m_lineStart;
        if (m_lineEnd >= 0)
            m_lineEnd -= m_lineStart;
        m_lineStart = 0;
    }
    const int start = m_readBuffer.size();
    m_readBuffer.resize(start + readChunkSize);
    const qint64 count
        = qMax<qint64>(0, m_device->read(m_readBuffer.data() + start, readChunkSize));
    m_readBuffer.resize(start + int(count));
    m_bytesRead += count;
    return count > 0;
}

void ConnectionImpl::warnLineTooLong() const
{
    qWarning().noquote().nospace()
        << "[ctrl] " << name() << ": dropped a received line longer than " << maxLineLength
        << " bytes";
}

} // namespace controller::connection
