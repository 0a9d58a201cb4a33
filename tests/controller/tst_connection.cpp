#include "controller/commandcategory.h"
#include "controller/connection/connection.h"
#include "controller/connection/connectionimpl.h"
#include "controller/connection/serialconnection.h"
#include "controller/connection/tcpconnection.h"
#include "controller/sequencenumber.h"
#include "support/eventloop.h"
#include "support/fakecontroller.h"
#include "support/messagelog.h"
#include "support/waitbound.h"
#include "util/postable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

using namespace controller::connection;

namespace {

// A device the test drives by hand: it records every hand-over, reports
// written bytes only when told to, and delivers input on demand.
class ScriptedDevice : public QIODevice
{
public:
    QList<QByteArray> writes;

    void feed(const QByteArray &bytes)
    {
        m_input += bytes;
        Q_EMIT readyRead();
    }
    void confirm(qint64 count) { Q_EMIT bytesWritten(count); }
    void breakDown() { setErrorString(QStringLiteral("broken")); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_input.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 count = qMin<qint64>(max, m_input.size());
        memcpy(data, m_input.constData(), size_t(count));
        m_input.remove(0, int(count));
        return count;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        writes.append(QByteArray(data, int(size)));
        return size;
    }

private:
    QByteArray m_input;
};

// The lock files made in the folders where a serial port's open may put
// one, as the kernel tells of them: a lock made and removed within one open
// leaves nothing on the disk to look at afterwards.
class LockFilesMade
{
public:
    LockFilesMade()
        : m_watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        const QString folders[] { QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation) };
        for (const QString &folder : folders) {
            if (QFileInfo(folder).isDir())
                inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), IN_CREATE);
        }
    }
    ~LockFilesMade() { ::close(m_watch); }
    LockFilesMade(const LockFilesMade &) = delete;
    LockFilesMade &operator=(const LockFilesMade &) = delete;

    // The names of those made since the last call.
    QStringList take()
    {
        QStringList names;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t size; (size = ::read(m_watch, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                const QString name = QFile::decodeName(event->len > 0 ? event->name : "");
                if (name.startsWith(QLatin1String("LCK..")))
                    names << name;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_watch;
};

// A failed link is tried again a second later: the try comes within twice
// that, counted here rather than read from the connection, so that a longer
// delay there shows.
constexpr int retryBoundMs = 2000;

// What comes first from the call on: the connection's signal ("signal") or
// the retry's bound ("bound"); empty when the signal does not come at all.
// Both are turns of the same loop, so a loop that busy cores hold up delays
// them alike.
template <typename Signal> QString firstOfSignalAndRetryBound(Connection &connection, Signal signal)
{
    QString first;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&first] {
        if (first.isEmpty())
            first = QStringLiteral("bound");
    });
    QObject::connect(&connection, signal, &bound, [&first] {
        if (first.isEmpty())
            first = QStringLiteral("signal");
    });
    bound.start(retryBoundMs);
    QSignalSpy next(&connection, signal);
    return next.wait(support::waitBoundMs) ? first : QString();
}

class ScriptedConnection : public ConnectionImpl
{
public:
    explicit ScriptedConnection(Connection *owner)
        : ConnectionImpl(owner)
        , device(new ScriptedDevice)
    {
        setDevice(device);
    }
    void fail(int code)
    {
        device->breakDown();
        setError(code);
    }
    QString name() const override { return QStringLiteral("scripted"); }
    ScriptedDevice *device;
    bool opensAtOnce = true;

protected:
    void doOpen() override
    {
        if (!opensAtOnce)
            return;
        device->open(QIODevice::ReadWrite);
        deviceOpened();
    }
};

// A connection whose transports are scripted; remembers each one made.
struct ScriptedLink
{
    Connection connection;
    QList<QPointer<ScriptedConnection>> made;
    QList<QString> madeWithHost;
    bool opensAtOnce = true;

