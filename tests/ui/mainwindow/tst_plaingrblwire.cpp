/*
 * Runs the real main window against a fake controller that speaks plain GRBL on a loopback TCP
 * port. The first slot connects once and waits until the identification has been refused; each row
 * of the data-driven slot then performs one operator action and compares everything the peer
 * received. The later slots check how the operator is told and then drop the connection. All slots
 * share that one connection and nothing clears the peer's record, so every check on the wire
 * covers the time since the connection was made.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/controller.h"
#include "scripting/macromanager.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "settings/records/macroaction.h"
#include "support/fakecontroller.h"
#include "support/fakemachine.h"
#include "support/waitbound.h"
#include "ui/mainview/mainview.h"
#include "ui/mainwindow/frmmain.h"
#include "ui/panels/console.h"
#include "ui/panels/macropanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// mainView() goes through this pointer, so it may be called only once this is no longer null;
// initTestCase waits for the two in that order.
frmMain *window() { return Application::instance()->mainWindow(); }
MainView *mainView() { return window()->mainView(); }

// The default type takes push buttons and tool buttons alike. The result is null when no
// descendant has both the name and the type.
template <class Widget = QAbstractButton> Widget *part(const char *name)
{
    return mainView()->findChild<Widget *>(QLatin1String(name));
}

// The message windows shown, of any text.
QList<QMessageBox *> shownMessages()
{
    QList<QMessageBox *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            shown << box;
    }
    return shown;
}

// The identification's line as the station framed it: "$458", its first
// number, the frame and the carriage return.
const QByteArray identificationLine = QByteArray("$458\xC0"
                                                 "001\xC0\r");

} // namespace

// Plain GRBL 1.1 connected with nothing between it and the station: its
// reader drops the frame's 0xC0 bytes and joins the digits to the line, and
// it answers without frames. Through the real main window, every control
// that would send a line is grey and says why, and nothing but the
// identification and real-time bytes reaches the wire.
class tst_PlainGrblWire : public QObject
{
    Q_OBJECT

    support::FakeController m_peer;
    // Built on m_peer and declared after it, so it is destroyed first.
    std::unique_ptr<support::FakeMachine> m_machine;
    // The message box and the state field must carry exactly this text; the console log and the
    // controls' tool tips need only contain it.
    const QString m_reason = QStringLiteral(
        "This controller answers without the station's sequence numbers, as plain GRBL firmware "
        "does: it is not one of the maker's controllers. The station sends it nothing but its "
        "stops.");

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(window());
        QTRY_VERIFY(mainView());
        // Closing the last window would otherwise end the application in the middle of the run.
        qApp->setQuitOnLastWindowClosed(false);
        // A macro button on the panel.
        MacroManager *macros = Managers::macroManager();
        // The text "move" is what the macro row later finds its button by.
        macros->addUserMacro(new MacroAction(QUuid::createUuid(), 0, 0, QStringLiteral("move"),
            QString(), QStringLiteral("G0 X1"), QKeySequence()));
        Q_EMIT macros->macrosLoaded();

        // Set before the station connects, so that the very first line is already read the plain
        // way.
        m_peer.setPlainGrblWire(true);
        m_machine
            = std::make_unique<support::FakeMachine>(m_peer, support::FakeMachine::Kind::PlainGrbl);
        MainSettings *settings = Managers::mainSettings();
        settings->tcpIP.setValue(QStringLiteral("127.0.0.1"));
        settings->tcpPort.setValue(m_peer.listenTcp(32768, 60999));
        // The protocol comes last, when the address and the port the peer listens on are in place.
        settings->connProtocol.setValue(MainSettings::TCP);
        // Asked, answered "error:3" without a frame, and polled since.
        QTRY_VERIFY_WITH_TIMEOUT(m_peer.lineTexts().contains("$458001"), support::waitBoundMs);
        // Ten more polls give the station time to act on the refusal before the first row runs.
        QVERIFY(m_peer.waitPolls(10));
    }

    // The values starting with "cmd" are object names, which the last branch of the test looks up
    // as they stand; the other four have branches of their own.
    void operatorActionsSendNothingButRealtimeBytes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("console G0 X10") << "console";
        QTest::newRow("jog pad step") << "step";
        QTest::newRow("jog pad held continuously") << "continuous";
        QTest::newRow("Zero XY") << "cmdZeroXY";
        QTest::newRow("macro button") << "macro";
        QTest::newRow("spindle") << "cmdSpindle";
        QTest::newRow("Safe position") << "cmdSafePosition";
    }

    void operatorActionsSendNothingButRealtimeBytes()
    {
        QFETCH(QString, action);
        // The widget whose grey state and tool tip are checked at the end, whichever branch ran.
        QWidget *control = nullptr;
        if (action == QLatin1String("console")) {
            auto *box = part<QComboBox>("cboCommand");
            control = box;
            box->setFocus();
            box->setEditText(QStringLiteral("G0 X10"));
            // Both ways of sending a command are tried, the Return key and the send button.
            QTest::keyClick(box, Qt::Key_Return);
            QTest::mouseClick(part("cmdCommandSend"), Qt::LeftButton);
        } else if (action == QLatin1String("step") || action == QLatin1String("continuous")) {
            const bool held = action == QLatin1String("continuous");
            part<QComboBox>("cboJogStepXYZ")
                ->setCurrentText(held ? QStringLiteral("Continuously") : QStringLiteral("1"));
            auto *xPlus = part<QToolButton>("cmdXPlus");
            control = xPlus;
            if (held) {
                QTest::mousePress(xPlus, Qt::LeftButton);
                // The button stays down for ten polls, so that a continuous jog would have time to
                // reach the wire before the release.
                QVERIFY(m_peer.waitPolls(10));
                QTest::mouseRelease(xPlus, Qt::LeftButton);
            } else {
                QTest::mouseClick(xPlus, Qt::LeftButton);
            }
        } else if (action == QLatin1String("macro")) {
            for (QAbstractButton *button : mainView()->findChild<MacroPanel *>()->macroButtons()) {
                if (button->text() == QLatin1String("move"))
                    control = button;
            }
            QVERIFY(control);
            QTest::mouseClick(control, Qt::LeftButton);
        } else {
            control = part(action.toLatin1().constData());
            QVERIFY(control);
            QTest::mouseClick(control, Qt::LeftButton);
        }
        // The station's turns after the action, seen as further polls.
        QVERIFY(m_peer.waitPolls(10));

        // The reader has dropped the frame bytes, so "$458", 0xC0, "001", 0xC0 arrives as
        // "$458001". A second line of any kind fails the comparison.
        QCOMPARE(m_peer.lineTexts(), QList<QByteArray> { "$458001" });
        QByteArray others = m_peer.received();
        // Exactly one occurrence also makes the indexOf below valid.
        QCOMPARE(others.count(identificationLine), 1);
        others.remove(others.indexOf(identificationLine), identificationLine.size());
        // With the ten bytes of the identification cut out, the raw stream must equal the
        // real-time bytes, so even a stray byte that never became a line is noticed.
        QCOMPARE(others, m_peer.realtimeBytes());
        // Without this, two empty arrays would pass the comparison above.
        QVERIFY(!m_peer.realtimeBytes().isEmpty());
        QVERIFY(!control->isEnabled());
        QVERIFY2(control->toolTip().contains(m_reason), qPrintable(control->toolTip()));
    }

    // One window, beside the others and taking no keys; the console and the
    // state field name the reason, also after a reset, which asks nothing.
    void theOperatorIsToldOnce()
    {
        QList<QMessageBox *> told;
        for (QMessageBox *box : shownMessages()) {
            if (box->text() == m_reason)
                told << box;
        }
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first()->windowModality(), Qt::NonModal);
        QVERIFY(told.first()->testAttribute(Qt::WA_ShowWithoutActivating));
        // Counts boxes of any text, so a second message worded differently fails too.
        QCOMPARE(shownMessages().size(), 1);

        const QString log = mainView()->findChild<Console *>()->log()->toPlainText();
        QVERIFY2(log.contains(m_reason), qPrintable(log));

        auto *state = part<QLineEdit>("txtStatus");
        QCOMPARE(state->text(), QStringLiteral("Not identified"));
        QCOMPARE(state->toolTip(), m_reason);

        controller::Controller *cnc = Managers::controller();
        QSignalSpy resets(cnc, &controller::Controller::reseted);
        cnc->reset();
        QVERIFY(resets.wait(support::waitBoundMs));
        // Twenty polls leave time for a second identification, which would show as another
        // "$458001" in the next check.
        QVERIFY(m_peer.waitPolls(20));
        QCOMPARE(m_peer.lineTexts(), QList<QByteArray> { "$458001" });
        QCOMPARE(shownMessages().size(), 1);
        QCOMPARE(state->text(), QStringLiteral("Not identified"));
        QCOMPARE(state->toolTip(), m_reason);
        QVERIFY(!part("cmdZeroXY")->isEnabled());
    }

    void cleanupTestCase()
    {
        for (QMessageBox *box : shownMessages())
            box->done(0);
        MainSettings *settings = Managers::mainSettings();
        // Moving to a serial port that does not exist drops the TCP connection. The wait below
        // lets the peer see that before it is destroyed.
        settings->port.setValue(QStringLiteral("/nonexistent/tty"));
        settings->connProtocol.setValue(MainSettings::Serial);
        QTRY_VERIFY(!m_peer.isConnected());
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_PlainGrblWire>(argc, argv); }

#include "tst_plaingrblwire.moc"
