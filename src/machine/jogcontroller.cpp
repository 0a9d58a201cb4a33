/*
 * Turns jog requests from keys, panels and calibration into jog lines, realtime bytes or stops.
 * Held directions, steps and continuous jogs go to one of two vectors, linear for X Y Z and rotary
 * for A B C, which send through this object; moves to zero, the border trip and calibration write
 * their lines here directly. While a program is paused, linear presses become single move-on-hold
 * bytes instead. The start of a run ends what the vectors hold, and stop chooses between ending
 * the run, stopping the machine and cancelling the jog.
 */
#include "jogcontroller.h"

#include "imainexecutor.h"
#include "jogdelegate.h"
#include "jogrunstop.h"
#include "jogvector.h"
#include "significantdigits.h"

#include "controller/cncparserstate.h"
#include "controller/config/config.h"
#include "controller/connection/connection.h"
#include "controller/controller.h"
#include "controller/machineaccount.h"
#include "controller/status/cncstatus.h"
#include "util/fuzzycompare.h"
#include "util/ikeypress.h"
#include "util/stringlists.h"

#include <QDebug>

#include <array>

using controller::AxisId;

namespace {

// Compares by component with a tolerance, so a direction that was computed still matches its
// constant.
bool sameDirection(const Vector3D &a, const Vector3D &b)
{
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!fuzzyCompareF(a[i], b[i]))
            return false;
    }
    return true;
}

// The move-on-hold byte of a direction and a step; 0 when there is none.
uchar moveOnHoldByte(const Vector3D &direction, double step)
{
    static const std::array<double, 3> steps { 1, 0.1, 0.01 };
    static const std::array<Vector3D, 6> directions { jogdirection::xPlus, jogdirection::yPlus,
        jogdirection::zPlus, jogdirection::xMinus, jogdirection::yMinus, jogdirection::zMinus };
    // Rows in the order of directions, columns in the order of steps.
    static const uchar bytes[6][3] = {
        { 0xD1, 0xD2, 0xD3 },
        { 0xD7, 0xD8, 0xD9 },
        { 0xA5, 0xA6, 0xA7 },
        { 0xD4, 0xD5, 0xD6 },
        { 0xDA, 0xDB, 0xDC },
        { 0xA8, 0xA9, 0xAA },
    };
    // The table is entered by two searches: yMinus with a step of 0.1 finds column 1, then row 4.
    // A step other than the three listed, or a diagonal direction, finds nothing and gives 0,
    // which moveOnHold takes as "send nothing".
    int column = -1;
    for (int i = 0; i < int(steps.size()) && column < 0; ++i) {
        if (fuzzyCompare(step, steps[i]))
            column = i;
    }
    if (column < 0)
        return 0;
    for (int row = 0; row < int(directions.size()); ++row) {
        if (sameDirection(direction, directions[row]))
            return bytes[row][column];
    }
    return 0;
}

const char *boolText(bool value) { return value ? "true" : "false"; }

} // namespace

Vector3D jogDirectionFor(AxisId axis, double value)
{
    // The rotary axes reuse the linear directions by position: A counts as X, B as Y, C as Z. So B
    // with -2 gives yMinus. A value of 0 is not positive and gives the minus direction.
    const int folded = axis >= AxisId::A ? axis - 3 : axis;
    const bool positive = value > 0;
    switch (folded) {
    case AxisId::X:
        return positive ? jogdirection::xPlus : jogdirection::xMinus;
    case AxisId::Y:
        return positive ? jogdirection::yPlus : jogdirection::yMinus;
    default:
        return positive ? jogdirection::zPlus : jogdirection::zMinus;
    }
}

JogController::JogController(controller::Controller *controller, IMainExecutor *executor)
    : IJogController(controller)
    , JogCmdSender(controller, executor)
    , m_linearVector(std::make_unique<LinearJogVector>(this))
    , m_rotaryVector(std::make_unique<RotaryJogVector>(this))
{
    connect(jogContext().data(), &controller::command::CommandContext::emptyChanged, this,
        &IJogController::joggingChanged);
    // A program must not start with a direction still held, or the vector would go on jogging into
    // the run. Without an executor there are no runs to follow.
    if (executor) {
        connect(executor->events(), &MainExecutorEvents::executionStarted, this,
            &JogController::stopAll);
    }
}

JogController::~JogController()
{
    // The vectors were given this object to send through, so they go first, while its members and
    // the sender base are still whole.
    m_linearVector.reset();
    m_rotaryVector.reset();
}

void JogController::setFeedLists(
    const BaseAttribute<QStringList> &linearFeeds, const BaseAttribute<QStringList> &rotaryFeeds)
{
    // The lists are converted once, at the call: a later change of the attributes shows only after
    // another call.
    m_linearFeeds = stringListToIntList(linearFeeds.value());
    m_rotaryFeeds = stringListToIntList(rotaryFeeds.value());
}