    ScriptedLink()
    {
        connection.replaceSettings(new TcpSettings);
        connection.registerCreator<ConnectionImpl, Connection *>([this](Connection *owner) {
            auto *impl = new ScriptedConnection(owner);
            impl->opensAtOnce = opensAtOnce;
            made.append(impl);
            const auto *settings = dynamic_cast<const TcpSettings *>(owner->settings());
            madeWithHost.append(settings ? settings->value<0>() : QString());
            return impl;
        });
    }
    ScriptedConnection *current() const { return made.isEmpty() ? nullptr : made.last().data(); }
    bool openNow()
    {
        connection.setSettings(new TcpSettings(QStringLiteral("scripted"), 1));
        support::runTurns(3);
        return connection.isOpen();
    }
};

QByteArray mixedLines(int totalBytes)
{
    QByteArray all;
    auto *random = QRandomGenerator::global();
    while (all.size() < totalBytes) {
        const int length = random->bounded(1, 120);
        for (int i = 0; i < length; ++i)
            all.append(char(random->bounded(0x20, 0x7F)));
        all.append('\r');
    }
    return all;
}

// Writes the bytes through the connection in bursts on successive turns, as
// a stream of commands does, and waits until the peer has read them all.
bool streamThrough(Connection &connection, support::FakeController &peer, const QByteArray &bytes)
{
    constexpr int burst = 32 * 1024;
    int offset = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (offset >= bytes.size())
            return writer.stop();
        const int size = qMin(burst, bytes.size() - offset);
        connection.write(bytes.constData() + offset, size);
        offset += size;
    });
    writer.start(1);
    QElapsedTimer clock;
    clock.start();
    while (peer.received().size() < bytes.size() && clock.elapsed() < 60000)
        QTest::qWait(5);
    return peer.received() == bytes;
}

} // namespace

class TestConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void settingsText_data();
    void settingsText();
    void settingsUpdate();
    void applyingSettings();
    void lastSettingsOfOneTurnWin();

    void splitsLines_data();
    void splitsLines();
    void oneLineARound();
    void callAfterInputFollowsTheLinesBeforeIt();
    void writesOfOneTurnLeaveTogether();
    void partialReportsNeverHandOverTwice();
    void errorsAndRecovery();
    void aLinkBrokenWithBytesOutIsClosedBeforeItsNextOpens();
    void replacingAnOpenTransportSaysNothing();

    void tcpStreamsThroughSlowPeer();
    void tcpPortAbove32767();
    void tcpPeerDropGivesClosedAndReconnect();
    void tcpRefusedRetriesEverySecond();
    void repliesFindTheirCommands();
    void serialStreamsThroughSlowPeer();
    void serialPortNotThereFailsAsItsOpen_data();
    void serialPortNotThereFailsAsItsOpen();
    void closeLetsWrittenBytesLeave_data();
    void closeLetsWrittenBytesLeave();
    void closeWithUnreadRepliesLetsWrittenBytesLeave();
};

void TestConnection::settingsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("serial") << SerialSettings(QStringLiteral("COM1"), 115200).toString()
                            << QStringLiteral("{ COM1, 115200 }");
    QTest::newRow("tcp") << TcpSettings(QStringLiteral("10.0.0.5"), 1030).toString()
                         << QStringLiteral("{ 10.0.0.5, 1030 }");
    // Ports above 32767 are ordinary ports, not negative numbers.
    QTest::newRow("tcp high port") << TcpSettings(QStringLiteral("host"), 40000).toString()
                                   << QStringLiteral("{ host, 40000 }");
}

void TestConnection::settingsText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestConnection::settingsUpdate()
{
    SerialSettings current(QStringLiteral("COM1"), 115200);
    const SerialSettings same(QStringLiteral("COM1"), 115200);
    const SerialSettings faster(QStringLiteral("COM1"), 230400);
    const TcpSettings other(QStringLiteral("COM1"), 1);

    QCOMPARE(current.update(&same), false);
    QCOMPARE(current.update(nullptr), false);
    QCOMPARE(current.update(&other), false);
    QCOMPARE(current.toString(), QStringLiteral("{ COM1, 115200 }"));
    QCOMPARE(current.update(&faster), true);
    QCOMPARE(current.toString(), QStringLiteral("{ COM1, 230400 }"));
}

