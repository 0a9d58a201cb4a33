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

#include <QEventLoop>
#include <QGamepad>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>

using hotkey::HotKeys;
using support::GrblPlanner;

namespace {

// The machine's rates: X and Y at 3000 mm/min, Z at 1000.
const QVector<double> machineRates { 3000, 3000, 1000 };
// What the operator chose: far above what the axes can do.
constexpr double chosenFeed = 12000;

// Runs the event loop, as the station's runs, until the condition holds;
// false when it does not within the time. (QTest's waits sleep between
// turns, and a jog chain waits for its answers.)
bool runUntil(const std::function<bool()> &condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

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
    QVector<double> rates;
    QVector<double> accelerations;

    // The machine of the release table: rates and no acceleration.
    explicit Machine(bool ratesKnown)
        : rates(machineRates)
    {
        if (ratesKnown)
            link.board.answers.insert(
                "$$", { "$110=3000.000", "$111=3000.000", "$112=1000.000", "ok" });
    }

    // X, Y and Z at one rate (mm/min) and one acceleration (mm/s^2), which
    // the station reads.
    Machine(double rate, double acceleration)
        : rates { rate, rate, rate }
        , accelerations { acceleration, acceleration, acceleration }
    {
        const QByteArray r = QByteArray::number(rate, 'f', 3);
        const QByteArray a = QByteArray::number(acceleration, 'f', 3);
        link.board.answers.insert("$$",
            { "$110=" + r, "$111=" + r, "$112=" + r, "$120=" + a, "$121=" + a, "$122=" + a, "ok" });
    }

    bool open()
    {
        if (!link.open())
            return false;
        planner = std::make_unique<GrblPlanner>(
            &link.peer, rates,
            [this](const support::FakeController::Line &line) {
                if (!link.board.answer(link.peer, line))
                    link.peer.reply(line, "ok");
            },
            accelerations);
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
        const auto rate = [this](int ticks) { return ticks < 0 ? -rates[0] : rates[0]; };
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

// One device held down and let go as an operator does, on the machine.
class Hold
{
public:
    Hold(Machine &machine, const QString &device)
        : m(machine)
        , m_device(device)
    {
        // The longest jog line sent, mm.
        QObject::connect(&m.link.peer, &support::FakeController::lineReceived, &m_rhythm,
            [this](const support::FakeController::Line &line) {
                static const QRegularExpression piece(
                    QStringLiteral("^\\$J=G21G91X(\\d+\\.\\d+)F"));
                const QRegularExpressionMatch match = piece.match(QString::fromLatin1(line.text));
                if (match.hasMatch())
                    longestPiece = std::max(longestPiece, match.captured(1).toDouble());
            });
    }

    // The device's own rhythm while held: the window system's auto-repeat
    // of a key (a release and a press, both flagged), the wheel's ticks.
    void press()
    {
        QWindow *window = m.window.windowHandle();
        if (m_device == QLatin1String("pad")) {
            m.jog->startJog(true, jogdirection::xPlus);
        } else if (m_device == QLatin1String("key")) {
            support::pressKey(window, Qt::Key_6);
            QObject::connect(&m_rhythm, &QTimer::timeout, [window] {
                support::releaseKey(window, Qt::Key_6, {}, true);
                support::pressKey(window, Qt::Key_6, {}, true);
            });
            m_rhythm.start(30);
        } else if (m_device == QLatin1String("wheel")) {
            m.wheel.jog(remote_control::X, 2);
            QObject::connect(
                &m_rhythm, &QTimer::timeout, [this] { m.wheel.jog(remote_control::X, 2); });
            m_rhythm.start(50);
        } else {
            Q_EMIT m.pad->device()->axisLeftXChanged(1.0);
        }
    }

    // Lets go; false when the jog did not end. Where and how fast the
    // machine was then are kept.
    bool release()
    {
        m_rhythm.stop();
        if (m_device == QLatin1String("wheel")) {
            // The wheel stands still; the jog ends when the pendant says so.
            bool ended = false;
            QObject::connect(
                &m.wheel, &remote_control::HandWheelJog::continuousJogStopped, &m_rhythm, [&] {
                    noteRelease();
                    ended = true;
                });
            return runUntil([&ended] { return ended; }, 5000);
        }
        noteRelease();
        if (m_device == QLatin1String("pad"))
            m.jog->endJog(true, jogdirection::xPlus);
        else if (m_device == QLatin1String("key"))
            support::releaseKey(m.window.windowHandle(), Qt::Key_6);
        else
            Q_EMIT m.pad->device()->axisLeftXChanged(0.0);
        return true;
    }

    // At rest after the release: cancelled, nothing unanswered, nothing
    // planned, and the position reported.
    bool settled()
    {
        return runUntil(
                   [this] {
                       return m.planner->cancelCount() > 0 && !m.jog->isJogging()
                           && !m.planner->isMoving();
                   },
                   30000)
            && m.link.peer.waitPolls(2);
    }

    double atRelease = 0;
    double rateAtRelease = 0;
    // After the rate watched was reached, mm/min.
    double lowestWhileHeld = -1;
    double longestPiece = 0;

private:
    void noteRelease()
    {
        atRelease = m.x();
        rateAtRelease = m.planner->rate();
        lowestWhileHeld = m.planner->lowestRateAfterReached();
        m.planner->endWatch();
    }

    Machine &m;
    QString m_device;
    QTimer m_rhythm;
};

const char *const devices[] = { "pad", "key", "wheel", "stick" };

} // namespace

// Continuous jogs held and let go, from every device that jogs, against a
// controller that plans as a GRBL 1.1 board does: how the machine keeps its
// pace while held, and what it does after the release.
class tst_JogHolds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void releaseStopsTheMachine_data();
    void releaseStopsTheMachine();
    void heldJogKeepsItsPace_data();
    void heldJogKeepsItsPace();
};

void tst_JogHolds::releaseStopsTheMachine_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("ratesKnown");

