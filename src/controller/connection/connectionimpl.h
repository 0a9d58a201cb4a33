#pragma once

#include "util/postable.h"

#include <QByteArray>
#include <QObject>

class QIODevice;

namespace controller::connection {

class Connection;

// One transport behind a connection: owns the device, cuts what arrives into
// lines and feeds what is written to the device one hand-over at a time.
// Created anew for every settings change and after every error; the plain
// class is the placeholder whose device never opens.
class ConnectionImpl : public QObject, public Postable
{
    Q_OBJECT
public:
    enum class State { Closing = 0, Closed = 1, Opening = 2, Open = 3 };
    Q_ENUM(State)

    explicit ConnectionImpl(Connection *owner);
    ~ConnectionImpl() override;

    virtual QString name() const;

    void open();
    void close();
    void write(const char *data, int size);

    State state() const { return m_state; }
    bool isOpen() const { return m_state == State::Open; }
    QString lastError() const { return m_lastError; }

Q_SIGNALS:
    void onError(const QString &text);

protected:
    virtual void doOpen() { }

    QIODevice *device() const { return m_device; }
    Connection *owner() const { return m_owner; }
    void setDevice(QIODevice *device);
    void setError(int code);
    void deviceOpened();

private:
    void setState(State state);
    void openStep();
    void closeStep();
    void flush();
    void flushStep();
    void onReadyRead();
    void onBytesWritten(qint64 count);
    void splitLines();
    void releaseDevice();

    Connection *m_owner;
    State m_state = State::Closed;
    QString m_lastError;
    QByteArray m_readBuffer;
    // Bytes before this offset were already cut into lines; compacted lazily
    // so that a long burst is not moved once per line.
    int m_readOffset = 0;
    bool m_splitPending = false;
    QByteArray m_writeBuffer;
    // Leading bytes of the write buffer that the device holds and has not yet
    // reported written. They are never handed over a second time.
    qint64 m_handedOver = 0;
    bool m_flushPending = false;
    bool m_wasOpen = false;
    QIODevice *m_device = nullptr;
    static const QByteArray lineSeparator;
};

} // namespace controller::connection