void TestConnection::applyingSettings()
{
    ScriptedLink link;
    QVERIFY(link.openNow());
    QCOMPARE(link.made.size(), 1);
    QSignalSpy closed(&link.connection, &Connection::closed);

    link.connection.setSettings(new TcpSettings(QStringLiteral("scripted"), 1));
    support::runTurns(3);
    QCOMPARE(link.made.size(), 1);
    QVERIFY(link.connection.isOpen());

    link.connection.setSettings(new SerialSettings(QStringLiteral("scripted"), 1));
    support::runTurns(3);
    QCOMPARE(link.made.size(), 1);

    link.connection.setSettings(new TcpSettings(QStringLiteral("other"), 1));
    support::runTurns(3);
    QCOMPARE(link.made.size(), 2);
    QCOMPARE(link.madeWithHost.last(), QStringLiteral("other"));
    QVERIFY(link.connection.isOpen());
    QCOMPARE(closed.count(), 0);
}

void TestConnection::lastSettingsOfOneTurnWin()
{
    ScriptedLink link;
    link.connection.setSettings(new TcpSettings(QStringLiteral("first"), 1));
    link.connection.setSettings(new TcpSettings(QStringLiteral("second"), 1));
    support::runTurns(3);
    QCOMPARE(link.madeWithHost, QList<QString> { QStringLiteral("second") });
}

void TestConnection::splitsLines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("warnings");
    using Chunks = QList<QByteArray>;
    QTest::newRow("two in one chunk")
        << Chunks { "ok\r\nok\r\n" } << QStringList { "ok", "ok" } << 0;
    QTest::newRow("split across chunks")
        << Chunks { "o", "k\r", "\n" } << QStringList { "ok" } << 0;
    QTest::newRow("unfinished stays") << Chunks { "ok\r\nerr" } << QStringList { "ok" } << 0;
    QTest::newRow("blank lines dropped")
        << Chunks { "\r\n   \r\n ok \r\n" } << QStringList { "ok" } << 0;
    QTest::newRow("zero byte ends the text")
        << Chunks { QByteArray("a\0b\r\n", 5) } << QStringList { "a" } << 0;
    QTest::newRow("lone CR and LF stay")
        << Chunks { "a\rb\nc\r\n" } << QStringList { "a\rb\nc" } << 0;
    QTest::newRow("frame byte decodes as replacement")
        << Chunks { "ok\xC0"
                    "001\xC0\r\n" }
        << QStringList { QStringLiteral("ok\uFFFD001\uFFFD") } << 0;
    QTest::newRow("utf-8") << Chunks { "caf\xC3\xA9\r\n" }
                           << QStringList { QStringLiteral("caf\u00E9") } << 0;

    // Lines up to the limit always arrive; a longer one is dropped up to its
    // "\r\n", with one warning however many reads it spans.
    const int limit = ConnectionImpl::maxLineLength;
    const QByteArray longest(limit, 'a');
    const QByteArray tooLong(limit + 1, 'x');
    const QByteArray flood(4 * ConnectionImpl::readChunkSize, 'x');
    QTest::newRow("longest line kept")
        << Chunks { longest + "\r\nok\r\n" } << QStringList { longest, "ok" } << 0;
    QTest::newRow("longest line kept, its CR and LF apart")
        << Chunks { longest.left(100), longest.mid(100) + "\r", "\nok\r\n" }
        << QStringList { longest, "ok" } << 0;
    QTest::newRow("one byte too long, whole")
        << Chunks { tooLong + "\r\nok\r\n" } << QStringList { "ok" } << 1;
    QTest::newRow("one byte too long, in parts")
        << Chunks { tooLong.left(limit), tooLong.mid(limit) + "\r", "\nok\r\n" }
        << QStringList { "ok" } << 1;
    QTest::newRow("flood without line end")
        << Chunks { flood, flood, "tail\r\nok\r\n" } << QStringList { "ok" } << 1;
    QTest::newRow("flood whose CR and LF come apart")
        << Chunks { flood + "\r", "\nok\r\n" } << QStringList { "ok" } << 1;
    QTest::newRow("CR without LF does not end the flood")
        << Chunks { flood + "\r", "ok\r\nnext\r\n" } << QStringList { "next" } << 1;
    QTest::newRow("lines around a flood")
        << Chunks { "a\r\n" + flood, flood + "\r\nb\r\n" } << QStringList { "a", "b" } << 1;
    QTest::newRow("two floods warn twice")
        << Chunks { flood + "\r\n" + flood + "\r\nok\r\n" } << QStringList { "ok" } << 2;
    QStringList manyLines;
    for (int i = 0; i < 5000; ++i)
        manyLines.append(QString::number(i));
    QTest::newRow("many lines in one chunk")
        << Chunks { manyLines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n" } << manyLines << 0;
}