    for (const char *device : devices) {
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
    Hold hold(m, device);
    hold.press();

    // Held until the machine has run that long at its rate.
    const double travel = machineRates[0] / 60 * seconds;
    QTRY_VERIFY_WITH_TIMEOUT(m.x() >= travel, int(seconds * 1000) + 10000);
    QVERIFY(hold.release());
    QVERIFY(hold.settled());

    const double overrun = m.x() - hold.atRelease;
    const int plannedAfterLastCancel = m.planner->plannedAfterLastCancel();
    const int waitedForRoom = m.planner->waitedForRoom();
    qInfo("%s: %.2f mm after the release, %d jog lines planned after the last cancel, "
          "%d waited for room, longest piece %.3f mm, most planned %d",
        QTest::currentDataTag(), overrun, plannedAfterLastCancel, waitedForRoom, hold.longestPiece,
        m.planner->mostPlanned());

    QCOMPARE(plannedAfterLastCancel, 0);
    QCOMPARE(waitedForRoom, 0);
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

void tst_JogHolds::heldJogKeepsItsPace_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<double>("acceleration");
    QTest::addColumn<double>("rate");

    for (const char *device : devices) {
        for (const double acceleration : { 10, 50, 200, 1000 }) {
            for (const double rate : { 500, 3000, 12000 }) {
                QTest::addRow("%s, %g mm/s2, %g mm/min", device, acceleration, rate)
                    << QString::fromLatin1(device) << acceleration << rate;
            }
        }
    }
}

// The machine reaches its rate as fast as its acceleration allows, keeps it
// while held, stops within its stopping distance and one piece after the
// release, and no jog line waits for planner room.
void tst_JogHolds::heldJogKeepsItsPace()
{
    QFETCH(QString, device);
    QFETCH(double, acceleration);
    QFETCH(double, rate);

    Machine m(rate, acceleration);
    QVERIFY(m.open());
    // The ramp, in the machine's seconds; a slow one runs on a faster clock,
    // half a second of the wall's. The station's reply and report times
    // then count for more of the machine's, never less.
    const double ramp = rate / 60 / acceleration;
    m.planner->setTimeScale(std::max(1.0, ramp / 0.5));
    const double allowed = ramp + 0.6;
    const double start = m.planner->seconds();
    m.planner->watchRate(rate);
    Hold hold(m, device);
    hold.press();

    QTRY_VERIFY_WITH_TIMEOUT(
        m.planner->secondsToRate() >= 0 || m.planner->seconds() > start + allowed + 1, 30000);
    const double toRate = m.planner->secondsToRate();
    // Held on at the rate for a while.
    if (toRate >= 0)
        QTRY_VERIFY_WITH_TIMEOUT(m.planner->seconds() >= start + toRate + 0.3, 30000);
    const int cancelsWhileHeld = m.planner->cancelCount();
    QVERIFY(hold.release());
    QVERIFY(hold.settled());

    const double lowest = hold.lowestWhileHeld;
    const double overrun = m.x() - hold.atRelease;
    const double stopping = std::pow(hold.rateAtRelease / 60, 2) / (2 * acceleration);
    qInfo("%s: %.3f s to 90 %% (ramp %.3f s), lowest after %.0f mm/min, %.2f mm after the "
          "release (stopping %.2f, longest piece %.2f), %d cancels while held, %d waited for "
          "room, %d jog lines after the last cancel, most planned %d",
        QTest::currentDataTag(), toRate, ramp, lowest, overrun, stopping, hold.longestPiece,
        cancelsWhileHeld, m.planner->waitedForRoom(), m.planner->jogLinesAfterLastCancel(),
        m.planner->mostPlanned());

    QVERIFY2(toRate >= 0 && toRate <= allowed,
        qPrintable(QStringLiteral("%1 s to 90 % of the rate").arg(toRate)));
    QVERIFY2(lowest >= 0.89 * rate,
        qPrintable(QStringLiteral("down to %1 mm/min while held").arg(lowest)));
    QCOMPARE(cancelsWhileHeld, 0);
    QCOMPARE(m.planner->waitedForRoom(), 0);
    QCOMPARE(m.planner->jogLinesAfterLastCancel(), 0);
    QVERIFY2(overrun <= stopping + hold.longestPiece,
        qPrintable(QStringLiteral("%1 mm after the release").arg(overrun)));
    QVERIFY2(m.planner->mostPlanned() <= JogVector::piecesAhead + 1,
        qPrintable(QStringLiteral("%1 planned at once").arg(m.planner->mostPlanned())));
}

QTEST_MAIN(tst_JogHolds)
#include "tst_jogholds.moc"
