#include "input/hotkey/action.h"
#include "input/hotkey/actions.h"
#include "input/remote_control/handwheeljog.h"
#include "machine/jogcontroller.h"
#include "machine/jogvector.h"
#include "services/gamepad/gamepad.h"

#include "support/controllerlink.h"
#include "support/grblplanner.h"
#include "support/heldkeys.h"
#include "support/stubmainexecutor.h"

#include <QGamepad>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using hotkey::HotKeys;
using support::GrblPlanner;

namespace {

// The machine's rates: X and Y at 3000 mm/min, Z at 1000.
const QVector<double> machineRates { 3000, 3000, 1000 };
// What the operator chose: far above what the axes can do.
constexpr double chosenFeed = 12000;

// What one hold did on the modelled machine.
struct Hold
{
    double atRelease = 0;
    double atRest = 0;
    int plannedAfterLastCancel = 0;
    int waitedForRoom = 0;
    double longestPiece = 0;
};

// A jog controller on a controller linked to a fake GRBL planner, with the
// devices that jog through it: hot keys on a window, a hand wheel, a gamepad.
struct Machine
{
    support::StubMainExecutor executor;
    support::ControllerLink link;
    std::unique_ptr<GrblPlanner> planner;
    std::unique_ptr<JogController> jog;
    QWidget window;
    hotkey::Actions keys;
    remote_control::HandWheelJog wheel;
    std::unique_ptr<Gamepad> pad;

    explicit Machine(bool ratesKnown)
    {
        if (ratesKnown)
            link.board.answers.insert(
                "$$", { "$110=3000.000", "$111=3000.000", "$112=1000.000", "ok" });
    }

    bool open()
    {
        if (!link.open())
            return false;
        planner = std::make_unique<GrblPlanner>(
            &link.peer, machineRates, [this](const support::FakeController::Line &line) {
                if (!link.board.answer(link.peer, line))
                    link.peer.reply(line, "ok");
            });
        link.statusReport = [this] { return planner->statusReport(); };
        jog = std::make_unique<JogController>(&link.controller, &executor);
        jog->setSteps({});
        jog->setFeeds({ chosenFeed, chosenFeed, chosenFeed, chosenFeed, chosenFeed, chosenFeed });

        window.resize(200, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        keys.init(&window);
        hotkey::Actions::setInstance(&keys);
        jog->bindXPlus(keys.action(HotKeys::JOG_X_RIGHT)->keyPress());

        // The pendant's continuous mode, as its hub passes it on: the sign
        // of the ticks is the direction, the rate the axis' maximum.
        wheel.setContinuous(true);
        const auto rate = [](int ticks) { return ticks < 0 ? -3000.0 : 3000.0; };
        QObject::connect(&wheel, &remote_control::HandWheelJog::continuousJogStarted, jog.get(),
            [this, rate](remote_control::Axis, int ticks) {
                jog->continuousJogStart(controller::AxisId::X, rate(ticks));
            });
        QObject::connect(&wheel, &remote_control::HandWheelJog::continuousJogContinue, jog.get(),
            [this, rate](remote_control::Axis, int ticks) {
                jog->continuousJogContinue(controller::AxisId::X, rate(ticks));
            });
        QObject::connect(&wheel, &remote_control::HandWheelJog::continuousJogStopped, jog.get(),
            [this, rate](remote_control::Axis, int ticks) {
                jog->continuousJogStop(controller::AxisId::X, rate(ticks));
            });

        pad = std::make_unique<Gamepad>(QStringLiteral("Pad"), 1);
        pad->bindActions();
        return QTest::qWaitForWindowActive(&window);
    }

    ~Machine()
    {
        if (pad)
            pad->releaseActions();
        hotkey::Actions::setInstance(nullptr);
        link.statusReport = nullptr;
        link.peer.setResponder(nullptr);
    }

    double x() { return planner->position().at(0); }
};

using Press = std::function<void(Machine &)>;

} // namespace

Q_DECLARE_METATYPE(Press)

// Continuous jogs held and let go, from every device that jogs, against a
// controller that plans as a GRBL 1.1 board does: what the machine does after
// the release.
class tst_JogHolds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void releaseStopsTheMachine_data();
    void releaseStopsTheMachine();
};

void tst_JogHolds::releaseStopsTheMachine_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("ratesKnown");

    for (const char *device : { "pad", "key", "wheel", "stick" }) {
        for (const double seconds : { 0.2, 1.0, 5.0 }) {
            QTest::addRow("%s, %g s", device, seconds)
                << QString::fromLatin1(device) << seconds << true;
        }
    }
    // The station's defaults (12000 mm/min) stand for the rates it did not
    // read; the machine tells its real rate as it jogs.
    QTest::newRow("pad, 1 s, rates not read") << "pad" << 1.0 << false;
}