void TestConnection::splitsLines()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QStringList, lines);
    QFETCH(int, warnings);
    ScriptedLink link;
    QVERIFY(link.openNow());
    QSignalSpy received(&link.connection, &Connection::onLine);
    support::MessageLog log;
    for (const QByteArray &chunk : chunks)
        link.current()->device->feed(chunk);
    support::runTurns(lines.size() + 2);
    QStringList got;
    for (const QList<QVariant> &arguments : received)
        got.append(arguments.at(0).toString());
    QCOMPARE(got, lines);
    QCOMPARE(log.warnings().size(), warnings);
    for (const QString &warning : log.warnings())
        QVERIFY2(warning.startsWith(QLatin1String("[ctrl] ")), qPrintable(warning));
    // Whatever came in, the buffer holds at most a line and one read.
    QVERIFY2(link.current()->readBufferCapacity()
            <= ConnectionImpl::maxLineLength + ConnectionImpl::readChunkSize + 64,
        qPrintable(QString::number(link.current()->readBufferCapacity())));
}

void TestConnection::oneLineARound()
{
    ScriptedLink link;
    QVERIFY(link.openNow());
    QStringList seen;
    QObject receiver;
    connect(&link.connection, &Connection::onLine, &receiver, [&](const QString &line) {
        seen.append(line);
        postBatched(&receiver, [&seen, line] { seen.append("handled " + line); });
    });
    link.current()->device->feed("ok\r\nerror:1\r\nok\r\n");
    QCOMPARE(seen, QStringList { "ok" });
    link.current()->device->feed("late\r\n"); // must wait its turn
    QCOMPARE(seen, QStringList { "ok" });
    support::runOneTurn();
    // A line a round: the next waits behind the calls posted before it.
    QCOMPARE(seen,
        (QStringList { "ok", "error:1", "handled ok", "ok", "handled error:1", "late", "handled ok",
            "handled late" }));
}

// A call made after input came runs once the lines received before it and
// what their receivers batched are through. The rest of a line not yet come
// whole is not waited for, and a transport that goes lets its calls run.
void TestConnection::callAfterInputFollowsTheLinesBeforeIt()
{
    ScriptedLink link;
    QVERIFY(link.openNow());
    QStringList seen;
    QObject receiver;
    connect(&link.connection, &Connection::onLine, &receiver, [&](const QString &line) {
        postBatched(&receiver, [&seen, line] { seen.append("handled " + line); });
    });
    const auto note = [&seen](const QString &text) { return [&seen, text] { seen.append(text); }; };

    link.current()->device->feed("ok\r\nerror:1\r\npart");
    link.connection.afterInputRead(&receiver, note("after two lines"));
    support::runTurns(3);
    QCOMPARE(seen, (QStringList { "handled ok", "handled error:1", "after two lines" }));

    seen.clear();
    link.connection.afterInputRead(&receiver, note("after none"));
    support::runOneTurn();
    QCOMPARE(seen, QStringList { "after none" });

    seen.clear();
    link.current()->device->feed("ial\r\nok\r\n");
    link.connection.afterInputRead(&receiver, note("after a transport gone"));
    link.connection.recreate();
    support::runTurns(3);
    QCOMPARE(seen, (QStringList { "handled partial", "after a transport gone" }));
}

