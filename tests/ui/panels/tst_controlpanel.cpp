#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/coordinatesystem.h"
#include "gui/dynamicorientation.h"
#include "panelboard.h"
#include "support/speedsync.h"
#include "ui/panels/controlpanel.h"
#include "ui/panels/frmmoveto.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QToolButton>

#include <memory>

namespace {

MainSettings *settings() { return Managers::mainSettings(); }

const QStringList buttonNames { "cmdHome", "cmdTouch", "cmdZeroXY", "cmdMoveTo", "cmdAxisReturn",
    "cmdSafePosition", "cmdReset", "cmdUnlock" };

} // namespace

// The control panel and its move-to dialog against the fake controller, with
// the main window's control functions: which buttons the machine state
// allows, what the zero and move-to buttons send, and the portrait layout.
class tst_ControlPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<PanelBoard> m_board;
    std::unique_ptr<ControlPanel> m_panel;

    // The lines sent since the last look, less the spindle-speed sync that
    // the tool control sends whenever the reports say so.
    QList<QByteArray> panelLines() { return m_board->linesUntilMarker(); }
    QToolButton *button(const QString &name) const
    {
        return m_panel->findChild<QToolButton *>(name);
    }
    QString enabledButtons() const
    {
        QStringList names;
        for (const QString &name : buttonNames) {
            if (button(name)->isEnabled())
                names << name.mid(3);
        }
        return names.join(QLatin1Char(' '));
    }
    frmMoveTo *openMoveTo()
    {
        QTest::mouseClick(button(QStringLiteral("cmdMoveTo")), Qt::LeftButton);
        frmMoveTo *dialog = m_panel->findChild<frmMoveTo *>();
        if (dialog && !QTest::qWaitForWindowExposed(dialog))
            return nullptr;
        return dialog;
    }
    template <class W> static W *part(QDialog *dialog, const char *name)
    {
        return dialog->findChild<W *>(QLatin1String(name));
    }
    static QPushButton *go(QDialog *dialog)
    {
        return part<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
    }
    // Types the value into the box of the axis after checking the axis.
    static void enter(QDialog *dialog, QChar axis, const QString &value)
    {
        QTest::mouseClick(dialog->findChild<QCheckBox *>(QStringLiteral("checkBoxEnabled") + axis),
            Qt::LeftButton, {}, QPoint(4, 4));
        auto *box
            = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("doubleSpinBoxValue") + axis);
        QVERIFY(box->hasFocus());
        QTest::keyClicks(box, value);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(mainWindow());
        m_board = std::make_unique<PanelBoard>(
            QList<QByteArray> { "$22=1", "$130=300.000", "$132=100.000" });
        QVERIFY(m_board->connect());
    }

    void init()
    {
        settings()->useHomePositionLimits.setValue(true);
        settings()->useToolHeightLimit.setValue(true);
        settings()->confirmZeroWork.setValue(false);
        settings()->machineType.setValue(machine::Gantry);
        m_panel = std::make_unique<ControlPanel>();
        m_panel->show();
        serve(m_panel.get(), &ControlPanel::updateControls);
        m_panel->updateControls();
    }

    void cleanup()
    {
        m_panel.reset();
        // The last test takes the board away: the station sends nothing then.
        if (!Managers::controller()->isOnlineWithoutMpg())
            return;
        m_board->fields = "|H:0";
        QVERIFY(m_board->reportState("Idle"));
        Managers::controller()->coordinateSystem->setCurrentName(QStringLiteral("G54"));
        m_board->linesUntilMarker();
    }

    void buttonsFollowTheMachineState_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<bool>("homeLimits");
        QTest::addColumn<bool>("heightLimit");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("idle") << QByteArray("Idle") << true << true
                              << "Home Touch ZeroXY MoveTo AxisReturn SafePosition Reset Unlock";
        QTest::newRow("alarm") << QByteArray("Alarm") << true << true << "Home Reset Unlock";
        QTest::newRow("alarm, no home limits")
            << QByteArray("Alarm") << false << true << "Reset Unlock";
        QTest::newRow("idle, no tool height limit") << QByteArray(
            "Idle") << true << false << "Home ZeroXY MoveTo AxisReturn SafePosition Reset Unlock";
        QTest::newRow("idle, no home limits")
            << QByteArray("Idle") << false << true << "Touch ZeroXY MoveTo AxisReturn Reset Unlock";
        QTest::newRow("run") << QByteArray("Run") << true << true << "Reset Unlock";
    }
    void buttonsFollowTheMachineState()
    {
        QFETCH(QByteArray, state);
        QFETCH(bool, homeLimits);
        QFETCH(bool, heightLimit);
        QFETCH(QString, enabled);
        settings()->useHomePositionLimits.setValue(homeLimits);
        settings()->useToolHeightLimit.setValue(heightLimit);
        QVERIFY(m_board->reportState(state));
        m_panel->updateControls();
        QVERIFY(m_panel->findChild<QGroupBox *>("grpControl")->isEnabled());
        QCOMPARE(enabledButtons(), enabled);
    }

    void zeroAsksWhenTheSettingsSay_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("machineType");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QList<QByteArray>>("sent");
        const QList<QByteArray> gantry { "G10 L20 P2 X0Y0" };
        const QList<QByteArray> lathe { "G10 L20 P2 X0Z0" };
        QTest::newRow("no question") << false << 0 << 0 << QString() << gantry;
        QTest::newRow("yes") << true << int(QMessageBox::Yes) << 0
                             << "Do you really want to zero work coordinate XY?" << gantry;
        QTest::newRow("no") << true << int(QMessageBox::No) << 0
                            << "Do you really want to zero work coordinate XY?"
                            << QList<QByteArray>();
        QTest::newRow("lathe") << true << int(QMessageBox::Yes) << 1
                               << "Do you really want to zero work coordinate XZ?" << lathe;
    }
    void zeroAsksWhenTheSettingsSay()
    {
        QFETCH(bool, confirm);
        QFETCH(int, answer);
        QFETCH(int, machineType);
        QFETCH(QString, question);
        QFETCH(QList<QByteArray>, sent);
        settings()->confirmZeroWork.setValue(confirm);
        settings()->machineType.setValue(machine::MachineType(machineType));
        Managers::controller()->coordinateSystem->setCurrentName(QStringLiteral("G55"));
        // What a change of machine kind sends is not the panel's.
        m_board->linesUntilMarker();
        m_panel->updateControls();
        QCOMPARE(button("cmdZeroXY")->toolTip(), machineType ? "Zero XZ" : "Zero XY");
        QCOMPARE(button("cmdAxisReturn")->toolTip(),
            machineType ? "Move to working X=0,Z=0" : "Move to working X=0,Y=0");

        QString asked;
        if (confirm)
            answerNextQuestion(QMessageBox::StandardButton(answer), &asked);
        QTest::mouseClick(button("cmdZeroXY"), Qt::LeftButton);
        QCOMPARE(asked, question);
        // A change of machine kind may still send its own lines, late on a
        // busy machine: only the zeroing is the panel's.
        QList<QByteArray> zeroing;
        const QList<QByteArray> lines = m_board->linesUntilMarker();
        for (const QByteArray &line : lines) {
            if (line.startsWith("G10"))
                zeroing << line;
        }
        QCOMPARE(zeroing, sent);
    }

    void homeButtonShowsHoming()
    {
        QCOMPARE(button("cmdHome")->property("class").toString(), QStringLiteral("btn danger"));
        m_board->fields = "|H:1,7";
        QTRY_VERIFY(Managers::cncStatus()->isHomingDone());
        m_panel->updateControls();
        QCOMPARE(button("cmdHome")->property("class").toString(), QStringLiteral("btn success"));
    }

    void buttonsSendTheirOperations()
    {
        QTest::mouseClick(button("cmdUnlock"), Qt::LeftButton);
        QTest::mouseClick(button("cmdHome"), Qt::LeftButton);
        QCOMPARE(panelLines(), (QList<QByteArray> { "$X", "$H" }));
    }

    void safePositionWithoutHomingAsks_data()
    {
        QTest::addColumn<int>("homing");
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<QByteArray>>("lines");
        const QString machineZ0 = QStringLiteral("G21G90;G53G0Z0");
        const QList<QByteArray> toMachineZ0 { "G21G90", "G53G0Z0" };
        QTest::newRow("homing on") << 1 << machineZ0 << 0 << toMachineZ0;
        QTest::newRow("homing off, moved")
            << 0 << machineZ0 << int(QMessageBox::Yes) << toMachineZ0;
        QTest::newRow("homing off, declined")
            << 0 << machineZ0 << int(QMessageBox::No) << QList<QByteArray>();
        QTest::newRow("homing off, work coordinates")
            << 0 << "G21G90;G0Z5" << 0 << QList<QByteArray> { "G21G90", "G0Z5" };
    }
    // Without homing, machine Z0 is wherever the controller was switched on:
    // a safe position through it goes only once the operator agreed.
    void safePositionWithoutHomingAsks()
    {
        QFETCH(int, homing);
        QFETCH(QString, command);
        QFETCH(int, answer);
        QFETCH(QList<QByteArray>, lines);
        controller::config::Config *config = Managers::controller()->config.object();
        const auto restore = qScopeGuard([this, config] {
            config->set(controller::config::ConfigKeys::HOMING_ENABLE, 1);
            settings()->safePositionCommand.reset();
            m_board->linesUntilMarker();
        });
        config->set(controller::config::ConfigKeys::HOMING_ENABLE, homing);
        settings()->setSafePositionCommand(command);
        QVERIFY(m_board->readParserState("G21"));
        m_panel->updateControls();
        QVERIFY(button("cmdSafePosition")->isEnabled());

        QString question;
        if (answer)
            answerNextQuestion(QMessageBox::StandardButton(answer), &question);
        QTest::mouseClick(button("cmdSafePosition"), Qt::LeftButton);
        if (answer)
            QTRY_VERIFY(!question.isEmpty());
        QCOMPARE(panelLines(), lines);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(question.contains(QStringLiteral("switched on")), answer != 0);
    }

    // The move to the work zero is a jog with a feed, which a controller
    // needs; the line as the settings give it by default.
    void axisReturnJogsWithAFeed()
    {
        settings()->axisReturnCommand.reset();
        m_board->refuseJogsWithoutFeed = true;
        const auto asBefore = qScopeGuard([this] { m_board->refuseJogsWithoutFeed = false; });
        QTest::mouseClick(button("cmdAxisReturn"), Qt::LeftButton);
        QCOMPARE(panelLines(), QList<QByteArray> { "$J=G21G90X0Y0F3000" });
        QCOMPARE(m_board->refused, QList<QByteArray>());
    }

    void portraitStacksTheButtonsInOneColumn_data()
    {
        QTest::addColumn<bool>("portrait");
        QTest::newRow("landscape") << false;
        QTest::newRow("portrait") << true;
    }
    void portraitStacksTheButtonsInOneColumn()
    {
        QFETCH(bool, portrait);
        QWidget window;
        auto *orientation = new DynamicOrientation(&window);
        orientation->setOrientation(portrait ? Qt::PortraitOrientation : Qt::LandscapeOrientation);
        auto *panel = new ControlPanel(&window);
        serve(panel);
        auto *grid = panel->findChild<QGridLayout *>("gridLayout_5");
        for (int n = 0; n < buttonNames.size(); ++n) {
            const QPoint expected = portrait ? QPoint(0, n) : QPoint(n % 4, n / 4);
            int row = -1, column = -1, rows = 0, columns = 0;
            grid->getItemPosition(grid->indexOf(panel->findChild<QToolButton *>(buttonNames.at(n))),
                &row, &column, &rows, &columns);
            QCOMPARE(QPoint(column, row), expected);
        }
    }

    void moveToStartsEmptyWithinTheTravel()
    {
        QPointer<frmMoveTo> dialog = openMoveTo();
        QVERIFY(dialog);
        QVERIFY(part<QRadioButton>(dialog, "radButtonCoordinatesWork")->isChecked());
        auto *x = part<QDoubleSpinBox>(dialog, "doubleSpinBoxValueX");
        QCOMPARE(x->minimum(), -300.0);
        QCOMPARE(x->maximum(), 300.0);
        QCOMPARE(x->value(), 0.0);
        QVERIFY(!x->isEnabled());
        QCOMPARE(part<QDoubleSpinBox>(dialog, "doubleSpinBoxValueZ")->minimum(), -100.0);
        QVERIFY(!go(dialog)->isEnabled());
        QCOMPARE(go(dialog)->text(), QStringLiteral("GO"));
        // Three axes: no A row, and a checked A box adds nothing.
        QVERIFY(part<QWidget>(dialog, "widgetA")->isHidden());
        part<QCheckBox>(dialog, "checkBoxEnabledA")->setChecked(true);
        QVERIFY(!go(dialog)->isEnabled());
        QCOMPARE(dialog->command(), QStringLiteral("G21G90G0"));

        QTest::mouseClick(
            part<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel),
            Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QCOMPARE(panelLines(), QList<QByteArray>());
    }

    void moveToSendsItsLine_data()
    {
        QTest::addColumn<bool>("machine");
        QTest::addColumn<QString>("axis");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("units");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("work Z") << false << "Z"
                                << "12.5" << QByteArray("G21")
                                << QList<QByteArray> { "G21G90G0Z12.5" };
        QTest::newRow("machine Y")
            << true << "Y"
            << "100.25" << QByteArray("G21") << QList<QByteArray> { "G21G90G53G0Y100.25" };
        QTest::newRow("work X, six digits")
            << false << "X"
            << "123.456" << QByteArray("G21") << QList<QByteArray> { "G21G90G0X123.456" };
        // A program left inches in force: the move is still in millimetres,
        // and the inches come back after it.
        QTest::newRow("work X after an inch program")
            << false << "X"
            << "10" << QByteArray("G20") << QList<QByteArray> { "G21G90G0X10", "G20" };
    }
    void moveToSendsItsLine()
    {
        QFETCH(bool, machine);
        QFETCH(QString, axis);
        QFETCH(QString, typed);
        QFETCH(QByteArray, units);
        QFETCH(QList<QByteArray>, lines);
        QVERIFY(m_board->readParserState(units));
        QPointer<frmMoveTo> dialog = openMoveTo();
        QVERIFY(dialog);
        if (machine)
            QTest::mouseClick(part<QRadioButton>(dialog, "radButtonCoordinatesMachine"),
                Qt::LeftButton, {}, QPoint(4, 4));
        enter(dialog, axis.at(0), typed);
        QVERIFY(go(dialog)->isEnabled());
        QTest::mouseClick(go(dialog), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QCOMPARE(panelLines(), lines);
        QVERIFY(m_board->readParserState("G21"));
    }

    void goFollowsTheMachineState()
    {
        QPointer<frmMoveTo> dialog = openMoveTo();
        QVERIFY(dialog);
        QVERIFY(m_board->reportState("Run"));
        enter(dialog, QLatin1Char('X'), QStringLiteral("5"));
        QVERIFY(!go(dialog)->isEnabled());
        QVERIFY(m_board->reportState("Idle"));
        QVERIFY(go(dialog)->isEnabled());
        // Unchecking the only axis turns GO off again.
        QTest::mouseClick(
            part<QCheckBox>(dialog, "checkBoxEnabledX"), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(!go(dialog)->isEnabled());
        dialog->reject();
        QTRY_VERIFY(!dialog);
    }

    // Last: it takes the board away.
    void offlineDisablesEveryButton()
    {
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->isOnlineWithoutMpg());
        m_panel->updateControls();
        QVERIFY(!m_panel->findChild<QGroupBox *>("grpControl")->isEnabled());
        for (const QString &name : buttonNames)
            QVERIFY2(!button(name)->isEnabled() || !button(name)->isEnabledTo(nullptr),
                qPrintable(name));
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_ControlPanel>(argc, argv); }

#include "tst_controlpanel.moc"
