/*
 * Keeps one transport object behind a stable front and swaps it when settings change or an error
 * occurs. New settings travel from setSettings through a posted applySettings to recreate, which
 * deletes the old transport, then creates, installs and opens the new one. An error closes the
 * transport and leads to recreate after a delay. A placeholder stands in when there is no real
 * transport, so the forwarding methods make no null check.
 */
#include "connection.h"

#include "connectionimpl.h"
#include "util/lastpostable.h"

#include <QDebug>

namespace controller::connection {

namespace {

constexpr quint64 applySettingsKey = 0x6c1f0e53a9d2b471ull;

} // namespace

Connection::Connection(QObject *parent)
    : QObject(parent)
{
    install(new ConnectionImpl(this));
}

// Deleted here rather than as a QObject child, so the transport goes while this object and its
// settings still exist.
Connection::~Connection() { delete m_impl; }

void Connection::replaceSettings(ConnectionSettings *settings) { m_settings.reset(settings); }

void Connection::setSettings(ConnectionSettings *settings)
{
    // The closure owns the settings, so they are freed even if it never runs; mutable lets it move
    // them on.
    LastPostable::get(applySettingsKey, this)
        ->post([this, owned = std::unique_ptr<ConnectionSettings>(settings)]() mutable {
            applySettings(std::move(owned));
        });
}

void Connection::applySettings(std::unique_ptr<ConnectionSettings> settings)
{
    // replaceSettings has to come first, since update works on the settings already held.
    Q_ASSERT(m_settings);
    if (!m_settings->update(settings.get()))
        return;
    qDebug().noquote() << "Connection settings changed:" << m_settings->toString();
    recreate();
}

void Connection::recreate()
{
    // A close under way ends before its transport goes: those who follow
    // the link hear it closed.
    if (m_impl)
        m_impl->finishClosing();
    delete m_impl;
    m_impl = nullptr;
    ConnectionImpl *created = nullptr;
    try {
        created = static_cast<ConnectionImpl *>(create<ConnectionImpl>(this));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[ctrl] Cannot create the connection:" << e.what();
    }
    // Without a transport the placeholder stands in, so that the connection
    // stays usable and closed.
    install(created ? created : new ConnectionImpl(this));
    if (created)
        m_impl->open();
}

void Connection::install(ConnectionImpl *impl)
{
    m_impl = impl;
    connect(m_impl, &ConnectionImpl::onError, this, &Connection::onImplementationError);
}

void Connection::onImplementationError()
{
    // close() only posts its step, so the transport is still there to carry the delayed retry.
    ConnectionImpl *failing = m_impl;
    close();
    failing->postDelayed(reconnectDelayMs, [this] { recreate(); });
}

void Connection::write(const char *data, int size) { m_impl->write(data, size); }

void Connection::write(const QByteArray &bytes) { write(bytes.constData(), bytes.size()); }

void Connection::writeByte(char byte)
{
    write(&byte, 1);
    Q_EMIT realtimeWritten(byte);
}

void Connection::afterInputRead(QObject *context, PostedCall call)
{
    m_impl->afterInputRead(context, std::move(call));
}

void Connection::close() { m_impl->close(); }

bool Connection::isOpen() const { return m_impl->isOpen(); }

QString Connection::lastError() const { return m_impl->lastError(); }

QString Connection::name() const { return m_impl->name(); }

} // namespace controller::connection
