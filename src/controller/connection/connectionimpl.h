#pragma once

#include "util/postable.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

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

    // Longest received line kept, without its "\r\n": far above any real
    // reply (a "$$" or status line is a few hundred bytes). A longer line is
    // dropped up to its "\r\n", so noise on the link cannot fill the memory.
    static constexpr int maxLineLength = 4096;
    // The most taken from the device at once.
    static constexpr int readChunkSize = 16 * 1024;
    // How long a close waits for the bytes written before it to leave.
    static constexpr int closeDrainTimeoutMs = 2000;
    // How often a close looks again whether the system has sent them.
    static constexpr int drainPollMs = 5;

    explicit ConnectionImpl(Connection *owner);
    ~ConnectionImpl() override;

    virtual QString name() const;

    void open();
    // On a later turn, once the bytes written before it have left the device
    // and the system (or the drain timed out): a serial port drops what it
    // holds when it closes, and a socket closed with unread input is reset,
    // dropping what the system still holds to send.
    void close();
    // Ends at once a close that still waits for its bytes to leave (a link
    // that broke with bytes on their way never drains): the transport is
    // about to go, and the link is closed all the same.
    void finishClosing();
    void write(const char *data, int size);
    // Runs the call once the lines the link has received by now, the ones
    // the system holds for it among them, have been handed out, and after
    // the calls their receivers batched meanwhile (postBatched). The part of
    // a line that has not come whole is not waited for. For a decision that
    // an answer may not have come: it is taken first if it is there.
    void afterInputRead(QObject *context, PostedCall call);

    State state() const { return m_state; }
    bool isOpen() const { return m_state == State::Open; }
    QString lastError() const { return m_lastError; }
    // What the read buffer holds allocated. It never shrinks, so this is its
    // peak as well; it stays about maxLineLength plus one read chunk.
    int readBufferCapacity() const { return m_readBuffer.capacity(); }
    // The transport's device, for reading its state; null before one is set.
    QIODevice *device() const { return m_device; }

Q_SIGNALS:
    void onError(const QString &text);

protected:
    virtual void doOpen() { }
    // Puts what it can of the bytes on the wire at once, past the device's own
    // buffering, and returns how many it took; 0 leaves them all to the device.
    // Called only while the device holds nothing unsent, so order is kept.
    virtual qint64 sendDirectly(const char *data, qint64 size);
    // Bytes the system took and still holds to send (a socket's unsent and
    // unacknowledged ones); a close waits for them.
    virtual qint64 bytesHeldBelow() const { return 0; }
    // Takes what the system received and nobody read, right before the
    // device closes: a socket closed with unread input is reset instead of
    // closed, and its peer may drop what it has not yet read.
    virtual void dropUnreadInput() { }
    // Bytes the system received and the device has not yet taken.
    virtual qint64 bytesWaitingBelow() const { return 0; }
    // The count of bytes that an ioctl request (FIONREAD, TIOCOUTQ,
    // SIOCOUTQ) reports for the descriptor; 0 without one, or on failure.
    static qint64 systemCount(qintptr descriptor, unsigned long request);

    Connection *owner() const { return m_owner; }
    void setDevice(QIODevice *device);
    // The device's error text with its code.
    void setError(int code);
    // For a failure found without asking the device.
    void setError(int code, const QString &description);
    void deviceOpened();

private:
    void setState(State state);
    void openStep();
    void closeStep();
    void finishWhenDrained();
    void finishClose();
    void flush();
    void flushStep();
    void handOver();
    void onReadyRead();
    void onBytesWritten(qint64 count);
    void splitLines();
    bool nextLineReady();
    QString takeLine();
    bool readChunk();
    bool findLineEnd();
    void dropUnfinishedLine();
    void warnLineTooLong() const;
    void releaseDevice();
    // A call of afterInputRead with the count of bytes read, or held by the
    // device, when it was made.
    struct CallAfterInput
    {
        qint64 received;
        QPointer<QObject> context;
        PostedCall call;
    };
    // The calls of afterInputRead whose input has been handed out, taken
    // from the waiting ones: all when no line is left to hand out.
    std::vector<CallAfterInput> takeCallsAfterInput();
    static void postCalls(std::vector<CallAfterInput> &calls);

    Connection *m_owner;
    State m_state = State::Closed;
    QString m_lastError;
    // Received bytes: those before m_lineStart are done with; those from
    // m_lineStart to m_scanned hold no line end; m_lineEnd is where the
    // "\r\n" of the line at m_lineStart stands once found, else -1.
    QByteArray m_readBuffer;
    int m_lineStart = 0;
    int m_scanned = 0;
    int m_lineEnd = -1;
    // The line at m_lineStart grew too long and is dropped up to its end.
    bool m_droppingLine = false;
    bool m_splitPending = false;
    // Bytes taken into the read buffer in all.
    qint64 m_bytesRead = 0;
    std::vector<CallAfterInput> m_callsAfterInput;
    QByteArray m_writeBuffer;
    // Leading bytes of the write buffer that the device holds and has not yet
    // reported written. They are never handed over a second time.
    qint64 m_handedOver = 0;
    bool m_flushPending = false;
    bool m_wasOpen = false;
    QTimer m_drainTimeout;
    QTimer m_drainPoll;
    QIODevice *m_device = nullptr;
};

} // namespace controller::connection