void tst_JogHolds::releaseStopsTheMachine()
{
    QFETCH(QString, device);
    QFETCH(double, seconds);
    QFETCH(bool, ratesKnown);

    Machine m(ratesKnown);
    QVERIFY(m.open());
    // The device's own rhythm while held: the keyboard's auto-repeat, the
    // wheel's ticks.
    QTimer rhythm;
    Hold hold;
    const QRegularExpression piece(QStringLiteral("^\\$J=G21G91X(\\d+\\.\\d+)F"));
    QObject::connect(&m.link.peer, &support::FakeController::lineReceived,
        [&](const support::FakeController::Line &line) {
            const QRegularExpressionMatch match = piece.match(QString::fromLatin1(line.text));
            if (match.hasMatch())
                hold.longestPiece = std::max(hold.longestPiece, match.captured(1).toDouble());
        });

    if (device == QLatin1String("pad")) {
        m.jog->startJog(true, jogdirection::xPlus);
    } else if (device == QLatin1String("key")) {
        support::pressKey(&m.window, Qt::Key_6);
        QObject::connect(&rhythm, &QTimer::timeout, [&m] {
            support::releaseKey(&m.window, Qt::Key_6, {}, true);
            support::pressKey(&m.window, Qt::Key_6, {}, true);
        });
        rhythm.start(30);
    } else if (device == QLatin1String("wheel")) {
        m.wheel.jog(remote_control::X, 2);
        QObject::connect(&rhythm, &QTimer::timeout, [&m] { m.wheel.jog(remote_control::X, 2); });
        rhythm.start(50);
    } else {
        Q_EMIT m.pad->device()->axisLeftXChanged(1.0);
    }

    // Held until the machine has run that long at its rate.
    const double travel = machineRates[0] / 60 * seconds;
    QTRY_VERIFY_WITH_TIMEOUT(m.x() >= travel, int(seconds * 1000) + 10000);

    if (device == QLatin1String("pad")) {
        hold.atRelease = m.x();
        m.jog->endJog(true, jogdirection::xPlus);
    } else if (device == QLatin1String("key")) {
        rhythm.stop();
        hold.atRelease = m.x();
        support::releaseKey(&m.window, Qt::Key_6);
    } else if (device == QLatin1String("wheel")) {
        // The wheel stands still; the jog ends when the pendant says so.
        rhythm.stop();
        QObject::connect(&m.wheel, &remote_control::HandWheelJog::continuousJogStopped, &rhythm,
            [&] { hold.atRelease = m.x(); });
        QTRY_VERIFY(hold.atRelease > 0);
    } else {
        hold.atRelease = m.x();
        Q_EMIT m.pad->device()->axisLeftXChanged(0.0);
    }

    // At rest: cancelled, nothing unanswered, nothing planned.
    QTRY_VERIFY_WITH_TIMEOUT(
        m.planner->cancelCount() > 0 && !m.jog->isJogging() && !m.planner->isMoving(), 30000);
    QVERIFY(m.link.peer.waitPolls(2));
    hold.atRest = m.x();
    hold.plannedAfterLastCancel = m.planner->plannedAfterLastCancel();
    hold.waitedForRoom = m.planner->waitedForRoom();
    const double overrun = hold.atRest - hold.atRelease;
    qInfo("%s: %.2f mm after the release, %d jog lines planned after the last cancel, "
          "%d waited for room, longest piece %.3f mm, most planned %d",
        QTest::currentDataTag(), overrun, hold.plannedAfterLastCancel, hold.waitedForRoom,
        hold.longestPiece, m.planner->mostPlanned());

    QCOMPARE(hold.plannedAfterLastCancel, 0);
    QCOMPARE(hold.waitedForRoom, 0);
    // At most one piece, and never more than 0.1 s of travel. (How long a
    // piece is, which a slow reply may stretch, is the jog controller's test.)
    const double tenth = machineRates[0] / 60 * 0.1;
    QVERIFY2(overrun <= std::min(hold.longestPiece, tenth),
        qPrintable(QStringLiteral("%1 mm after the release").arg(overrun)));
    // Rates not read may fill the planner more until the machine reports.
    if (ratesKnown) {
        QVERIFY2(m.planner->mostPlanned() <= JogVector::piecesAhead + 1,
            qPrintable(QStringLiteral("%1 planned at once").arg(m.planner->mostPlanned())));
    }
}

QTEST_MAIN(tst_JogHolds)
#include "tst_jogholds.moc"
