/*
 * Builds and paces the jog lines of one axis group. A press merges its direction into m_direction,
 * which doubles as the running state, and when nothing was held the first line goes out through
 * sendFirstStep, beginChain and sendStep. In a continuous jog, answers extend the planned path and
 * reports the travelled path; both then call paceNextPiece, which decides whether sendStep runs
 * again. Clearing the last component in stop resets the chain and asks the sender for the cancel.
 */
#include "jogvector.h"

#include "ijogcontroller.h"
#include "jogcmdsender.h"
#include "jogcontext.h"

#include "controller/config/config.h"
#include "controller/status/cncstatus.h"
#include "util/fuzzycompare.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

bool isZero(float value) { return fuzzyCompareF(value, 0.0f); }

// The lowest-numbered moving component, -1 when none moves.
int firstMoving(const Vector3D &direction)
{
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!isZero(direction[i]))
            return i;
    }
    return -1;
}

Vector3D threeOf(const Vector6D &values, int firstAxis)
{
    return { values[firstAxis], values[firstAxis + 1], values[firstAxis + 2] };
}

// The length of a direction's path for a step of 1 per component.
double pathLengthOf(const Vector3D &direction)
{
    double sum = 0;
    for (int i = 0; i < Vector3D::size; ++i)
        sum += double(direction[i]) * double(direction[i]);
    return std::sqrt(sum);
}

// The most along the path of the direction that keeps each moving axis
// within its limit (a rate or an acceleration), as the controller limits a
// move; 0 when no moving axis has a known limit.
double pathLimit(const Vector3D &direction, const Vector3D &limits)
{
    // Scales an axis limit up to the path: for direction (1, 1, 0) and limits 1000 and 500, the
    // length is 1.414, X allows 1414 and Y allows 707. The result is 707, at which Y runs at
    // exactly 500.
    const double length = pathLengthOf(direction);
    double limit = 0;
    for (int i = 0; i < Vector3D::size; ++i) {
        if (isZero(direction[i]) || !(limits[i] > 0))
            continue;
        const double axis = double(limits[i]) * length / std::abs(double(direction[i]));
        limit = limit > 0 ? std::min(limit, axis) : axis;
    }
    return limit;
}

} // namespace

JogVector::JogVector(JogCmdSender *sender, int firstAxis)
    : m_sender(sender)
    , m_firstAxis(firstAxis)
{ }

JogVector::~JogVector() = default;

bool JogVector::canJog() const { return m_sender->canJog(); }

// Tells whether a direction is held, not whether the machine moves: a single step that has run out
// still counts as held until stop clears it.
bool JogVector::isStopped() const { return firstMoving(m_direction) < 0; }

Vector3D JogVector::maxRates() const
{
    const controller::config::Config *config = m_sender->config();
    return config ? threeOf(config->axisMaxRates(), m_firstAxis) : Vector3D();
}

Vector3D JogVector::accelerations() const
{
    const controller::config::Config *config = m_sender->config();
    return config ? threeOf(config->axisAccelerations(), m_firstAxis) : Vector3D();
}

Vector3D JogVector::reportedPosition() const
{
    const controller::CncStatus *status = m_sender->status();
    return status ? threeOf(status->machinePos(), m_firstAxis) : Vector3D();
}

double JogVector::stepLength() const
{
    switch (m_active.type) {
    case JogDelegate::ONE_MM:
        return 1;
    case JogDelegate::FAST:
        return 0;
    case JogDelegate::NORMAL:
        break;
    }
    // The first moving axis decides for the whole vector: with X and Y held, X's step serves both.
    // A step of 0 here makes the jog continuous.
    const int first = firstMoving(m_direction);
    return first < 0 ? 1 : m_active.step[first];
}

bool JogVector::isContinuous() const { return fuzzyCompare(stepLength(), 0); }

double JogVector::continuousFeed() const
{
    const int first = firstMoving(m_direction);
    if (first < 0)
        return 0;
    // Rates not yet known read as 0, which makes the feed 0 as well, and sendStep then sends
    // nothing. Single steps take their feed from here too.
    const double rate = maxRates()[first];
    if (m_active.type == JogDelegate::FAST)
        return rate;
    return std::min(double(m_active.feed[first]), rate);
}

double JogVector::pathRate() const
{
    const double feed = continuousFeed();
    const double limit = pathLimit(m_direction, maxRates());
    return limit > 0 ? std::min(feed, limit) : feed;
}

double JogVector::pieceTime() const { return std::max(pieceSeconds, double(m_rtt) / 1000); }

double JogVector::pathToKeepAhead() const
{
    // Rates are per minute and accelerations per second squared, hence the 60. At 3000 mm/min, 500
    // mm/s^2, a report interval of 200 ms and pieces of 50 ms, the speed is 50 mm/s, stopping
    // takes 2.5 mm and the wait 12.5 mm, so 15 mm are kept ahead.
    const double speed = pathRate() / 60;
    // Without a known acceleration the machine stops at once.
    const double acceleration = pathLimit(m_direction, accelerations());
    const double stopping = acceleration > 0 ? speed * speed / (2 * acceleration) : 0;
    return stopping + speed * (double(m_reportInterval) / 1000 + pieceTime());
}

