// Damaged status reports as they arrive from a controller: through the real
// link on a loopback socket, as the controller routes report lines.
#include "controller/connection/connection.h"
#include "controller/connection/connectionimpl.h"
#include "controller/connection/tcpconnection.h"
#include "controller/status/cncstatus.h"
#include "support/fakecontroller.h"

#include <QtTest>

using controller::CncStatus;
using namespace controller::connection;

// Complements the table of single reports by running whole lines through socket, line splitting
// and signal before they reach the status.
class TestStatusDamage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void damagedReportsKeepTheLastGoodValues_data();
    void damagedReportsKeepTheLastGoodValues();
};

void TestStatusDamage::damagedReportsKeepTheLastGoodValues_data()
{
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QString>("machinePos");

    const QByteArray good = "<Idle|MPos:1.000,2.000,3.000|FS:0,0>";
    QTest::newRow("good report") << QByteArrayList { good } << "1 2 3";
    QTest::newRow("report without its '>'")
        << QByteArrayList { good, "<Idle|MPos:5.000,6.000" } << "1 2 3";
    // The cut line must not spoil the one after it, which is whole but short of a coordinate and
    // so keeps 1, 2, 3 too.
    QTest::newRow("then a position with two numbers")
        << QByteArrayList { good, "<Idle|MPos:5.000,6.000", "<Idle|MPos:5.000,6.000|FS:0,0>" }
        << "1 2 3";
    QTest::newRow("position with text")
        << QByteArrayList { good, "<Idle|MPos:abc,2.000,3.000|FS:0,0>" } << "1 2 3";
    QTest::newRow("good report after damaged ones") << QByteArrayList { good,
        "<Idle|MPos:5.000,6.000", "<Idle|MPos:abc,2.000,3.000|FS:0,0>",
        "<Idle|MPos:7.000,8.000,9.500|FS:0,0>" } << "7 8 9.5";
}

void TestStatusDamage::damagedReportsKeepTheLastGoodValues()
{
    QFETCH(QByteArrayList, lines);
    QFETCH(QString, machinePos);

    support::FakeController peer;
    const quint16 port = peer.listenTcp();
    QVERIFY(port > 0);
    Connection connection;
    connection.replaceSettings(new TcpSettings);
    connection.registerType<ConnectionImpl, TCPConnection, Connection *>();
    connection.setSettings(new TcpSettings(QStringLiteral("127.0.0.1"), port));
    // These waits run the event loop until the link stands at both ends; only then can the peer
    // send its lines.
    QTRY_VERIFY(connection.isOpen());
    QTRY_VERIFY(peer.isConnected());

    CncStatus status;
    int reports = 0;
    // Damaged lines here still begin with '<', so they are counted as well. The count rises after
    // the status has handled the line, so once it reaches lines.size() the last line has taken
    // effect.
    connect(&connection, &Connection::onLine, &status, [&](const QString &line) {
        if (line.startsWith(QLatin1Char('<'))) {
            status.handleResponseLine(line);
            ++reports;
        }
    });
    for (const QByteArray &line : qAsConst(lines))
        peer.sendLine(line);
    QTRY_COMPARE(reports, lines.size());

    const Vector6D &position = status.machinePos();
    // arg() prints numbers in their shortest usual form, so 7.000, 8.000, 9.500 reads "7 8 9.5".
    QCOMPARE(
        QStringLiteral("%1 %2 %3").arg(position[0]).arg(position[1]).arg(position[2]), machinePos);
    QVERIFY(status.isIdle());
}

QTEST_GUILESS_MAIN(TestStatusDamage)
#include "tst_statusdamage.moc"
