/*
 * Host and port are read once, at construction, and each later doOpen connects to them.
 */
#pragma once

#include "connectionimpl.h"

class QTcpSocket;

namespace controller::connection {

// A TCP socket with keep-alive, named "host_port".
class TCPConnection : public ConnectionImpl
{
    Q_OBJECT
public:
    explicit TCPConnection(Connection *owner);

    QString name() const override { return m_name; }

protected:
    void doOpen() override;
    // Returns 0 while the socket still has bytes queued, so new ones cannot overtake them.
    qint64 sendDirectly(const char *data, qint64 size) override;
    qint64 bytesHeldBelow() const override;
    qint64 bytesWaitingBelow() const override;
    void dropUnreadInput() override;

private:
    QTcpSocket *m_socket;
    QString m_host;
    // Stays 0 when the owner's settings are not TcpSettings.
    quint16 m_port = 0;
    QString m_name;
};

} // namespace controller::connection
