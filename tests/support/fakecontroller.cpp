/*
 * Plays the far end of a link for the tests, over loopback TCP or a pseudo-terminal. Bytes from
 * either one enter through readAvailable and go on to consume, which picks out the real-time bytes
 * and gathers the rest into lines; handleLine then strips the frame, announces the line and
 * answers as set up. Answers leave through writeNow, straight to the socket or by way of a queue
 * for the pseudo-terminal. Until listenTcp or openPty has been called there is no link, and a TCP
 * client takes precedence over the pseudo-terminal.
 */
#include "fakecontroller.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <limits>

namespace support {

namespace {

// Just past the range 0x80 to 0xBF that isRealtime takes out, so a frame's marks stay in the line
// for handleLine to find.
constexpr char frameByte = '\xC0';

// Real-time commands act the moment they arrive, wherever they stand; the
// torch-height bytes (0xF0 to 0xFC, the last switching correction on and
// off) are among them.
bool isRealtime(char byte)
{
    // A signed char would make 0x80 compare as -128, so the ranges are tested on the unsigned
    // value.
    const auto value = static_cast<unsigned char>(byte);
    return byte == '?' || byte == '!' || byte == '~' || value == 0x18 || value == 0x19
        || (value >= 0x80 && value < 0xC0) || (value >= 0xF0 && value <= 0xFC);
}

// GRBL 1.1's real-time commands above 0x7F: safety door, jog cancel, the
// overrides, spindle stop and the coolant toggles. Its reader throws away
// any other byte above 0x7F.
bool isGrblExtendedRealtime(unsigned char value)
{
    // Narrower than isRealtime: 0xF0 passes there but not here.
    return value == 0x84 || value == 0x85 || (value >= 0x90 && value <= 0x9E) || value == 0xA0
        || value == 0xA1;
}

// A small receive buffer, so that a peer that stops reading soon stops the
// sender too instead of vanishing into kernel buffers.
constexpr int socketBufferSize = 4096;

// The most a single read takes; reused from read to read.
constexpr int readChunkSize = 64 * 1024;

// Tries up to 200 random ports and returns the first socket that could be bound and set listening,
// which the caller then owns, or -1.
int listeningSocket(quint16 lowest, quint16 highest, quint16 *port)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        // The buffer size is set before listen because accepted sockets inherit it from the
        // listening one.
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &socketBufferSize, sizeof socketBufferSize);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // bounded() leaves out its upper end, hence the + 1: with both limits 20000 it draws from
        // 20000 up to but not including 20001.
        const auto candidate
            = quint16(QRandomGenerator::global()->bounded(int(lowest), int(highest) + 1));
        address.sin_port = htons(candidate);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(fd, 4) == 0) {
            *port = candidate;
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

} // namespace

FakeController::FakeController(QObject *parent)
    : QObject(parent)
    , m_readTimer(new QTimer(this))
{
    qRegisterMetaType<Line>();
    // Reserved, so that emptying it between lines keeps the allocation.
    m_partialLine.reserve(256);
    connect(m_readTimer, &QTimer::timeout, this, &FakeController::readAvailable);
}

FakeController::~FakeController() { closePty(); }

// Pads to three digits, so 7 becomes mark, "007", mark. handleLine expects exactly these five
// bytes, which holds for 0 to 999.
QByteArray FakeController::frame(int number)
{
    return frameByte + QByteArray::number(number).rightJustified(3, '0') + frameByte;
}

quint16 FakeController::listenTcp(quint16 lowest, quint16 highest)
{
    // Port 0 would let the system choose, and 0 is also the value that reports failure.
    if (lowest == 0 || lowest > highest)
        return 0;
    quint16 port = 0;
    const int fd = listeningSocket(lowest, highest, &port);
    if (fd < 0)
        return 0;
    m_server = new QTcpServer(this);
    // The server owns the descriptor once this succeeds; until then it has to be closed here.
    if (!m_server->setSocketDescriptor(fd)) {
        ::close(fd);
        return 0;
    }
    connect(m_server, &QTcpServer::newConnection, this, &FakeController::onNewConnection);
    return port;
}

void FakeController::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // The newest connection takes over, and reads and writes go to it alone from here on.
        if (m_client)
            m_client->deleteLater();
        m_client = socket;
        ++m_connectionCount;
        // Qt stops taking bytes from the kernel at this size, so unread data holds back the
        // sender. Without it Qt's own buffer would grow and a read limit would slow nobody.
        socket->setReadBufferSize(socketBufferSize);
        connect(socket, &QTcpSocket::disconnected, this, &FakeController::clientDisconnected);
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            if (m_readLimit == 0)
                readAvailable();
        });
        Q_EMIT clientConnected();
    }
}