// With 15 mm to keep ahead at 50 mm/s and 50 ms, the time asks for 2.5 mm and the share of two
// pieces for 7.5 mm; the larger wins.
double JogVector::pieceLength() const
{
    // The pieces ahead hold the path to keep with one of them being run and
    // one more on its way.
    return std::max(pathRate() / 60 * pieceTime(), pathToKeepAhead() / (piecesAhead - 2));
}

double JogVector::continuousStep() const
{
    // Turns a path length into a step per component: 7.5 mm along (1, 1, 0) is about 5.3 mm on X
    // and on Y.
    const double length = pathLengthOf(m_direction);
    return length > 0 ? pieceLength() / length : 0;
}

double JogVector::currentStep() const
{
    if (!isContinuous())
        return stepLength();
    const double step = continuousStep();
    qDebug() << "[jog]"
             << "Continuous step" << step;
    return step;
}

void JogVector::rttMeasure(bool start)
{
    if (start) {
        m_replyTimer.start();
        return;
    }
    const qint64 elapsed = m_replyTimer.elapsed();
    // The first measurement counts in full, later ones at 40 percent: 50 ms followed by 100 ms
    // gives 70 ms.
    m_rtt = m_rtt < 1 ? elapsed : qint64(double(elapsed) * 0.4 + double(m_rtt) * 0.6);
    qDebug() << "[jog]"
             << "JogVector::rttMeasure" << elapsed << m_rtt;
}

bool JogVector::sendStep()
{
    // Nothing held is no failure; false would make the callers drop the direction.
    if (isStopped())
        return true;
    const double feed = continuousFeed();
    const float step = float(currentStep());
    QString line = QStringLiteral("G21G91");
    bool moves = false;
    const int components = std::min(int(Vector3D::size), int(m_axisNames.size()));
    for (int i = 0; i < components; ++i) {
        const float delta = m_direction[i] * step;
        if (isZero(delta))
            continue;
        line += m_axisNames.at(i) + QString::number(double(delta), 'f', IJogController::stepPlaces);
        moves = true;
    }
    // A line without an axis word, or with a feed written as 0, is refused by
    // the controller at best; it never leaves the station.
    if (!moves || !(feed >= 0.5)) {
        qDebug() << "[jog]"
                 << "jog line not sent, it moves nothing:" << line << "feed" << feed;
        return false;
    }
    line += QLatin1Char('F') + QString::number(feed, 'f', 0);

    const controller::command::TCommand command = m_sender->sendJog(line);
    rttMeasure(true);
    if (isContinuous()) {
        // Kept for comparing pointers, so that a late answer from an ended chain can be told from
        // the current piece's.
        m_inFlight = command.data();
        m_pieceLength = double(step) * pathLengthOf(m_direction);
        connect(command.data(), &controller::command::Command::receivedResponse, this,
            &JogVector::onStepAnswered);
    }
    return true;
}

void JogVector::sendFirstStep()
{
    // A jog line planned before the cancel of the last jog would go with it.
    if (m_sender->isCancelPending()) {
        m_afterCancel = connect(m_sender->jogCancel(), &JogContext::cancelSettled, this, [this] {
            disconnect(m_afterCancel);
            if (!isStopped() && !beginChain())
                m_direction = Vector3D();
        });
        return;
    }
    // Nothing went out, so nothing is moving that a release would cancel.
    if (!beginChain())
        m_direction = Vector3D();
}

bool JogVector::beginChain()
{
    disconnect(m_reports);
    const controller::CncStatus *status = m_sender->status();
    if (isContinuous() && status) {
        // The first report measures its distance from here, and the invalid clock keeps the pause
        // since the last jog out of the report interval.
        m_lastPosition = reportedPosition();
        m_reportClock.invalidate();
        m_reports = connect(status, &controller::CncStatus::reported, this, &JogVector::onReport);
    }
    return sendStep();
}

void JogVector::onStepAnswered(const controller::command::TCommand &command)
{
    // A piece of a chain that was ended: the cancel is the sender's.
    if (command.data() != m_inFlight)
        return;
    m_inFlight = nullptr;
    rttMeasure(false);
    // The controller refuses every further step as it did this one (a limit,
    // an alarm): the chain ends here and the release still cancels the jog.
    if (command->isError()) {
        qDebug() << "[jog]"
                 << "continuous jog ends on the reply" << command->responseText();
        // Blocks paceNextPiece while the direction stays held, so the release still finds a
        // continuous jog to cancel.
        m_refused = true;
        return;
    }
    if (isStopped())
        return;
    // Piece ends are running totals: three pieces of 7.5 are stored as 7.5, 15 and 22.5.
    m_planned += m_pieceLength;
    m_pieceEnds.push_back(m_planned);
    paceNextPiece();
}