void JogController::setSafePositionCommands(const QStringList &commands)
{
    m_safePositionCommands = commands;
}

void JogController::setDelegate(JogDelegate *delegate)
{
    // The delegate is owned here and the vectors get the bare pointer. Handing in the one already
    // held must not delete it, hence the test.
    if (delegate != m_delegate.get())
        m_delegate.reset(delegate);
    m_linearVector->setDelegate(delegate);
    m_rotaryVector->setDelegate(delegate);
}

void JogController::setSteps(const Vector6D &steps)
{
    // Entries 0 to 2 are X Y Z and go to the linear vector; 3 to 5 are A B C and become components
    // 0 to 2 of the rotary one. setFeeds splits in the same way.
    m_linearVector->setStep({ steps[0], steps[1], steps[2] });
    m_rotaryVector->setStep({ steps[3], steps[4], steps[5] });
}

void JogController::setFeeds(const Vector6D &feeds)
{
    m_linearVector->setFeed({ feeds[0], feeds[1], feeds[2] });
    m_rotaryVector->setFeed({ feeds[3], feeds[4], feeds[5] });
}

void JogController::setMoveOnHoldStep(double step) { m_moveOnHoldStep = step; }

void JogController::goToWorkZero(const AxisId &axis) { goToZero(axis, false); }

void JogController::goToMachineZero(const AxisId &axis) { goToZero(axis, true); }

void JogController::goToZero(const AxisId &axis, bool machine)
{
    const controller::config::Config *cncConfig = config();
    double feed = cncConfig ? double(cncConfig->axisMaxRates()[axis]) : 0;
    // The axis's maximum rate comes first, the feed configured for jogging second. The limit is
    // 0.5 because the feed is written without decimals: 0.4 would go out as F0. The negated test
    // also catches NaN, which a plain "less than" would let through.
    if (!(feed >= 0.5)) {
        const int component = axis >= AxisId::A ? axis - 3 : axis;
        feed = vectorFor(axis)->configuredFeed()[component];
    }
    // The target 0 is appended afterwards because "%20" in the pattern would be read as place 20.
    // For X the line becomes G21G90X0, or G21G90G53X0 in machine coordinates, before the feed is
    // added.
    const QString line
        = QStringLiteral("G21G90%1%2")
              .arg(machine ? QStringLiteral("G53") : QString(), controller::axisIdToString(axis))
        + QLatin1Char('0');
    // A controller refuses a jog without a feed.
    if (!(feed >= 0.5)) {
        qDebug() << "[jog]"
                 << "jog line not sent, no feed known:" << line;
        return;
    }
    sendJog(line + QLatin1Char('F') + QString::number(feed, 'f', 0));
}

void JogController::startJog(bool linear, const Vector3D &direction)
{
    if (!linear) {
        m_rotaryVector->start(direction);
        return;
    }
    // During a pause the run still counts as executing, so canJog is false and no jog could be
    // sent; a linear press therefore becomes one realtime byte and the vector is not started.
    // Rotary presses have returned above and take no part in this.
    if (executor() && executor()->isPaused()) {
        moveOnHold(direction, m_moveOnHoldStep);
        return;
    }
    m_linearVector->start(direction);
}

void JogController::endJog(bool linear, const Vector3D &direction)
{
    (linear ? m_linearVector : m_rotaryVector)->stop(direction);
}

void JogController::moveOnHold(const Vector3D &direction, double step)
{
    // Each press sends at most one byte, and nothing at all when the step and direction have no
    // entry in the table.
    const uchar byte = moveOnHoldByte(direction, step);
    if (byte == 0)
        return;
    if (controller::connection::Connection *link = connection())
        link->writeRealtime(char(byte));
}

void JogController::jogAround(
    const Vector3D &lowerBounds, const Vector3D &upperBounds, int feedRate, bool safePosition)
{
    qDebug() << "[jog]"
             << "jogAround: feedRate is" << feedRate << "safePos is" << boolText(safePosition)
             << "lowerBounds is" << lowerBounds << "upperBounds is" << upperBounds;
    const auto line = [feedRate](float x, float y) {
        return QStringLiteral("G21G90X%1Y%2F%3")
            .arg(formatSignificant(x), formatSignificant(y), QString::number(feedRate));
    };
    // Only X and Y of the bounds are used; the height stays as it is, or as the safe position
    // leaves it.
    const float lowX = lowerBounds[0];
    const float lowY = lowerBounds[1];
    const float highX = upperBounds[0];
    const float highY = upperBounds[1];
    // Five lines for four corners: the first moves to the low corner, the other four go round and
    // come back to it. Bounds 0,0 and 10,5 give the points 0,0 then 0,5 then 10,5 then 10,0 then
    // 0,0.
    const QStringList around { line(lowX, lowY), line(lowX, highY), line(highX, highY),
        line(highX, lowY), line(lowX, lowY) };
    controller::Controller *cnc = controller();
    if (!safePosition || !cnc) {
        sendJogLines(around);
        return;
    }
    // The jog lines state their own units; the safe position's lines are
    // put into the controller's, which may have to be read first, and the
    // borders wait for them.
    cnc->whenModesKnown(this, [this, cnc, around](bool known) {
        // With the modes unknown the borders are dropped as well, since they may only follow the
        // safe position.
        if (!known)
            return;
        // The safe position goes first and in its own context, not the jog context, so a jog
        // cancel does not pull these lines from the queue and isJogging does not count them.
        sendLines(cnc->parserState->inMillimetres(m_safePositionCommands), ownContext());
        sendJogLines(around);
    });
}

