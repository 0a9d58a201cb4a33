#include "app/application.h"
#include "app/managers.h"
#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "input/hotkey/actions.h"
#include "machine/ijogcontroller.h"
#include "services/control/toolcontrol.h"
#include "services/nodetestboard.h"
#include "settings/mainsettings.h"
#include "support/fakemachine.h"
#include "support/heldkeys.h"
#include "support/identificationtimings.h"
#include "support/modalanswers.h"
#include "support/sessionstart.h"
#include "support/stoponthewire.h"
#include "support/waitbound.h"
#include "support/windowclicks.h"
#include "ui/jog/jogcmdwidget.h"
#include "ui/jog/jogwidget.h"
#include "ui/mainview/mainview.h"
#include "ui/mainwindow/frmmain.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

frmMain *window() { return Application::instance()->mainWindow(); }
MainView *mainView() { return window()->mainView(); }
JogWidget *jogPanel() { return mainView()->findChild<JogWidget *>(); }
QComboBox *jogBox(const char *name) { return jogPanel()->findChild<QComboBox *>(name); }

// The last jog line the board received.
QByteArray lastJogLine(const support::FakeController &peer)
{
    const QList<QByteArray> lines = peer.lineTexts();
    const auto jog = std::find_if(lines.crbegin(), lines.crend(),
        [](const QByteArray &line) { return line.startsWith("$J="); });
    return jog == lines.crend() ? QByteArray() : *jog;
}

} // namespace

// Keyboard control on, a jog of 100 mm at 300 mm/min under way on the fake
// machine, a list or a menu of the main window open: the stop key (keypad
// 5, main-row 5, or Clear, which keypad 5 sends with Num Lock off) cancels
// the jog on the wire at once, the machine comes to rest close to where it
// was at the key, and the popup closes. No popup's keyboard search takes
// the key.
class tst_StopOverPopups : public QObject
{
    Q_OBJECT

