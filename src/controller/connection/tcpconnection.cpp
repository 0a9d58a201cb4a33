#include "tcpconnection.h"

#include "connection.h"

#include <QTcpSocket>

namespace controller::connection {

namespace {

constexpr qint64 socketReadBufferSize = 4 * ConnectionImpl::readChunkSize;

} // namespace

TCPConnection::TCPConnection(Connection *owner)
    : ConnectionImpl(owner)
    , m_socket(new QTcpSocket())
{
    if (const auto *settings = dynamic_cast<const TcpSettings *>(owner->settings())) {
        m_host = settings->value<0>();
        m_port = settings->value<1>();
    }
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // While received lines wait for their turns the socket stops reading, and
    // TCP holds the sender back, instead of piling up a flood in memory.
    m_socket->setReadBufferSize(socketReadBufferSize);
    m_name = m_host + QLatin1Char('_') + QString::number(m_port);
    setDevice(m_socket);
    connect(m_socket, &QTcpSocket::connected, this, [this] { deviceOpened(); });
    connect(m_socket, &QTcpSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError code) { setError(code); });
}

void TCPConnection::doOpen()
{
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

} // namespace controller::connection
