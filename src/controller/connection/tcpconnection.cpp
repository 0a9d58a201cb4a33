#include "tcpconnection.h"

#include "connection.h"

#include <QTcpSocket>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace controller::connection {

namespace {

constexpr qint64 socketReadBufferSize = 4 * ConnectionImpl::readChunkSize;
// Reads of unread input dropped at a close, 4 KiB each.
constexpr int maxDroppedReads = 256;

} // namespace

TCPConnection::TCPConnection(Connection *owner)
    : ConnectionImpl(owner)
    , m_socket(new QTcpSocket())
{
    if (const auto *settings = dynamic_cast<const TcpSettings *>(owner->settings())) {
        m_host = settings->value<0>();
        m_port = settings->value<1>();
    }
    // While received lines wait for their turns the socket stops reading, and
    // TCP holds the sender back, instead of piling up a flood in memory.
    m_socket->setReadBufferSize(socketReadBufferSize);
    m_name = m_host + QLatin1Char('_') + QString::number(m_port);
    setDevice(m_socket);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        // Set on the connected socket: before it exists the options are lost.
        // A real-time byte (a feed hold, a jog cancel, a stop byte) leaves at
        // once instead of waiting behind Nagle's algorithm for an answer.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        deviceOpened();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError code) { setError(code); });
}

void TCPConnection::doOpen()
{
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

qint64 TCPConnection::sendDirectly(const char *data, qint64 size)
{
    // Streamed lines are small and the kernel nearly always takes them whole.
    // Given to the socket, each would cost a turn of the event loop and two
    // wake-ups for switching its write notifier on and off; sent here, one
    // system call. Whatever the kernel does not take, and any error, is left
    // to the socket, which reports errors as usual.
    if (m_socket->state() != QAbstractSocket::ConnectedState || m_socket->bytesToWrite() > 0)
        return 0;
    const ssize_t sent = ::send(
        int(m_socket->socketDescriptor()), data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
    return sent > 0 ? qint64(sent) : 0;
}

qint64 TCPConnection::bytesHeldBelow() const
{
    // Sent but not acknowledged counts too: until the peer has them, a reset
    // of the socket would drop them.
    return systemCount(m_socket->socketDescriptor(), SIOCOUTQ);
}

qint64 TCPConnection::bytesWaitingBelow() const
{
    return systemCount(m_socket->socketDescriptor(), FIONREAD);
}

void TCPConnection::dropUnreadInput()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->readAll();
    const qintptr socket = m_socket->socketDescriptor();
    // Bounded: a peer that keeps sending cannot hold the close up.
    char sink[4096];
    for (int round = 0; round < maxDroppedReads; ++round) {
        if (::recv(int(socket), sink, sizeof sink, MSG_DONTWAIT) <= 0)
            return;
    }
}

} // namespace controller::connection