void JogVector::onReport()
{
    if (m_reportClock.isValid()) {
        const qint64 elapsed = m_reportClock.elapsed();
        // A new interval weighs 20 percent: 200 ms followed by 300 ms gives 220 ms.
        m_reportInterval = m_reportInterval < 1
            ? elapsed
            : qint64(double(elapsed) * 0.2 + double(m_reportInterval) * 0.8);
    }
    m_reportClock.start();
    const controller::CncStatus *status = m_sender->status();
    const Vector3D position = reportedPosition();
    // At rest the machine has run all that was planned; a report comes after
    // the answers that went before it.
    if (status->isIdle()) {
        m_travelled = m_planned;
    } else {
        double moved = 0;
        for (int i = 0; i < Vector3D::size; ++i) {
            const double delta = double(position[i]) - double(m_lastPosition[i]);
            moved += delta * delta;
        }
        // Capped at the planned path, so the path left ahead can't turn negative.
        m_travelled = std::min(m_planned, m_travelled + std::sqrt(moved));
    }
    m_lastPosition = position;
    while (!m_pieceEnds.empty() && m_pieceEnds.front() <= m_travelled)
        m_pieceEnds.pop_front();
    paceNextPiece();
}

void JogVector::paceNextPiece()
{
    if (isStopped() || m_inFlight || m_refused || !isContinuous())
        return;
    // Three answered pieces not yet run are the most that allow no further one; with two, the
    // piece sent now makes three, below piecesAhead.
    if (int(m_pieceEnds.size()) >= piecesAhead - 1)
        return;
    if (m_planned - m_travelled >= pathToKeepAhead())
        return;
    sendStep();
}

// Leaves m_reportInterval alone, so the next chain starts with a known interval, while the reply
// time is measured anew.
void JogVector::endChain()
{
    disconnect(m_afterCancel);
    disconnect(m_reports);
    m_inFlight = nullptr;
    m_refused = false;
    m_planned = 0;
    m_travelled = 0;
    m_pieceEnds.clear();
    m_rtt = 0;
}

JogVector::Params JogVector::makeParams(const Vector3D &direction, double step, double feed) const
{
    Params params;
    // An axis already held keeps its own feed and step when another joins. The signs are dropped
    // below because the direction carries them.
    if (!isStopped()) {
        params.feed = m_active.feed;
        params.step = m_active.step;
    }
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!isZero(direction[i])) {
            params.feed[i] = float(std::abs(feed));
            params.step[i] = float(std::abs(step));
        }
    }
    return params;
}

void JogVector::jog(const Vector3D &direction, const Params &params)
{
    const bool wasIdle = isStopped();
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!isZero(direction[i]))
            m_direction[i] = direction[i];
    }
    // While a direction is held, a press only changes m_direction: a continuous chain takes it up
    // with its next piece, a single step sends nothing more.
    if (!wasIdle)
        return;
    m_active = params;
    sendFirstStep();
}

void JogVector::start(const Vector3D &direction)
{
    if (!canJog())
        return;
    // Works on a copy, so feeds or steps configured during the jog apply from the next press.
    Params params = m_configured;
    params.type = m_delegate ? m_delegate->jogType() : JogDelegate::NORMAL;
    jog(direction, params);
}

void JogVector::stepJog(const Vector3D &direction, double step, double feed)
{
    if (!canJog())
        return;
    jog(direction, makeParams(direction, step, feed));
}

void JogVector::continueJog(const Vector3D &direction, double feed)
{
    // A single step still held is not turned into a continuous jog.
    if (!(isStopped() || isContinuous()) || !canJog())
        return;
    const Params params = makeParams(direction, 0, feed);
    // Assigned here because jog leaves m_active alone while a direction is held; the new feed
    // reaches the next piece this way.
    m_active = params;
    jog(direction, params);
}

void JogVector::stop(const Vector3D &direction)
{
    const bool wasIdle = isStopped();
    // Read before the components are cleared: without a moving axis, stepLength returns 1 for a
    // NORMAL jog, which would look like a single step and skip the cancel.
    const bool wasContinuous = isContinuous();
    for (int i = 0; i < Vector3D::size; ++i) {
        if (!isZero(direction[i]))
            m_direction[i] = 0;
    }
    if (!wasIdle && isStopped() && wasContinuous) {
        endChain();
        m_sender->stopJogAfterAnswers();
    }
}

LinearJogVector::LinearJogVector(JogCmdSender *sender)
    : JogVector(sender, 0)
{
    setAxisNames({ QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z") });
}

// Index 3 makes threeOf pick elements 3 to 5 of the six-axis rates, accelerations and positions.
RotaryJogVector::RotaryJogVector(JogCmdSender *sender)
    : JogVector(sender, 3)
{
    setAxisNames({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
}