void JogController::calibrationJog(bool forward, int feedRate, AxisId axis, double distance)
{
    qDebug() << "[jog]"
             << "calibrationJog..."
             << "Distance/Rotation is" << distance << "Feed rate is" << feedRate << "Axis is"
             << qPrintable(controller::axisIdToString(axis)) << "Jogging forward"
             << boolText(forward);
    // The sign carries the direction from here on, as the lines are relative (G91).
    if (!forward)
        distance = -distance;
    const QString feed = QString::number(feedRate);
    // A rotary move names its own axis only.
    if (axis >= AxisId::A) {
        sendJog(QStringLiteral("G21G91%1%2F%3")
                    .arg(controller::axisIdToString(axis), formatSignificant(distance), feed));
        return;
    }
    QStringList components { QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0") };
    // The linear axis doubles as the index into X Y Z, and the others keep 0: going back 2.5 on Y
    // gives X 0, Y -2.5, Z 0.
    components[axis] = formatSignificant(distance);
    sendJog(QStringLiteral("G21G91X%1Y%2Z%3F%4")
                .arg(components[0], components[1], components[2], feed));
}

void JogController::bindFeedXYNext(IKeyPress *key)
{
    // The press is only passed on as a signal of the interface; no feed changes here. The other
    // feed and step bindings do the same.
    connect(key, &IKeyPress::pressed, this, &IJogController::feedXYNext);
}

void JogController::bindFeedXYPrev(IKeyPress *key)
{
    connect(key, &IKeyPress::pressed, this, &IJogController::feedXYPrev);
}

void JogController::bindFeedZNext(IKeyPress *key)
{
    connect(key, &IKeyPress::pressed, this, &IJogController::feedZNext);
}

void JogController::bindFeedZPrev(IKeyPress *key)
{
    connect(key, &IKeyPress::pressed, this, &IJogController::feedZPrev);
}

void JogController::bindStepNext(IKeyPress *key)
{
    connect(key, &IKeyPress::pressed, this, &IJogController::stepNext);
}

void JogController::bindStepPrev(IKeyPress *key)
{
    connect(key, &IKeyPress::pressed, this, &IJogController::stepPrev);
}

void JogController::bindStop(IKeyPress *key)
{
    connect(key, &IKeyPress::pressed, this, &JogController::requestStop);
}

void JogController::bindXYWorkZero(IKeyPress *) { }

void JogController::stop()
{
    // Three outcomes follow, in this order: a run is ended by the executor, a machine that needs
    // stopping for a reason other than a jog gets the run stop, and everything else gets the jog
    // cancel.
    if (!canStop())
        return;
    // A run's lines stop with the run, through its own stop.
    if (IMainExecutor *running = executor(); running && running->isExecuting()) {
        // False means that the job is not kept for a later resume.
        running->stop(false);
        return;
    }
    // A jog ends at its cancel; anything else that may move, a move sent
    // that no report has shown yet included, by the one stop.
    const bool jogging = canJog() && (isJogging() || status()->isJog());
    // The status was read above without a null test of its own because canJog, evaluated first, is
    // false without one. The order matters here too: a running jog must take the cancel branch
    // even if the account asks for a stop.
    if (!jogging && controller::MachineAccount(controller()).needsStop())
        runStop()->stopRun();
    else
        cancelJogs();
}

void JogController::requestStop() { stop(); }

void JogController::cancelJogs()
{
    // The vectors send nothing more; their own cancels wait for answers,
    // this one goes at once.
    stopAll();
    // Has no effect unless canJog holds, so no cancel byte goes out during a run.
    stopJog();
}

void JogController::bindKey(IKeyPress *key, JogVector *vector, const Vector3D &direction)
{
    // Press and release carry the same direction, so a release ends just what its press began and
    // leaves other held keys alone. The vector is the context object of both connections: they end
    // with it, and the pointer in the lambdas is not used after that.
    connect(key, &IKeyPress::pressed, vector, [vector, direction] { vector->start(direction); });
    connect(key, &IKeyPress::released, vector, [vector, direction] { vector->stop(direction); });
}

void JogController::bindXMinus(IKeyPress *key)
{
    bindKey(key, m_linearVector.get(), jogdirection::xMinus);
}

void JogController::bindXPlus(IKeyPress *key)
{
    bindKey(key, m_linearVector.get(), jogdirection::xPlus);
}

void JogController::bindYMinus(IKeyPress *key)
{
    bindKey(key, m_linearVector.get(), jogdirection::yMinus);
}

void JogController::bindYPlus(IKeyPress *key)
{
    bindKey(key, m_linearVector.get(), jogdirection::yPlus);
}

void JogController::bindZMinus(IKeyPress *key)
{
    bindKey(key, m_linearVector.get(), jogdirection::zMinus);
}

void JogController::bindZPlus(IKeyPress *key)
{
    bindKey(key, m_linearVector.get(), jogdirection::zPlus);
}

void JogController::bindAMinus(IKeyPress *key)
{
    // In the rotary vector the A axis is the first component, so its directions are the X ones.
    bindKey(key, m_rotaryVector.get(), jogdirection::xMinus);
}

void JogController::bindAPlus(IKeyPress *key)
{
    bindKey(key, m_rotaryVector.get(), jogdirection::xPlus);
}

void JogController::stepJog(AxisId axis, double step, double feed)
{
    JogVector *vector = vectorFor(axis);
    // The sign of the step picks the direction: -0.1 on X gives xMinus.
    const Vector3D direction = jogDirectionFor(axis, step);
    vector->stepJog(direction, step, feed);
    // A step has no key release to end it, so the direction is let go at once; otherwise the
    // vector would keep it as held.
    vector->stop(direction);
    qDebug() << "[jog]"
             << "stepJog" << qPrintable(controller::axisIdToString(axis)) << step << feed;
}

void JogController::continuousJogStart(AxisId axis, double feed)
{
    // The sign of the feed picks the direction. Starting and continuing make the same call, so a
    // repeated start acts as a continue.
    vectorFor(axis)->continueJog(jogDirectionFor(axis, feed), feed);
    qDebug() << "[jog]"
             << "continuousJogStart" << qPrintable(controller::axisIdToString(axis)) << feed;
}

void JogController::continuousJogContinue(AxisId axis, double feed)
{
    vectorFor(axis)->continueJog(jogDirectionFor(axis, feed), feed);
    qDebug() << "[jog]"
             << "continuousJogContinue" << qPrintable(controller::axisIdToString(axis)) << feed;
}

void JogController::continuousJogStop(AxisId axis, double feed)
{
    // The feed serves only to find the direction, so it needs the sign used at the start: a jog of
    // X begun with -300 is stopped by a negative feed, while a positive one would address xPlus.
    vectorFor(axis)->stop(jogDirectionFor(axis, feed));
    qDebug() << "[jog]"
             << "continuousJogStop" << qPrintable(controller::axisIdToString(axis)) << feed;
}

// The base is named because the plain name would call this method again; canJog and canStop do so
// for the same reason.
bool JogController::isJogging() const { return JogCmdSender::isJogging(); }

bool JogController::isJogRunning() const
{
    const controller::CncStatus *cncStatus = status();
    // The report also covers a jog that this object has no lines left for, such as one whose lines
    // are all answered but which still moves.
    return isJogUnderWay() || (cncStatus && cncStatus->isJog());
}

bool JogController::mayBeMoving() const
{
    // The machine's account is asked only while online with this station in control; a jog under
    // way counts regardless of that.
    return isJogRunning()
        || (controller()->isOnlineWithoutMpg()
            && controller::MachineAccount(controller()).mayBeMoving());
}

bool JogController::canJog() const { return JogCmdSender::canJog(); }

bool JogController::canStop() const { return JogCmdSender::canStop(); }

const QList<int> &JogController::feeds(const AxisId &axis) const
{
    return axis == AxisId::A ? m_rotaryFeeds : m_linearFeeds;
}

void JogController::setAxisNames(const QStringList &names) { m_linearVector->setAxisNames(names); }

JogVector *JogController::vectorFor(AxisId axis) const
{
    // A, B and C share the rotary vector. The test relies on the axis order X Y Z A B C, as does
    // the subtraction of 3 elsewhere.
    return axis >= AxisId::A ? m_rotaryVector.get() : m_linearVector.get();
}

void JogController::stopAll()
{
    // Ends every held direction of both vectors, but takes nothing out of the queue itself;
    // cancelJogs adds stopJog for that.
    m_linearVector->stop(jogdirection::all);
    m_rotaryVector->stop(jogdirection::all);
}
