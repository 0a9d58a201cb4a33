#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <functional>
#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace support {

// A scripted controller at the far end of a real link: a TCP server on
// 127.0.0.1 or the master side of a pseudo-terminal that QSerialPort opens by
// path. It records what it receives (unless told not to), cuts the stream into
// lines as the controller does (real-time bytes are taken out of the stream
// wherever they appear) and answers as scripted.
class FakeController : public QObject
{
    Q_OBJECT
public:
    struct Line
    {
        QByteArray text; // without frame and "\r"
        int number; // -1 when the line came unframed
    };
    using Responder = std::function<void(const Line &line)>;

    explicit FakeController(QObject *parent = nullptr);
    ~FakeController() override;

    // Listens on a free port picked at random from [lowest, highest] (one port
    // when both are equal); returns the port, 0 on failure. The default range
    // stays clear of the system's ephemeral ports.
    quint16 listenTcp(quint16 lowest = 20000, quint16 highest = 32767);
    // Creates a pseudo-terminal pair; returns the path of the side to open.
    QString openPty();

    bool isConnected() const;
    int connectionCount() const { return m_connectionCount; }

    // Every byte received, in order, and the number of reads it came in.
    const QByteArray &received() const { return m_received; }
    int readCount() const { return m_readCount; }
    const QVector<Line> &lines() const { return m_lines; }
    // The texts of lines().
    QList<QByteArray> lineTexts() const;
    const QByteArray &realtimeBytes() const { return m_realtime; }
    // Waits for the given number of further status polls ('?'): reports the
    // station has had the chance to act on. False when they stop coming:
    // none for pollGapBoundMs, far more than the slowed poll of a silent
    // controller (ten ticks) takes on two busy cores.
    bool waitPolls(int count);
    static constexpr int pollGapBoundMs = 20000;
    void clearReceived();
    // Off: received bytes, lines and real-time bytes are not kept (a long
    // benchmark stream would pile them up); answers and signals go on.
    void setRecording(bool on) { m_recording = on; }

    // Answers "ok" to every line (with the line's frame when it had one).
    void setAutoOk(bool on) { m_autoOk = on; }
    // Replaces the automatic answer; called for every line.
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Answers sent by reply() and the automatic "ok" leave this much later.
    void setReplyDelay(int ms) { m_replyDelayMs = ms; }
    // Reads at most bytes every intervalMs; 0 bytes reads as fast as possible.
    void setReadLimit(int bytes, int intervalMs = 10);
    // The line sent back for every reset byte (0x18); empty sends nothing.
    void setResetBanner(const QByteArray &banner) { m_resetBanner = banner; }
    // Plain GRBL on the wire: the reader throws away every byte above 0x7F
    // that is not one of GRBL's real-time commands, so a frame's 0xC0 bytes
    // vanish and its digits join the line, which comes unframed and is
    // answered unframed. received() still holds every byte.
    void setPlainGrblWire(bool on) { m_plainGrblWire = on; }
    bool isPlainGrblWire() const { return m_plainGrblWire; }

    // text, the line's frame and "\r\n".
    void reply(const Line &line, const QByteArray &text);
    // text and "\r\n", unframed.
    void sendLine(const QByteArray &text);
    void sendRaw(const QByteArray &bytes);
    // Puts what was written on the wire now instead of on the next turn of
    // the event loop.
    void flush();
    // Closes the client's link (TCP) or the pseudo-terminal.
    void dropConnection();
    // New connections are refused from now on (TCP).
    void stopListening();

    static QByteArray frame(int number);

Q_SIGNALS:
    void clientConnected();
    // The station closed its end of the TCP link.
    void clientDisconnected();
    void lineReceived(const support::FakeController::Line &line);
    void realtimeReceived(char byte);
    void bytesReceived();

private:
    void onNewConnection();
    void readAvailable();
    void consume(const char *bytes, int size);
    void handleLine(const QByteArray &raw);
    void writeNow(const QByteArray &bytes);
    void writePtyPending();
    void closePty();

    QByteArray m_readBuffer;
    QByteArray m_received;
    int m_readCount = 0;
    bool m_recording = true;
    QVector<Line> m_lines;
    QByteArray m_realtime;
    QByteArray m_partialLine;
    bool m_autoOk = true;
    Responder m_responder;
    int m_replyDelayMs = 0;
    QByteArray m_resetBanner;
    bool m_plainGrblWire = false;
    int m_readLimit = 0;
    QTimer *m_readTimer;
    int m_connectionCount = 0;

    QTcpServer *m_server = nullptr;
    QPointer<QTcpSocket> m_client;

    int m_ptyMaster = -1;
    int m_ptySlave = -1;
    QSocketNotifier *m_ptyRead = nullptr;
    QSocketNotifier *m_ptyWrite = nullptr;
    QByteArray m_ptyOut;
};

} // namespace support

Q_DECLARE_METATYPE(support::FakeController::Line)
