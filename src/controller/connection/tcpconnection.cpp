#include "tcpconnection.h"

#include "connection.h"

#include <QTcpSocket>

namespace controller::connection {

TCPConnection::TCPConnection(Connection *owner)
    : ConnectionImpl(owner)
    , m_socket(new QTcpSocket())
{
    if (const auto *settings = dynamic_cast<const TcpSettings *>(owner->settings())) {
        m_host = settings->value<0>();
        m_port = settings->value<1>();
    }
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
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
