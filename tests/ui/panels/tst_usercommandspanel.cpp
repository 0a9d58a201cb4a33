/*
 * Clicks the buttons of the user commands panel and checks which lines reach a fake controller
 * board and what the buttons show afterwards. The board is connected once and shared by the tests,
 * while init builds a new panel for each of them and empties the record of received lines. A test
 * sets the machine's state through report, which returns when the application's status has caught
 * up, then clicks and reads the outcome with sent or sentUnderMobileApp. Because the connection
 * and the settings outlive a test, the tests that change $20, $37 or a panel setting end by
 * putting the starting value back.
 */
#include "controller/status/cncstatus.h"
#include "gui/dynamicorientation.h"
#include "gui/groupbox.h"
#include "panelbench.h"
#include "settings/mainsettings.h"
#include "ui/panels/usercommandspanel.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <memory>

using Lines = QList<QByteArray>;

class tst_UserCommandsPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;
    // Declared before the panel and therefore destroyed after it.
    PanelHost m_host;
    std::unique_ptr<UserCommandsPanel> m_panel;

    // The lines the station sent since the last clear, all of them.
    Lines sent()
    {
        // The record is emptied after reading, so each call returns only what came since the one
        // before; that lets a test compare the line of every single click.
        const Lines lines = m_board->linesUntilMarker();
        m_board->peer.clearReceived();
        return lines;
    }
    // While the mobile app has control the station's own lines wait, so no
    // marker comes through: what came during a few further reports is all.
    // The tool control's speed lines ("S...") are left out.
    Lines sentUnderMobileApp()
    {
        // The text returned here equals no expected list, so a board that stops being polled fails
        // the comparison instead of passing for one that received nothing.
        if (!m_board->peer.waitPolls(3))
            return { "no polls" };
        Lines lines;
        for (const support::FakeController::Line &line : m_board->peer.lines()) {
            if (!line.text.startsWith('S'))
                lines << line.text;
        }
        // Unlike sent(), this leaves the record as it is: a second call would return the same
        // lines again.
        return lines;
    }
    // The box is a child of the panel and has to exist before it is first shown, since tests ask
    // for its visibility without checking for null.
    QMessageBox *busyBox() const { return m_panel->findChild<QMessageBox *>(); }
    void report(const QByteArray &state, const QByteArray &mpg)
    {
        // Both values go into the board's reports, so they reach the application only with a later
        // poll.
        m_board->state = state;
        m_board->fields = "|MPG:" + mpg;
        controller::CncStatus *status = Managers::cncStatus();
        // Each condition is compared with its expected truth, so the wait also covers states that
        // must end. For "Alarm" with "1" it lasts until mobile app mode is on and both isIdle and
        // isRun are false. A timeout leaves only this helper; the calling test is marked failed
        // but runs on.
        QTRY_VERIFY(status->isMobileAppMode() == (mpg == "1")
            && status->isIdle() == (state == "Idle") && status->isRun() == (state == "Run"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(Application::instance()->mainWindow());
        // No stored speed: the tool control, in step at 0, sends no "S" line.
        Managers::mainSettings()->spindleSpeed.setValue(0);
        Managers::mainSettings()->laserPower.setValue(0);
        m_board = std::make_unique<NodeTestBoard>();
        // $20=0 and $37=7 are the values from which the tests expect both setting buttons to start
        // unchecked.
        m_board->setSettings({ "$20=0", "$30=24000", "$31=0", "$32=0", "$37=7", "$130=300.000",
            "$131=300.000", "$132=100.000" });
        QVERIFY(m_board->connect());
        // The lines of the session start have to be over before a test counts lines, or they would
        // mix with those of the clicks.
        QVERIFY(m_board->settleSessionStart());
    }
    void cleanupTestCase()
    {
        NodeTestBoard::disconnectAll();
        // The session ends asynchronously, so this waits for it while the board still exists.
        QTRY_VERIFY(!Managers::controller()->session());
    }
    void init()
    {
        // The test before may have left the board running or under the mobile app, so this comes
        // before the new panel is built.
        report("Idle", "0");
        m_panel = std::make_unique<UserCommandsPanel>();
        m_host.hand(m_panel.get());
        m_panel->init(Managers::mainSettings());
        m_panel->load();
        m_panel->updateControls();
        // Comes last, so that nothing sent during the set-up counts as the work of a test.
        m_board->peer.clearReceived();
    }
    void cleanup() { m_panel.reset(); }

    void buttonsWriteTheirSettings()
    {
        QToolButton *softLimits = part<QToolButton>(m_panel.get(), "cmdSoftLimits");
        QToolButton *steppers = part<QToolButton>(m_panel.get(), "cmdDisableSteppers");
        QVERIFY(softLimits->isEnabled() && steppers->isEnabled());
        QVERIFY(!softLimits->isChecked());
        QVERIFY(!steppers->isChecked());
        QTest::mouseClick(softLimits, Qt::LeftButton);
        QCOMPARE(sent(), Lines { "$20=1" });
        QVERIFY(softLimits->isChecked());
        QTest::mouseClick(softLimits, Qt::LeftButton);
        QCOMPARE(sent(), Lines { "$20=0" });
        // This button works the other way round from the soft limits: checked stands for $37=0,
        // unchecked for a value other than 0.
        QTest::mouseClick(steppers, Qt::LeftButton);
        QCOMPARE(sent(), Lines { "$37=0" });
        QVERIFY(steppers->isChecked());
        QTest::mouseClick(steppers, Qt::LeftButton);
        // The second click brings back 7, the value the board reported at connect.
        QCOMPARE(sent(), Lines { "$37=7" });
        QVERIFY(!steppers->isChecked());
    }

    void buttonsFollowTheConfiguration()
    {
        QToolButton *softLimits = part<QToolButton>(m_panel.get(), "cmdSoftLimits");
        QToolButton *steppers = part<QToolButton>(m_panel.get(), "cmdDisableSteppers");
        reportSettings({ { 20, QStringLiteral("1") }, { 37, QStringLiteral("0") } });
        QVERIFY(softLimits->isChecked());
        QVERIFY(steppers->isChecked());
        // Only $37 is reported here. 255 is not 0, so the steppers button goes off, while soft
        // limits keeps the 1 from the report before.
        reportSettings({ { 37, QStringLiteral("255") } });
        QVERIFY(!steppers->isChecked());
        QVERIFY(softLimits->isChecked());
        reportSettings({ { 20, QStringLiteral("0") }, { 37, QStringLiteral("7") } });
        QVERIFY(!softLimits->isChecked());
        // Following the configuration must not write back: a button that sent its setting whenever
        // its check mark changed would leave lines here.
        QCOMPARE(sent(), Lines());
    }

    void settingsWaitForAReadyMachine()
    {
        report("Run", "0");
        m_panel->updateControls();
        QVERIFY(!part<QToolButton>(m_panel.get(), "cmdSoftLimits")->isEnabled());
        QVERIFY(!part<QToolButton>(m_panel.get(), "cmdDisableSteppers")->isEnabled());
        // This button is off because the app has no control, not because of the run: in
        // releaseWhileRunningIsRefused it takes a click in the same state.
        QToolButton *mobileApp = part<QToolButton>(m_panel.get(), "cmdMobileApp");
        QVERIFY(!mobileApp->isEnabled());
        QVERIFY(!mobileApp->isChecked());
        QCOMPARE(mobileApp->toolTip(), QStringLiteral("Mobile app not active"));
    }

    void releaseInIdleHandsControlBack_data()
    {
        // Alarm stands beside idle because the release is refused only while the controller is
        // busy.
        QTest::addColumn<QByteArray>("state");
        QTest::newRow("idle") << QByteArray("Idle");
        QTest::newRow("alarm") << QByteArray("Alarm");
    }
    void releaseInIdleHandsControlBack()
    {
        QFETCH(QByteArray, state);
        QToolButton *mobileApp = part<QToolButton>(m_panel.get(), "cmdMobileApp");
        report(state, "1");
        m_panel->updateControls();
        QVERIFY(mobileApp->isEnabled());
        QVERIFY(mobileApp->isChecked());
        QCOMPARE(mobileApp->toolTip(), QStringLiteral("Deactivate mobile app"));
        QTest::mouseClick(mobileApp, Qt::LeftButton);
        QCOMPARE(sentUnderMobileApp(), Lines { "$MPG=0" });
        QVERIFY(!busyBox()->isVisible());
    }

    // A board that the mobile app holds from the connect on has answered
    // nothing yet, so not in the station's framing either; the release goes
    // all the same, and the start follows once the app lets go.
    void releaseAtConnectLetsTheStartFollow()
    {
        NodeTestBoard held;
        held.fields = "|MPG:1";
        // The release changes the reports before it is answered, so later polls show that the app
        // has let go. Lines the script does not know get a plain "ok", which keeps the start from
        // waiting on them.
        held.peer.setResponder([&held](const support::FakeController::Line &line) {
            if (line.text == "$MPG=0")
                held.fields = "|MPG:0";
            if (!held.script.answer(held.peer, line))
                held.peer.reply(line, "ok");
        });
        // Created before the port is set, so it is already watching when the connection begins.
        support::SessionStart start(Managers::controller(), &held.peer);
        // Writing the port into the settings is what moves the application to this board; no
        // connect call follows.
        Managers::mainSettings()->tcpPort.setValue(held.peer.listenTcp(32768, 60999));
        const controller::CncStatus *status = Managers::cncStatus();
        // Once the link's reset has gone, on a report of rest confirmed a
        // poll later: until then the link takes no line.
        QTRY_VERIFY(held.peer.realtimeBytes().contains('\x18') && status->isMobileAppMode()
            && status->isIdle());
        QToolButton *mobileApp = part<QToolButton>(m_panel.get(), "cmdMobileApp");
        m_panel->updateControls();
        QVERIFY(mobileApp->isEnabled());
        QVERIFY(mobileApp->isChecked());

        QTest::mouseClick(mobileApp, Qt::LeftButton);
        QTRY_VERIFY(!held.peer.lines().isEmpty());
        // Nothing of the session start may have gone out before the release.
        QCOMPARE(held.peer.lines().first().text, QByteArray("$MPG=0"));
        QVERIFY(start.wait());
        // Only the first five lines are fixed: the release, then the opening queries in their
        // order. What follows them is left open.
        QCOMPARE(held.peer.lineTexts().mid(0, 5), (Lines { "$MPG=0", "$458", "$459", "$I", "$$" }));

        // The remaining tests need the shared board, so the application returns to it before the
        // local one is destroyed.
        QVERIFY(m_board->connect());
        QVERIFY(m_board->settleSessionStart());
    }

    void releaseWhileRunningIsRefused()
    {
        QToolButton *mobileApp = part<QToolButton>(m_panel.get(), "cmdMobileApp");
        report("Run", "1");
        m_panel->updateControls();
        QTest::mouseClick(mobileApp, Qt::LeftButton);
        // A click would normally flip a checkable button; it has to stay checked, as the app still
        // has control.
        QVERIFY(mobileApp->isChecked());
        // The box does not block: mouseClick has already returned when the wait for it begins.
        QTRY_VERIFY(busyBox()->isVisible());
        QCOMPARE(busyBox()->text(), QStringLiteral("Action forbidden, controller is busy."));
        QCOMPARE(sentUnderMobileApp(), Lines());
        busyBox()->close();
    }

    // The mobile app giving control back is no release of the operator's.
    void mobileAppLeavingSendsNothing_data()
    {
        QTest::addColumn<QByteArray>("state");
        // A false release would show differently in the two states: in idle as a "$MPG=0" line, in
        // a run as the busy box. Hence both rows and both checks at the end.
        QTest::newRow("idle") << QByteArray("Idle");
        QTest::newRow("run") << QByteArray("Run");
    }
    void mobileAppLeavingSendsNothing()
    {
        QFETCH(QByteArray, state);
        QToolButton *mobileApp = part<QToolButton>(m_panel.get(), "cmdMobileApp");
        // There is no updateControls call here, so the button has to follow the status by itself.
        report(state, "1");
        QVERIFY(mobileApp->isChecked());
        report(state, "0");
        QVERIFY(!mobileApp->isChecked());
        QCOMPARE(mobileApp->toolTip(), QStringLiteral("Mobile app not active"));
        QCOMPARE(sentUnderMobileApp(), Lines());
        QVERIFY(!busyBox()->isVisible());
    }

    void groupFoldsTheButtons()
    {
        auto *group = m_panel->findChild<GroupBox *>(QStringLiteral("grpUserCommands"));
        QWidget *content = m_panel->findChild<QWidget *>(QStringLiteral("widgetUserCommands"));
        group->setChecked(false);
        // The panel is never shown in this test, so isVisible would be false in any case; isHidden
        // tells whether the content itself was hidden.
        QVERIFY(content->isHidden());
        m_panel->save();
        QCOMPARE(Managers::mainSettings()->userCommandsPanel.value(), false);
        group->setChecked(true);
        QVERIFY(!content->isHidden());
        // The group was opened after saving, so load has to fold it again from the stored false.
        m_panel->load();
        QVERIFY(!group->isChecked());
        // Stores the open state again, because later tests load the same settings.
        group->setChecked(true);
        m_panel->save();
    }

    void visibilityFollowsTheSetting()
    {
        // The new panel starts hidden, so its appearing below is the work of applySettings.
        QVERIFY(m_panel->isHidden());
        MainSettings *settings = Managers::mainSettings();
        m_panel->applySettings();
        QVERIFY(!m_panel->isHidden());
        settings->panelUserCommandsVisible.setValue(false);
        m_panel->applySettings();
        QVERIFY(m_panel->isHidden());
        settings->panelUserCommandsVisible.setValue(true);
    }

    void portraitStandsInOneColumn()
    {
        QWidget view;
        auto *orientation = new DynamicOrientation(&view);
        // Portrait is set before the panel is created under the same view. Both are children of
        // the view and are deleted with it.
        orientation->setOrientation(Qt::PortraitOrientation);
        auto *panel = new UserCommandsPanel(&view);
        m_host.hand(panel);
        auto *grid = panel->findChild<QGridLayout *>(QStringLiteral("gridLayout_70"));
        const char *order[] = { "cmdDisableSteppers", "cmdSoftLimits", "cmdMobileApp" };
        for (int row = 0; row < 3; ++row) {
            QLayoutItem *item = grid->itemAtPosition(row, 0);
            // itemAtPosition returns null for an empty cell, so a grid laid out in another shape
            // fails here instead of crashing in the next line.
            QVERIFY(item && item->widget());
            QCOMPARE(item->widget()->objectName(), QLatin1String(order[row]));
        }
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_UserCommandsPanel>(argc, argv); }

#include "tst_usercommandspanel.moc"
