#include "support/controllerlink.h"
#include "ui/panels/rtcommandlist.h"

#include <QTest>

#include <memory>

// Every byte a list writes, as the far end of the link receives it.
class TestRTCommandList : public QObject
{
    Q_OBJECT

    std::unique_ptr<support::ControllerLink> m_link;

    // What reached the wire besides the status polls.
    QByteArray wire() const
    {
        QByteArray bytes = m_link->peer.received();
        return bytes.replace('?', QByteArray());
    }

    std::unique_ptr<RTCommandList> makeList(bool board) const
    {
        controller::connection::Connection *connection = m_link->controller.connection.object();
        if (board)
            return std::make_unique<RTExtBoardCommandList>(connection, nullptr);
        return std::make_unique<RTControllerCommandList>(connection, nullptr);
    }

private Q_SLOTS:
    void init()
    {
        m_link = std::make_unique<support::ControllerLink>();
        QVERIFY(m_link->open());
    }
    void cleanup() { m_link.reset(); }

    void eachPinWritesOneByte_data()
    {
        QTest::addColumn<bool>("board");
        QTest::addColumn<int>("pin");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("byte");
        QTest::newRow("spindle off") << false << 1 << false << 0x9E;
        QTest::newRow("spindle on") << false << 1 << true << 0xAB;
        QTest::newRow("reverse off") << false << 2 << false << 0xAC;
        QTest::newRow("reverse on") << false << 2 << true << 0xAC;
        QTest::newRow("mist off") << false << 3 << false << 0xA1;
        QTest::newRow("mist on") << false << 3 << true << 0xAD;
        QTest::newRow("flood off") << false << 4 << false << 0xA0;
        QTest::newRow("flood on") << false << 4 << true << 0xAE;
        QTest::newRow("output 5") << false << 5 << false << 0xAF;
        QTest::newRow("output 16 off") << false << 16 << false << 0xBA;
        QTest::newRow("output 16 on") << false << 16 << true << 0xBA;
        QTest::newRow("board 1 off") << true << 1 << false << 0xC1;
        QTest::newRow("board 1 on") << true << 1 << true << 0xC1;
        QTest::newRow("board 16 off") << true << 16 << false << 0xD0;
        QTest::newRow("board 16 on") << true << 16 << true << 0xD0;
    }

    void eachPinWritesOneByte()
    {
        QFETCH(bool, board);
        QFETCH(int, pin);
        QFETCH(bool, on);
        QFETCH(int, byte);
        const std::unique_ptr<RTCommandList> list = makeList(board);
        list->command(pin, on);
        QTRY_COMPARE(wire(), QByteArray(1, char(byte)));
        // No line end follows, and nothing reached the queue's lines.
        QVERIFY(m_link->peer.lines().isEmpty());
    }

    // A zero byte is a command of its own to the controller; a pin without
    // an entry sends nothing at all.
    void pinWithoutEntryWritesNothing_data()
    {
        QTest::addColumn<bool>("board");
        QTest::addColumn<int>("pin");
        QTest::newRow("controller 0") << false << 0;
        QTest::newRow("controller 17") << false << 17;
        QTest::newRow("controller -1") << false << -1;
        QTest::newRow("board 0") << true << 0;
        QTest::newRow("board 17") << true << 17;
        QTest::newRow("board -1") << true << -1;
    }

    void pinWithoutEntryWritesNothing()
    {
        QFETCH(bool, board);
        QFETCH(int, pin);
        const std::unique_ptr<RTCommandList> list = makeList(board);
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(QStringLiteral("[rt_cmd] No real-time command for output %1 ; nothing sent")
                           .arg(pin)));
        list->command(pin, true);
        // Logged once: the second refusal is silent.
        list->command(pin, false);
        // The byte of a known pin, sent after, is the only one on the wire.
        list->command(1, true);
        const QByteArray fence(1, char(board ? 0xC1 : 0xAB));
        QTRY_COMPARE(wire(), fence);
    }
};

QTEST_MAIN(TestRTCommandList)
#include "tst_rtcommandlist.moc"
