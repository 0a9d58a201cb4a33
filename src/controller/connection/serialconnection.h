#pragma once

#include "connectionimpl.h"

#include <QStringList>

class QSerialPort;

namespace controller::connection {

// A serial port at the configured baud rate, 8N1 without flow control.
class SerialConnection : public ConnectionImpl
{
    Q_OBJECT
public:
    explicit SerialConnection(Connection *owner);

    QString name() const override;
    static QStringList availablePorts();

protected:
    void doOpen() override;
    qint64 bytesHeldBelow() const override;
    qint64 bytesWaitingBelow() const override;

private:
    QSerialPort *m_port;
    // Where the port's device file is.
    QString m_location;
};

} // namespace controller::connection
