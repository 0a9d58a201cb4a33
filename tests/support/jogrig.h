#pragma once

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
#include "support/waitbound.h"

#include <QEventLoop>
#include <QGamepad>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

// Continuous jogs held and let go against the fake GRBL planner, from every
// device that jogs: the rig, one hold, and what a hold at a rate did. Used by
// the hold suite and the hold benchmark.
namespace support {

// The machine's rates: X and Y at 3000 mm/min, Z at 1000.
inline const QVector<double> machineRates { 3000, 3000, 1000 };
// What the operator chose: far above what the axes can do.
constexpr double chosenFeed = 12000;
// The station polls the rig's controller every 10 ms; a suite's machine runs
// at most this long (seconds) between two polls, so that a suite starved on
// a busy machine does not count the starvation against the station's pace.
constexpr double mostBetweenPolls = 0.025;

// Runs the event loop, as the station's runs, until the condition holds;
// false when it does not within the time. (QTest's waits sleep between
// turns, and a jog chain waits for its answers.)
inline bool runUntil(const std::function<bool()> &condition, int timeoutMs)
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
struct JogRig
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
    // The machine's clock: bounded by the polls in a suite, the wall's
    // alone in the benchmark, which times the station's own stalls too.
    bool clockFollowsPolls = true;

    // The machine of the release table: rates and no acceleration.
    explicit JogRig(bool ratesKnown)
        : rates(machineRates)
    {
        if (ratesKnown)
            link.board.answers.insert(
                "$$", { "$110=3000.000", "$111=3000.000", "$112=1000.000", "ok" });
    }

    // X, Y and Z at one rate (mm/min) and one acceleration (mm/s^2), which
    // the station reads.
    JogRig(double rate, double acceleration)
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
        if (clockFollowsPolls)
            planner->followPolls(mostBetweenPolls);
        link.statusReport = [this] { return planner->statusReport(); };
        jog = std::make_unique<JogController>(&link.controller, &executor);
        jog->setSteps({});
        jog->setFeeds({ chosenFeed, chosenFeed, chosenFeed, chosenFeed, chosenFeed, chosenFeed });

        window.resize(200, 100);
        window.show();
        QApplication::setActiveWindow(&window);
        keys.init(&window);
        hotkey::Actions::setInstance(&keys);
        jog->bindXPlus(keys.action(hotkey::HotKeys::JOG_X_RIGHT)->keyPress());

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

    ~JogRig()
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
class JogHold
{
public:
    JogHold(JogRig &machine, const QString &device)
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
            return runUntil([&ended] { return ended; }, waitBoundMs);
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
                   waitBoundMs)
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

    JogRig &m;
    QString m_device;
    QTimer m_rhythm;
};

// The devices that jog: the pad's button, a hot key, the hand wheel and a
// gamepad stick.
inline const char *const jogDevices[] = { "pad", "key", "wheel", "stick" };

// What a hold at a rate did on a machine with acceleration.
struct HoldFigures
{
    // The ramp and the time to 90 % of the rate in the machine's seconds,
    // -1 when not reached; the lowest speed after that while held, mm/min.
    double ramp = 0;
    double toRate = -1;
    double lowest = -1;
    // After the release, mm: the travel, the stopping distance from the
    // speed then, and the longest piece of the hold.
    double overrun = 0;
    double stopping = 0;
    double longestPiece = 0;
    int cancelsWhileHeld = 0;
    int waitedForRoom = 0;
    int linesAfterLastCancel = 0;
    int mostPlanned = 0;
};

// Holds the device on a machine of that acceleration (mm/s^2) and rate
// (mm/min) until it has run at 90 % of the rate for 0.3 s, or could have
// reached it 1.6 s after its ramp, and lets go; empty when the machine did
// not come to rest; the machine's clock follows the station's polls unless
// told otherwise. A ramp longer than half a second runs on a faster clock
// of the planner, half a second of the wall's: the station's reply and
// report times then count for more of the machine's time, never less.
inline std::optional<HoldFigures> holdAtRate(
    const QString &device, double acceleration, double rate, bool clockFollowsPolls = true)
{
    JogRig m(rate, acceleration);
    m.clockFollowsPolls = clockFollowsPolls;
    if (!m.open())
        return std::nullopt;
    HoldFigures figures;
    figures.ramp = rate / 60 / acceleration;
    m.planner->setTimeScale(std::max(1.0, figures.ramp / 0.5));
    const double allowed = figures.ramp + 0.6;
    const double start = m.planner->seconds();
    m.planner->watchRate(rate);
    JogHold hold(m, device);
    hold.press();

    runUntil(
        [&] {
            return m.planner->secondsToRate() >= 0 || m.planner->seconds() > start + allowed + 1;
        },
        waitBoundMs);
    figures.toRate = m.planner->secondsToRate();
    if (figures.toRate >= 0)
        runUntil([&] { return m.planner->seconds() >= start + figures.toRate + 0.3; }, waitBoundMs);
    figures.cancelsWhileHeld = m.planner->cancelCount();
    if (!hold.release() || !hold.settled())
        return std::nullopt;

    figures.lowest = hold.lowestWhileHeld;
    figures.overrun = m.x() - hold.atRelease;
    figures.stopping = std::pow(hold.rateAtRelease / 60, 2) / (2 * acceleration);
    figures.longestPiece = hold.longestPiece;
    figures.waitedForRoom = m.planner->waitedForRoom();
    figures.linesAfterLastCancel = m.planner->jogLinesAfterLastCancel();
    figures.mostPlanned = m.planner->mostPlanned();
    return figures;
}

} // namespace support