QString FakeController::openPty()
{
    m_ptyMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_ptyMaster < 0 || ::grantpt(m_ptyMaster) != 0 || ::unlockpt(m_ptyMaster) != 0)
        return {};
    const QString path = QString::fromLocal8Bit(::ptsname(m_ptyMaster));
    // Held open here so that the master keeps working while the station
    // closes and reopens its side.
    m_ptySlave = ::open(::ptsname(m_ptyMaster), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode turns off echo and newline translation; with echo on, the master would read its own
    // answers back as input.
    termios raw {};
    ::tcgetattr(m_ptySlave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_ptySlave, TCSANOW, &raw);

    m_ptyRead = new QSocketNotifier(m_ptyMaster, QSocketNotifier::Read, this);
    connect(m_ptyRead, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    // A write notifier keeps firing while there is room, so it is enabled only while m_ptyOut
    // holds bytes.
    m_ptyWrite = new QSocketNotifier(m_ptyMaster, QSocketNotifier::Write, this);
    m_ptyWrite->setEnabled(false);
    connect(m_ptyWrite, &QSocketNotifier::activated, this, &FakeController::writePtyPending);
    // A pseudo-terminal has no moment of connecting, so creating it counts as the connection, and
    // clientConnected is not emitted.
    ++m_connectionCount;
    return path;
}

void FakeController::closePty()
{
    // The notifiers go before the descriptors they watch are closed. Everything is reset, so a
    // second call, as from the destructor after dropConnection, does nothing.
    delete m_ptyRead;
    m_ptyRead = nullptr;
    delete m_ptyWrite;
    m_ptyWrite = nullptr;
    if (m_ptyMaster >= 0)
        ::close(m_ptyMaster);
    if (m_ptySlave >= 0)
        ::close(m_ptySlave);
    m_ptyMaster = m_ptySlave = -1;
}

bool FakeController::isConnected() const
{
    return (m_client && m_client->state() == QAbstractSocket::ConnectedState) || m_ptyMaster >= 0;
}

// Hands reading over to the timer while a limit is set: 64 bytes every 10 ms let through at most
// 6400 bytes a second.
void FakeController::setReadLimit(int bytes, int intervalMs)
{
    m_readLimit = bytes;
    if (m_ptyRead)
        m_ptyRead->setEnabled(bytes == 0);
    if (bytes > 0)
        m_readTimer->start(intervalMs);
    else
        m_readTimer->stop();
}

void FakeController::readAvailable()
{
    // Without a limit the 64 KiB chunk exceeds the 4096 bytes the socket buffers, so one read
    // empties it.
    const int limit = m_readLimit > 0 ? qMin(m_readLimit, readChunkSize) : readChunkSize;
    if (m_readBuffer.size() < limit)
        m_readBuffer.resize(limit);
    qint64 count = 0;
    if (m_client)
        count = m_client->read(m_readBuffer.data(), limit);
    else if (m_ptyMaster >= 0)
        count = ::read(m_ptyMaster, m_readBuffer.data(), size_t(limit));
    // Zero and -1 both mean that nothing was read, and neither counts as a read.
    if (count > 0)
        consume(m_readBuffer.constData(), int(count));
}

void FakeController::consume(const char *bytes, int size)
{
    ++m_readCount;
    if (m_recording)
        m_received.append(bytes, size);
    for (int i = 0; i < size; ++i) {
        const char byte = bytes[i];
        // A line "G1X5" with frame 7 comes out as "G1X5007", which handleLine takes as unframed.
        if (m_plainGrblWire && uchar(byte) > 0x7F && !isGrblExtendedRealtime(uchar(byte)))
            continue;
        if (isRealtime(byte)) {
            if (m_recording)
                m_realtime.append(byte);
            Q_EMIT realtimeReceived(byte);
            if (byte == '\x18' && !m_resetBanner.isEmpty())
                sendLine(m_resetBanner);
        } else if (byte == '\r' || byte == '\n') {
            // Empty lines are skipped, so "\r\n" ends one line and not two. A line without its end
            // stays in m_partialLine until a later read completes it.
            if (!m_partialLine.isEmpty())
                handleLine(m_partialLine);
            // Keeps its allocation for the next line.
            m_partialLine.resize(0);
        } else {
            m_partialLine.append(byte);
        }
    }
    Q_EMIT bytesReceived();
}

void FakeController::handleLine(const QByteArray &raw)
{
    Line line { raw, -1 };
    const int size = raw.size();
    // The frame is the last five bytes: "G1X5" framed has size 9, with marks at 4 and 8 and digits
    // from 5 to 7. If those are no number, the whole text stays and the number remains -1.
    if (size >= 5 && raw.at(size - 1) == frameByte && raw.at(size - 5) == frameByte) {
        bool ok = false;
        const int number = raw.mid(size - 4, 3).toInt(&ok);
        if (ok) {
            line.text = raw.left(size - 5);
            line.number = number;
        }
    }
    if (m_recording)
        m_lines.append(line);
    // Slots connected directly see the line before its answer is sent. A responder set by the test
    // silences the automatic "ok".
    Q_EMIT lineReceived(line);
    if (m_responder)
        m_responder(line);
    else if (m_autoOk)
        reply(line, "ok");
}

QList<QByteArray> FakeController::lineTexts() const
{
    QList<QByteArray> texts;
    texts.reserve(m_lines.size());
    for (const Line &line : m_lines)
        texts << line.text;
    return texts;
}

void FakeController::clearReceived()
{
    m_received.clear();
    m_readCount = 0;
    m_lines.clear();
    m_realtime.clear();
}

void FakeController::reply(const Line &line, const QByteArray &text)
{
    QByteArray bytes = text;
    if (line.number >= 0)
        bytes += frame(line.number);
    bytes += "\r\n";
    // Each answer has its own timer, so the delays do not add up: with 50 ms, two lines read
    // together are both answered about 50 ms later.
    if (m_replyDelayMs > 0)
        QTimer::singleShot(m_replyDelayMs, this, [this, bytes] { writeNow(bytes); });
    else
        writeNow(bytes);
}

void FakeController::sendLine(const QByteArray &text) { writeNow(text + "\r\n"); }

void FakeController::sendRaw(const QByteArray &bytes) { writeNow(bytes); }

void FakeController::flush()
{
    if (m_client)
        m_client->flush();
}

// With neither link open the bytes are dropped.
void FakeController::writeNow(const QByteArray &bytes)
{
    if (m_client) {
        m_client->write(bytes);
    } else if (m_ptyMaster >= 0) {
        m_ptyOut += bytes;
        writePtyPending();
    }
}

void FakeController::writePtyPending()
{
    while (!m_ptyOut.isEmpty()) {
        // data(), not constData(): at -O1 (the ThreadSanitizer build) GCC sees
        // the shared empty array behind constData() and fails the build with
        // a warning about reading zero bytes.
        const ssize_t count = ::write(m_ptyMaster, m_ptyOut.data(), size_t(m_ptyOut.size()));
        // The master does not block: when it is full the write fails, and the notifier calls again
        // once there is room. A partial write removes only what was taken.
        if (count <= 0)
            break;
        m_ptyOut.remove(0, int(count));
    }
    m_ptyWrite->setEnabled(!m_ptyOut.isEmpty());
}

void FakeController::dropConnection()
{
    if (m_client) {
        m_client->disconnectFromHost();
        // Deleted later because this may run within one of the socket's own signals, as when a
        // responder drops the link. The pointer is cleared at once, so later writes no longer
        // reach that client.
        m_client->deleteLater();
        m_client = nullptr;
    }
    closePty();
}

void FakeController::stopListening()
{
    // A client already accepted keeps its link.
    if (m_server)
        m_server->close();
}

bool FakeController::waitPolls(int count)
{
    // The bound is on the gap between polls, not on their sum: twenty slowed
    // polls of a silent controller take many seconds on a busy machine.
    int polls = 0;
    QElapsedTimer sinceLastPoll;
    sinceLastPoll.start();
    const QMetaObject::Connection counter
        = connect(this, &FakeController::realtimeReceived, this, [&](char b) {
              if (b != '?')
                  return;
              ++polls;
              sinceLastPoll.start();
          });
    const auto pollsStopped = [&] { return sinceLastPoll.hasExpired(pollGapBoundMs); };
    // The time limit is out of reach, so only the polls or the gap between them end the wait.
    const bool done = QTest::qWaitFor(
        [&] { return polls >= count || pollsStopped(); }, std::numeric_limits<int>::max());
    // The slot refers to local variables and must be gone before they are.
    disconnect(counter);
    // The wait also succeeds when the polls stopped, so the count decides.
    return done && polls >= count;
}

} // namespace support