    support::FakeController m_peer;
    std::unique_ptr<support::FakeMachine> m_machine;

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(Managers::controller() && window() && mainView());
        m_machine
            = std::make_unique<support::FakeMachine>(m_peer, support::FakeMachine::Kind::Board);
        controller::Controller *cnc = Managers::controller();
        support::stopParserStateReads();
        cnc->setReadTimings(support::identificationTimings(m_machine->kind()));
        support::SessionStart start(cnc, &m_peer);
        MainSettings *settings = Managers::mainSettings();
        settings->tcpIP.setValue(QStringLiteral("127.0.0.1"));
        settings->tcpPort.setValue(m_peer.listenTcp(32768, 60999));
        settings->connProtocol.setValue(MainSettings::TCP);
        QVERIFY(start.wait());
        QTRY_VERIFY_WITH_TIMEOUT(cnc->status->isIdle(), support::waitBoundMs);
        // The controller's parser state holds the spindle speed set, so the
        // station sends no speed line of its own while a case runs.
        ToolControl *tool = Managers::toolControl();
        m_machine->script.answers.insert("$G",
            { "[GC:G0 G54 G17 G21 G90 G94 M5 M9 T0 F0 S"
                    + QByteArray::number(tool->speedInControllerUnits()) + "]",
                "ok" });
        cnc->readParserState();
        QTRY_VERIFY_WITH_TIMEOUT(tool->isSpeedSynced(), support::waitBoundMs);
        settings->keyboardControl.setValue(true);
        hotkey::Actions::instance()->setEnabled(true);
        // Laid out as on the operator's screen.
        window()->resize(1024, 768);
    }

    void init()
    {
        // Where a popup closing took the activation along (offscreen, a
        // popup shown is activated), it comes back.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QApplication::setActiveWindow(window());
        QCOMPARE(QApplication::activeWindow(), window());
    }

    void stopKeyOverAPopup_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const QPair<const char *, const char *> popups[]
            = { { "step list", "cboJogStepXYZ" }, { "Feed XY's list", "cboJogFeedXY" },
                  { "Feed Z's list", "cboJogFeedZ" }, { "Mode list", "cb_mode" },
                  { "File menu", "mnuFile" }, { "program table's menu", "tblProgram" } };
        const int keypad = Qt::KeypadModifier;
        for (const auto &[shown, popup] : popups) {
            QTest::addRow("%s, keypad 5", shown) << popup << int(Qt::Key_5) << keypad;
            QTest::addRow("%s, main-row 5", shown) << popup << int(Qt::Key_5) << 0;
            QTest::addRow("%s, Clear", shown) << popup << int(Qt::Key_Clear) << keypad;
        }
    }

    // Keypad 5, main-row 5 or Clear over the popup: the jog cancel within
    // 0.2 s of the key, the machine at rest within 5 mm of where it was, the
    // popup closed, the list's value as it was and no question asked.
    void stopKeyOverAPopup()
    {
        QFETCH(QString, popup);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QComboBox *step = jogBox("cboJogStepXYZ");
        QComboBox *feed = jogBox("cboJogFeedXY");
        step->setCurrentText(QStringLiteral("100"));
        feed->setCurrentText(QStringLiteral("300"));
        jogPanel()->applySettings();
        // A question would come from an item the key picked: closed unanswered.
        support::ModalAnswers questions({ [](QWidget *box) { box->close(); } });
        const auto rest = qScopeGuard([this] {
            while (QWidget *open = QApplication::activePopupWidget())
                open->close();
            if (m_machine->state() == "Jog")
                Managers::jogController()->requestStop();
            // At rest, as the station knows it too, before the next jog.
            QTRY_VERIFY_WITH_TIMEOUT(m_machine->state() == "Idle" && Managers::cncStatus()->isIdle()
                    && !Managers::jogController()->isJogging(),
                support::waitBoundMs);
            window()->setFocus();
        });
        QTest::mouseClick(jogPanel()->jogCmdWidget()->xPlusButton(), Qt::LeftButton);
        // Under way, as a report told the station.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_machine->state() == "Jog" && Managers::cncStatus()->isJog(), support::waitBoundMs);
        QCOMPARE(lastJogLine(m_peer), QByteArray("$J=G21G91X100.0000F300"));
        const QPointer<QWidget> open = support::openPopup(window(), popup);
        QVERIFY(open);
        const QPointer<QComboBox> list = mainView()->findChild<QComboBox *>(popup);
        const QString shown = list ? list->currentText() : QString();

        qint64 cancelAfterMs = -1;
        QElapsedTimer sinceKey;
        const QMetaObject::Connection watch
            = connect(&m_peer, &support::FakeController::realtimeReceived, this, [&](char byte) {
                  if (byte == support::StopOnTheWire::jogCancel && cancelAfterMs < 0)
                      cancelAfterMs = sinceKey.elapsed();
              });
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        const double atKey = m_machine->x();
        sinceKey.start();
        support::holdKey(window()->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));

        // The jog cancel, or the jog's own end without one.
        QTRY_VERIFY_WITH_TIMEOUT(
            cancelAfterMs >= 0 || m_machine->state() != "Jog", support::waitBoundMs);
        QVERIFY2(cancelAfterMs >= 0, "no jog cancel");
        QVERIFY2(cancelAfterMs <= 200, qPrintable(QString::number(cancelAfterMs) + " ms"));
        QTRY_VERIFY_WITH_TIMEOUT(m_machine->state() == "Idle", support::waitBoundMs);
        QVERIFY2(std::abs(m_machine->x() - atKey) <= 5,
            qPrintable(QStringLiteral("from %1 to %2").arg(atKey).arg(m_machine->x())));
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QVERIFY(!open->isVisible());
        if (list)
            QCOMPARE(list->currentText(), shown);
        QCOMPARE(questions.texts, QStringList());
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_StopOverPopups>(argc, argv); }

#include "tst_stopoverpopups.moc"