void TestConnection::writesOfOneTurnLeaveTogether()
{
    ScriptedLink link;
    QVERIFY(link.openNow());
    link.connection.write(QByteArray("A"));
    link.connection.writeByte('?');
    link.connection.write("B\r", 2);
    support::runOneTurn();
    QCOMPARE(link.current()->device->writes, QList<QByteArray> { "A?B\r" });
}

void TestConnection::partialReportsNeverHandOverTwice()
{
    ScriptedLink link;
    QVERIFY(link.openNow());
    ScriptedDevice *device = link.current()->device;
    link.connection.write(QByteArray("0123456789"));
    support::runOneTurn();
    link.connection.write(QByteArray("X"));
    device->confirm(4);
    support::runTurns(2);
    QCOMPARE(device->writes, QList<QByteArray> { "0123456789" });
    device->confirm(6);
    support::runTurns(2);
    QCOMPARE(device->writes, (QList<QByteArray> { "0123456789", "X" }));
    device->confirm(0); // ignored
    device->confirm(1);
    support::runTurns(2);
    QCOMPARE(device->writes.size(), 2);
}

void TestConnection::errorsAndRecovery()
{
    ScriptedLink link;
    QSignalSpy openError(&link.connection, &Connection::openError);
    QSignalSpy closed(&link.connection, &Connection::closed);
    QVERIFY(link.openNow());

    QSignalSpy errors(link.current(), &ConnectionImpl::onError);
    link.current()->fail(1);
    link.current()->fail(1); // the same text is reported once
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("1: broken"));
    support::runTurns(2);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("1: broken"));
    QCOMPARE(openError.count(), 0);
    QVERIFY(!link.connection.isOpen());

    // A new transport a second later.
    QCOMPARE(
        firstOfSignalAndRetryBound(link.connection, &Connection::opened), QStringLiteral("signal"));
    QCOMPARE(link.made.size(), 2);
    QVERIFY(link.connection.isOpen());
    QCOMPARE(link.connection.lastError(), QString());

    // Failing before it opened reports an open error.
    link.opensAtOnce = false;
    link.connection.setSettings(new TcpSettings(QStringLiteral("again"), 1));
    support::runTurns(2);
    QCOMPARE(link.current()->state(), ConnectionImpl::State::Opening);
    link.current()->fail(2);
    support::runTurns(3);
    QCOMPARE(openError.count(), 1);
    QCOMPARE(openError.at(0).at(0).toString(), QStringLiteral("2: broken"));
}

// A link that breaks while the bytes written on it wait to be confirmed
// never drains: it is closed, and says so, before the transport made anew
// opens.
void TestConnection::aLinkBrokenWithBytesOutIsClosedBeforeItsNextOpens()
{
    ScriptedLink link;
    QVERIFY(link.openNow());
    QSignalSpy closed(&link.connection, &Connection::closed);
    link.connection.write(QByteArray("G1 X1\r"));
    support::runTurns(2);
    QCOMPARE(link.current()->device->writes.size(), 1);
    int closedWhenOpenedAgain = -1;
    QObject::connect(&link.connection, &Connection::opened, &link.connection,
        [&] { closedWhenOpenedAgain = closed.count(); });
    link.current()->fail(1);
    QCOMPARE(
        firstOfSignalAndRetryBound(link.connection, &Connection::opened), QStringLiteral("signal"));
    QCOMPARE(closedWhenOpenedAgain, 1);
    QCOMPARE(closed.at(0).at(0).toString(), QStringLiteral("1: broken"));
}

