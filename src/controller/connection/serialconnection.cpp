#include "serialconnection.h"

#include "connection.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <cerrno>

#include <sys/ioctl.h>

namespace controller::connection {

namespace {

// Where QSerialPort opens a port: a path as given, a bare name in /dev.
QString deviceLocation(const QString &port)
{
    const bool path = port.startsWith(QLatin1Char('/')) || port.startsWith(QLatin1String("./"))
        || port.startsWith(QLatin1String("../"));
    return path ? port : QStringLiteral("/dev/") + port;
}

} // namespace

SerialConnection::SerialConnection(Connection *owner)
    : ConnectionImpl(owner)
    , m_port(new QSerialPort())
{
    SerialSettings settings;
    if (const auto *given = dynamic_cast<const SerialSettings *>(owner->settings()))
        settings = *given;
    m_port->setPortName(settings.value<0>());
    m_location = deviceLocation(settings.value<0>());
    m_port->setBaudRate(settings.value<1>(), QSerialPort::AllDirections);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    m_port->setStopBits(QSerialPort::OneStop);
    setDevice(m_port);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError code) {
        if (code != QSerialPort::NoError)
            setError(code);
    });
}

QString SerialConnection::name() const { return m_port->portName(); }

QStringList SerialConnection::availablePorts()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        names.append(port.portName());
    return names;
}

void SerialConnection::doOpen()
{
    if (m_port->isOpen())
        return;
    // A port that is not there fails as its open would, but without the lock
    // file that the open writes and syncs to disk first: while it is missing
    // the link is tried every second.
    if (!QFileInfo::exists(m_location)) {
        setError(QSerialPort::DeviceNotFoundError, qt_error_string(ENOENT));
        return;
    }
    if (m_port->open(QIODevice::ReadWrite))
        deviceOpened();
}

qint64 SerialConnection::bytesHeldBelow() const
{
    // The port's old settings come back as it closes, its speed among them:
    // bytes still queued then would leave garbled.
    return systemCount(m_port->handle(), TIOCOUTQ);
}

qint64 SerialConnection::bytesWaitingBelow() const
{
    return systemCount(m_port->handle(), FIONREAD);
}

} // namespace controller::connection
