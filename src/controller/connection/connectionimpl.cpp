#include "connectionimpl.h"

#include "connection.h"

#include <QBuffer>

namespace controller::connection {

const QByteArray ConnectionImpl::lineSeparator = QByteArrayLiteral("\r\n");

ConnectionImpl::ConnectionImpl(Connection *owner)
    : QObject(owner)
    , Postable(this)
    , m_owner(owner)
{
    setDevice(new QBuffer());
}

ConnectionImpl::~ConnectionImpl() { releaseDevice(); }

QString ConnectionImpl::name() const { return {}; }

void ConnectionImpl::open()
{
    post([this] { openStep(); });
}

void ConnectionImpl::close()
{
    post([this] { closeStep(); });
}

void ConnectionImpl::write(const char *data, int size)
{
    m_writeBuffer.append(data, size);
    flush();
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

void ConnectionImpl::setError(int code)
{
    const QString text = QStringLiteral("%1: %2").arg(code).arg(m_device->errorString());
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
    if (m_state == State::Closed)
        return;
    setState(State::Closing);
    m_device->close();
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
    post([this] { flushStep(); });
}

void ConnectionImpl::flushStep()
{
    m_flushPending = false;
    if (m_handedOver > 0 || m_writeBuffer.isEmpty())
        return;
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
    if (m_handedOver == 0)
        flush();
}

void ConnectionImpl::onReadyRead()
{
    // Straight into the buffer: readAll would allocate a chunk per report.
    const qint64 available = m_device->bytesAvailable();
    if (available > 0) {
        const int start = m_readBuffer.size();
        m_readBuffer.resize(start + int(available));
        const qint64 count = m_device->read(m_readBuffer.data() + start, available);
        m_readBuffer.resize(start + int(qMax<qint64>(0, count)));
    } else {
        m_readBuffer.append(m_device->readAll());
    }
    if (!m_splitPending)
        splitLines();
}

void ConnectionImpl::splitLines()
{
    m_splitPending = false;
    const int end = m_readBuffer.indexOf(lineSeparator, m_readOffset);
    if (end < 0) {
        m_readBuffer.remove(0, m_readOffset);
        m_readOffset = 0;
        return;
    }

    const char *start = m_readBuffer.constData() + m_readOffset;
    const int length = int(qstrnlen(start, uint(end - m_readOffset)));
    const QString line = QString::fromUtf8(QByteArray::fromRawData(start, length).trimmed());
    m_readOffset = end + lineSeparator.size();
    if (m_readOffset > m_readBuffer.size() / 2) {
        m_readBuffer.remove(0, m_readOffset);
        m_readOffset = 0;
    }

    if (m_readBuffer.indexOf(lineSeparator, m_readOffset) >= 0) {
        m_splitPending = true;
        post([this] { splitLines(); });
    }
    // Last: a receiver may close the connection or replace this object.
    if (!line.isEmpty())
        Q_EMIT m_owner->onLine(line);
}

} // namespace controller::connection