void TestConnection::replacingAnOpenTransportSaysNothing()
{
    ScriptedLink link;
    QVERIFY(link.openNow());
    QSignalSpy opened(&link.connection, &Connection::opened);
    QSignalSpy closed(&link.connection, &Connection::closed);
    link.connection.recreate();
    support::runTurns(2);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(closed.count(), 0);
    QCOMPARE(link.made.size(), 2);
    QVERIFY(link.made.first().isNull());
}

namespace {

void useTcp(Connection &connection, quint16 port)
{
    connection.replaceSettings(new TcpSettings);
    connection.registerType<ConnectionImpl, TCPConnection, Connection *>();
    connection.setSettings(new TcpSettings(QStringLiteral("127.0.0.1"), port));
}

// Whether the open TCP link's socket sends each write at once (TCP_NODELAY),
// as the system reads it: a real-time byte must not wait behind Nagle's
// algorithm for the answer to what went before. -1 without a socket.
int lowDelay(const Connection &connection)
{
    const ConnectionImpl *transport = connection.implementation();
    auto *socket = transport ? qobject_cast<QAbstractSocket *>(transport->device()) : nullptr;
    return socket ? socket->socketOption(QAbstractSocket::LowDelayOption).toInt() : -1;
}

} // namespace

void TestConnection::tcpStreamsThroughSlowPeer()
{
    support::FakeController peer;
    const quint16 port = peer.listenTcp();
    QVERIFY(port > 0);
    Connection connection;
    useTcp(connection, port);
    QTRY_VERIFY(connection.isOpen());
    QCOMPARE(connection.name(), QStringLiteral("127.0.0.1_%1").arg(port));

    peer.setAutoOk(false);
    peer.setReadLimit(16 * 1024, 2);
    const QByteArray bytes = mixedLines(1 << 20);
    QVERIFY(streamThrough(connection, peer, bytes));
    QVERIFY2(peer.readCount() > 10, "the peer should have read in many parts");

    QSignalSpy received(&connection, &Connection::onLine);
    peer.sendLine("ok");
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("ok"));
}

void TestConnection::tcpPortAbove32767()
{
    // Above the signed 16-bit range, and above the system's ephemeral ports.
    support::FakeController peer;
    const quint16 port = peer.listenTcp(61000, 65535);
    QVERIFY(port > 32767);
    Connection connection;
    useTcp(connection, port);
    QTRY_VERIFY(connection.isOpen());
    QCOMPARE(connection.name(), QStringLiteral("127.0.0.1_%1").arg(port));

    // The test answers by itself: an automatic "ok" as well would make two.
    peer.setAutoOk(false);
    QSignalSpy received(&connection, &Connection::onLine);
    connection.write(QByteArray("$I\r"));
    QTRY_COMPARE(peer.lines().size(), 1);
    peer.sendLine("ok");
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toString(), QStringLiteral("ok"));
}

// Every link opened sends its writes without delay.
void TestConnection::tcpPeerDropGivesClosedAndReconnect()
{
    support::FakeController peer;
    const quint16 port = peer.listenTcp();
    Connection connection;
    QSignalSpy opened(&connection, &Connection::opened);
    QSignalSpy closed(&connection, &Connection::closed);
    useTcp(connection, port);
    QTRY_COMPARE(opened.count(), 1);

    QCOMPARE(lowDelay(connection), 1);

    peer.dropConnection();
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!closed.at(0).at(0).toString().isEmpty());
    QCOMPARE(firstOfSignalAndRetryBound(connection, &Connection::opened), QStringLiteral("signal"));
    QCOMPARE(opened.count(), 2);
    QCOMPARE(peer.connectionCount(), 2);
    // The socket of the new link as well.
    QCOMPARE(lowDelay(connection), 1);
}

