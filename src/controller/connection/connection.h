#pragma once

#include "connectionsettings.h"
#include "util/genericfactory.h"
#include "util/postable.h"

#include <QObject>

#include <memory>

namespace controller::connection {

class ConnectionImpl;

// The one link to the controller. Its transport is made by the registered
// creator under ConnectionImpl whenever the settings really change, and made
// anew a second after every transport error, until it opens.
class Connection : public QObject, public GenericFactory<QObject>
{
    Q_OBJECT
public:
    static constexpr int reconnectDelayMs = 1000;

    explicit Connection(QObject *parent = nullptr);
    ~Connection() override;

    // Installs the settings at once, without reopening anything.
    void replaceSettings(ConnectionSettings *settings);
    // Applied on a later turn; of several calls in one turn only the last is.
    void setSettings(ConnectionSettings *settings);
    const ConnectionSettings *settings() const { return m_settings.get(); }

    void recreate();

    void write(const char *data, int size);
    void write(const QByteArray &bytes);
    // Real-time bytes bypass the send queue but share the write order.
    void writeByte(char byte);
    void writeRealtime(char byte) { writeByte(byte); }
    // Runs the call once what the link has received by now has been handed
    // out as lines (ConnectionImpl::afterInputRead).
    void afterInputRead(QObject *context, PostedCall call);

    void close();
    bool isOpen() const;
    QString lastError() const;
    QString name() const;

    ConnectionImpl *implementation() const { return m_impl; }

Q_SIGNALS:
    void openError(const QString &text);
    void opened();
    void closed(const QString &text);
    void onLine(const QString &line);
    // A real-time byte was handed to the transport.
    void realtimeWritten(char byte);

private:
    void applySettings(std::unique_ptr<ConnectionSettings> settings);
    void install(ConnectionImpl *impl);
    void onImplementationError();

    ConnectionImpl *m_impl = nullptr;
    std::unique_ptr<ConnectionSettings> m_settings;
};

} // namespace controller::connection