void TestConnection::tcpRefusedRetriesEverySecond()
{
    // A port that was free a moment ago: nothing listens there.
    quint16 port = 0;
    {
        support::FakeController gone;
        port = gone.listenTcp();
    }
    Connection connection;
    QSignalSpy openError(&connection, &Connection::openError);
    useTcp(connection, port);
    QTRY_COMPARE(openError.count(), 1);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(
        firstOfSignalAndRetryBound(connection, &Connection::openError), QStringLiteral("signal"));
    QCOMPARE(openError.count(), 2);
    QVERIFY2(clock.elapsed() >= 900, "the retry comes about a second later");
    QVERIFY(openError.at(1).at(0).toString().startsWith(QLatin1String("0: ")));
}

void TestConnection::serialStreamsThroughSlowPeer()
{
    support::FakeController peer;
    const QString path = peer.openPty();
    QVERIFY(!path.isEmpty());
    Connection connection;
    connection.replaceSettings(new SerialSettings);
    connection.registerType<ConnectionImpl, SerialConnection, Connection *>();
    connection.setSettings(new SerialSettings(path, 115200));
    QTRY_VERIFY(connection.isOpen());
    QCOMPARE(QStringLiteral("/dev/") + connection.name(), path);

    peer.setAutoOk(false);
    peer.setReadLimit(2048, 1);
    const QByteArray bytes = mixedLines(1 << 20);
    QVERIFY(streamThrough(connection, peer, bytes));

    QSignalSpy received(&connection, &Connection::onLine);
    peer.sendRaw("ok\r\nok\r\n");
    QTRY_COMPARE(received.count(), 2);
}

void TestConnection::serialPortNotThereFailsAsItsOpen_data()
{
    // Named for this process: a lock file it makes is told from those of
    // suites running beside it.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QTest::addColumn<QString>("port");
    QTest::newRow("path") << QDir::temp().filePath(QStringLiteral("no-such-port-here-") + pid);
    QTest::newRow("name in /dev") << QStringLiteral("ttyNoSuchPortHere") + pid;
}

// Told as the serial port tells it, and tried again a second later, without
// the lock file that the serial port's open writes (and syncs to disk) first.
void TestConnection::serialPortNotThereFailsAsItsOpen()
{
    QFETCH(QString, port);
    const QString portName = QFileInfo(port).fileName();

    LockFilesMade locks;
    QSerialPort missing(port);
    QVERIFY(!missing.open(QIODevice::ReadWrite));
    const QString told = QStringLiteral("%1: %2").arg(missing.error()).arg(missing.errorString());
    // The watch sees the lock file of a failed open.
    const QStringList madeByOpen = locks.take();
    QVERIFY2(madeByOpen.filter(portName).size() == 1, qPrintable(madeByOpen.join(' ')));

    Connection connection;
    QSignalSpy openError(&connection, &Connection::openError);
    connection.replaceSettings(new SerialSettings);
    connection.registerType<ConnectionImpl, SerialConnection, Connection *>();
    connection.setSettings(new SerialSettings(port, 115200));
    QTRY_COMPARE(openError.count(), 1);
    QCOMPARE(openError.at(0).at(0).toString(), told);
    QCOMPARE(
        firstOfSignalAndRetryBound(connection, &Connection::openError), QStringLiteral("signal"));
    QCOMPARE(openError.count(), 2);
    QCOMPARE(openError.at(1).at(0).toString(), told);
    QVERIFY(!connection.isOpen());
    QCOMPARE(locks.take().filter(portName), QStringList());
}

void TestConnection::repliesFindTheirCommands()
{
    support::FakeController peer;
    const quint16 port = peer.listenTcp();
    Connection connection;
    useTcp(connection, port);
    QTRY_VERIFY(connection.isOpen());

    // The controller answers the second line first, and rejects it.
    QList<support::FakeController::Line> held;
    peer.setResponder([&](const support::FakeController::Line &line) {
        held.append(line);
        if (held.size() == 2) {
            peer.reply(held.at(1), "error:22");
            peer.reply(held.at(0), "ok");
        }
    });
    controller::SequenceNumber numbers;
    connect(&connection, &Connection::onLine, this, [&](QString line) {
        if (const controller::command::TCommand command = numbers.takeCommand(line))
            command->addFinalResponse(line);
    });
    using controller::command::Command;
    const controller::command::TCommand first = Command::create(QStringLiteral("g0 x1"));
    const controller::command::TCommand second = Command::create(QStringLiteral("g1 x2 f100"));
    int number = -1;
    connection.write(numbers.frame(first, &number));
    connection.write(numbers.frame(second, &number));

    QTRY_VERIFY(first->isOk());
    QTRY_VERIFY(second->isError());
    QCOMPARE(first->responses(), QStringList { "ok" });
    QCOMPARE(peer.lines().at(1).text, QByteArray("G1 X2 F100"));
    const error::Error error = controller::command::makeCommandError(second);
    QCOMPARE(error.code(), 22);
    QCOMPARE(error.message(), QStringLiteral("Feed rate has not yet been set or is undefined."));
}

void TestConnection::closeLetsWrittenBytesLeave_data()
{
    QTest::addColumn<bool>("serial");
    QTest::newRow("tcp") << false;
    QTest::newRow("serial") << true;
}

// A close right behind the writes (a stop on the way out) still puts every
// byte on the wire: a serial port drops what it holds when it closes.
void TestConnection::closeLetsWrittenBytesLeave()
{
    QFETCH(bool, serial);
    support::FakeController peer;
    peer.setAutoOk(false);
    Connection connection;
    if (serial) {
        const QString path = peer.openPty();
        QVERIFY(!path.isEmpty());
        connection.replaceSettings(new SerialSettings);
        connection.registerType<ConnectionImpl, SerialConnection, Connection *>();
        connection.setSettings(new SerialSettings(path, 115200));
    } else {
        useTcp(connection, peer.listenTcp());
    }
    QTRY_VERIFY(connection.isOpen());
    QSignalSpy closed(&connection, &Connection::closed);

    // More than a pseudo-terminal takes at once, ending in feed hold and stop.
    const QByteArray bytes = mixedLines(256 * 1024) + "!\x19";
    connection.write(bytes);
    connection.close();
    QVERIFY(closed.wait(support::waitBoundMs));
    QTRY_COMPARE(peer.received().size(), bytes.size());
    QVERIFY(peer.received() == bytes);
}

// Replies still unread at the close (a burst of them waiting for their turns)
// and a slow peer: the socket, reset instead of closed, dropped the bytes the
// system still held to send, the stop byte with them.
void TestConnection::closeWithUnreadRepliesLetsWrittenBytesLeave()
{
    support::FakeController peer;
    peer.setAutoOk(false);
    Connection connection;
    useTcp(connection, peer.listenTcp());
    QTRY_VERIFY(connection.isOpen());
    QSignalSpy lines(&connection, &Connection::onLine);
    QByteArray replies;
    for (int i = 0; i < 64 * 1024; ++i)
        replies += "ok\r\n";
    peer.sendRaw(replies);
    QVERIFY(lines.wait());
    peer.setReadLimit(16 * 1024, 2);
    QSignalSpy closed(&connection, &Connection::closed);

    const QByteArray bytes = mixedLines(256 * 1024) + "!\x19";
    connection.write(bytes);
    connection.close();
    // Replies are still unread when the close begins; while the link waits
    // for its bytes to leave, a quick machine may read them all.
    QVERIFY(lines.count() < 64 * 1024);
    QVERIFY(closed.wait(support::waitBoundMs));
    QTRY_COMPARE(peer.received().size(), bytes.size());
    QVERIFY(peer.received() == bytes);
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
