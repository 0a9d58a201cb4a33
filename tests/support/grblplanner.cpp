/*
 * Plays the motion side of a GRBL controller in simulated time, so that jogging can be tried
 * without a machine. Lines enter through onLine and wait in m_unread until readLines parses and
 * plans them in order, while real-time bytes go past that queue through onRealtime and can stop or
 * clear the motion. The motion is computed on demand: queries and events call advance, which steps
 * m_time up to now(), so m_blocks, m_done and m_speed mean the present only after it. plan appends
 * a block and replan sets the exit speeds that step then brakes towards.
 */
#include "grblplanner.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace support {

namespace {

// The nanoseconds the calling thread has waited for a processor, 0 where
// the kernel does not tell.
qint64 waitedForProcessorNs()
{
    // The kernel lists the thread's time on a processor first and its time waiting for one second,
    // both in nanoseconds. The path names the calling thread, so the reading at the clock's start
    // and the later ones must come from the same thread.
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readLine().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
}

// The cast gives the constant the same type as the byte received, so the comparison holds where
// char is signed.
constexpr char jogCancel = char(0x85);
constexpr char feedHold = '!';
constexpr char cycleStart = '~';
constexpr char softReset = '\x18';
// A letter's place here is its index in every Position: X is 0, A is 3.
const char axisLetters[] = "XYZABC";
// A machine without acceleration changes speed at once.
constexpr double instant = 1e9;
// GRBL's junction deviation ($11), mm.
constexpr double junctionDeviation = 0.01;
// The machine is run in steps this long, machine seconds.
constexpr double stepSeconds = 0.0005;
// Closer than this to a block's end is at its end, mm.
constexpr double atEnd = 1e-6;
// Free bytes of the controller's receive buffer, as reported.
constexpr int receiveBufferFree = 127;

double distance(const GrblPlanner::Position &from, const GrblPlanner::Position &to)
{
    double sum = 0;
    for (int i = 0; i < from.size(); ++i)
        sum += (to[i] - from[i]) * (to[i] - from[i]);
    return std::sqrt(sum);
}

} // namespace

// The size of maxRates sets the number of axes for all positions. The peer is kept as a plain
// pointer and not owned, and the responder given to it captures this, so both must live while
// lines are exchanged.
GrblPlanner::GrblPlanner(FakeController *peer, const QVector<double> &maxRates,
    FakeController::Responder otherLines, const QVector<double> &accelerations)
    : m_peer(peer)
    , m_maxRates(maxRates)
    , m_accelerations(accelerations)
    , m_otherLines(std::move(otherLines))
    , m_start(maxRates.size(), 0.0)
    , m_parserPosition(maxRates.size(), 0.0)
{
    restartClock();
    m_room.setSingleShot(true);
    m_room.setTimerType(Qt::PreciseTimer);
    connect(&m_room, &QTimer::timeout, this, &GrblPlanner::readLines);
    peer->setResponder([this](const FakeController::Line &line) { onLine(line); });
    connect(peer, &FakeController::realtimeReceived, this, &GrblPlanner::onRealtime);
}

void GrblPlanner::setTimeScale(double scale)
{
    // The time so far is run and made the new base before the clock restarts and the scale
    // changes, so machine time does not jump. After 2 s at scale 1 the base is 2, and one more
    // second at scale 10 gives 12.
    advance();
    m_timeBase = now();
    restartClock();
    m_timeScale = scale;
}

void GrblPlanner::followPolls(double mostBetweenPolls)
{
    advance();
    m_timeBase = now();
    restartClock();
    m_mostBetweenPolls = mostBetweenPolls;
}

double GrblPlanner::now() const { return m_timeBase + machineRunSeconds() * m_timeScale; }

double GrblPlanner::machineRunSeconds() const
{
    const double run = runSeconds();
    if (m_mostBetweenPolls <= 0)
        return run;
    // With at most 0.05 s between polls and polls at 0.02 and 0.30 s, 0.02 + 0.05 = 0.07 s is
    // credited; at 0.31 s the machine has run 0.08 s.
    return m_creditedSeconds + std::clamp(run - m_lastPollAt, 0.0, m_mostBetweenPolls);
}

double GrblPlanner::runSeconds() const
{
    const qint64 waited = waitedForProcessorNs() - m_waitedAtStartNs;
    return double(std::max<qint64>(0, m_clock.nsecsElapsed() - waited)) / 1e9;
}

void GrblPlanner::restartClock()
{
    m_clock.start();
    m_waitedAtStartNs = waitedForProcessorNs();
    m_creditedSeconds = 0;
    m_lastPollAt = 0;
}

// The highest speed along the path, up to the one requested, at which no axis exceeds its own
// limit. For a unit of (0.6, 0.8) and limits of 3000 and 2000 the axes allow 5000 and 2500, so
// 2500 holds. An axis that does not move, or whose limit is 0, sets none.
double GrblPlanner::limit(
    const Position &unit, const QVector<double> &perAxis, double requested) const
{
    for (int i = 0; i < unit.size() && i < perAxis.size(); ++i) {
        if (std::abs(unit[i]) > 1e-12 && perAxis[i] > 0)
            requested = std::min(requested, perAxis[i] / std::abs(unit[i]));
    }
    return requested;
}

void GrblPlanner::advance()
{
    // Read once, so the loop has a fixed end while the wall clock goes on. The last step is cut to
    // what is left.
    const double until = now();
    while (m_time < until) {
        const double dt = std::min(stepSeconds, until - m_time);
        m_time += dt;
        if (!m_blocks.empty())
            step(dt);
        noteSpeed();
    }
}

void GrblPlanner::step(double dt)
{
    const Block &head = m_blocks.front();
    const double a = head.acceleration;
    const double v0 = m_speed;
    double v1 = std::max(0.0, v0 - a * dt);
    if (!m_stopping) {
        // The speed from which the machine still brakes to the planned exit
        // speed by the end of the block, where this step would take it.
        const double left = std::max(0.0, head.length - (m_done + v0 * dt));
        // From v² = exit² + 2·a·left: with 1 mm left, 500 mm/s² and an exit speed of 0 this is
        // 31.6 mm/s. The max with v1 below keeps the machine from slowing harder than its
        // acceleration allows, even when it is over this speed.
        const double brake = std::sqrt(head.exit * head.exit + 2 * a * left);
        v1 = std::min({ v0 + a * dt, head.nominal, std::max(brake, v1) });
    }
    m_done += (v0 + v1) / 2 * dt;
    m_speed = v1;
    // On the last block the braking may reach zero a little short of the target, and the block
    // then counts as done. A cancel is left out of this, since it must leave the machine where it
    // stands and not at the target.
    const bool endsHere = head.exit <= 0 && m_blocks.size() == 1;
    if (m_done >= head.length - atEnd || (endsHere && v1 <= 0 && !m_stopping))
        finishHead();
    // finishHead may have removed the block that head refers to, so head must not be used from
    // here on. When the stop ran through the last block, the speed is 0 by now and the stop still
    // ends here.
    if (m_stopping && m_speed <= 0)
        stopped();
}

void GrblPlanner::finishHead()
{
    // What the step ran past the end is carried into the next block, so short blocks do not lose
    // distance at each junction. It is cut to that block's length, as one step finishes at most
    // one block.
    const double beyond = std::max(0.0, m_done - m_blocks.front().length);
    m_start = m_blocks.front().target;
    m_blocks.pop_front();
    m_done = m_blocks.empty() ? 0 : std::min(beyond, m_blocks.front().length);
    if (m_blocks.empty())
        m_speed = 0;
}

void GrblPlanner::stopped()
{
    // The distance run in the head block goes into m_start before the blocks are dropped, or the
    // position would fall back to where that block began.
    if (!m_blocks.empty()) {
        const Block &head = m_blocks.front();
        for (int i = 0; i < m_start.size(); ++i)
            m_start[i] += head.unit[i] * m_done;
    }
    m_blocks.clear();
    m_done = 0;
    m_speed = 0;
    m_stopping = false;
    // Unread relative jogs count from where the machine stands, not from the end of the dropped
    // path. A waiting jog keeps its target and moves this on when it is planned.
    m_parserPosition = m_start;
    // What came while it stopped is read now that it stands; not from
    // within the run of the machine that got here.
    QMetaObject::invokeMethod(this, &GrblPlanner::readLines, Qt::QueuedConnection);
}

void GrblPlanner::noteSpeed()
{
    if (!m_watchedRate)
        return;
    const double rate = m_speed * 60;
    // Until 90 % is reached only the time is looked for: a watch of 6000 mm/min waits for 5400.
    // After that every step can lower the minimum, also those at rest.
    if (m_reachedAt < 0) {
        if (rate >= 0.9 * *m_watchedRate) {
            m_reachedAt = m_time - m_watchStart;
            m_lowestAfter = rate;
        }
        return;
    }
    m_lowestAfter = std::min(m_lowestAfter, rate);
}

void GrblPlanner::watchRate(double rate)
{
    advance();
    m_watchedRate = rate;
    m_watchStart = m_time;
    m_reachedAt = -1;
    m_lowestAfter = -1;
}

void GrblPlanner::endWatch()
{
    // Motion up to this call still belongs to the watch. The results stay readable afterwards.
    advance();
    m_watchedRate.reset();
}

double GrblPlanner::secondsToRate()
{
    advance();
    return m_reachedAt;
}

double GrblPlanner::lowestRateAfterReached()
{
    advance();
    return m_lowestAfter;
}

GrblPlanner::Position GrblPlanner::position()
{
    advance();
    Position at = m_start;
    if (!m_blocks.empty()) {
        for (int i = 0; i < at.size(); ++i)
            at[i] += m_blocks.front().unit[i] * m_done;
    }
    return at;
}

double GrblPlanner::rate()
{
    advance();
    return m_speed * 60;
}

double GrblPlanner::seconds()
{
    advance();
    return m_time;
}

bool GrblPlanner::isMoving()
{
    advance();
    return !m_blocks.empty();
}

void GrblPlanner::reset()
{
    // position() runs the machine up to now, so whether it still moves is asked only after it.
    const Position at = position();
    const bool moving = !m_blocks.empty();
    m_room.stop();
    m_blocks.clear();
    m_start = at;
    m_done = 0;
    m_speed = 0;
    m_stopping = false;
    m_parserPosition = at;
    m_waiting.reset();
    m_unread.clear();
    m_held = false;
    // Cut in motion, the position is lost; a reset does not clear an alarm.
    if (moving) {
        m_alarm = true;
        m_peer->sendLine("ALARM:3");
    }
    m_peer->sendLine("Grbl 1.1h ['$' for help]");
}

QByteArray GrblPlanner::statusReport()
{
    const Position at = position();
    // The order decides: an alarm hides everything else, and planned blocks count as a jog also
    // while a cancel brakes. position() has already advanced, so the buffer and the speed belong
    // to the same moment as the coordinates.
    QByteArray report = m_alarm ? "<Alarm|MPos:"
        : !m_blocks.empty()     ? "<Jog|MPos:"
        : m_held                ? "<Hold:0|MPos:"
                                : "<Idle|MPos:";
    for (int i = 0; i < at.size(); ++i)
        report += (i ? "," : "") + QByteArray::number(at[i], 'f', 3);
    if (m_reportsBuffer) {
        report += "|Bf:" + QByteArray::number(capacity - int(m_blocks.size())) + ","
            + QByteArray::number(receiveBufferFree);
    }
    return report + "|FS:" + QByteArray::number(qRound(m_speed * 60)) + ",0>";
}

void GrblPlanner::onLine(const FakeController::Line &line)
{
    // Counted on arrival, so jogs that are refused later count too.
    if (m_cancelCount > 0 && line.text.startsWith("$J="))
        ++m_linesAfterCancel;
    m_unread.append(line);
    readLines();
}

std::optional<GrblPlanner::Jog> GrblPlanner::parse(
    const FakeController::Line &line, QByteArray *refusal) const
{
    static const QRegularExpression word(QStringLiteral("([A-Z])([-+]?[0-9]*\\.?[0-9]+)"));
    const QString text = QString::fromLatin1(line.text.mid(3));
    bool relative = false;
    double scale = 1;
    std::optional<double> feed;
    // NaN marks an axis the line does not name; 0 could not, as it is a valid absolute target.
    Position words(m_maxRates.size(), std::nan(""));
    for (auto match = word.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        const QChar letter = next.captured(1).at(0);
        const double value = next.captured(2).toDouble();
        if (letter == QLatin1Char('G')) {
            relative = value == 91 ? true : value == 90 ? false : relative;
            scale = value == 20 ? 25.4 : value == 21 ? 1 : scale;
        } else if (letter == QLatin1Char('F')) {
            feed = value;
        } else if (const char *axis = std::strchr(axisLetters, letter.toLatin1());
                   axis && axis - axisLetters < words.size()) {
            words[int(axis - axisLetters)] = value;
        }
    }
    if (!feed || !(*feed > 0)) {
        *refusal = "error:22";
        return std::nullopt;
    }
    // Units and mode are applied after all words are read, so their order in the line does not
    // matter. With X at 10, "$J=G91G20X1F10" goes to 10 + 25.4 = 35.4 mm at 254 mm/min. Axes not
    // named keep the parser's position.
    Jog jog { line, m_parserPosition, *feed * scale };
    for (int i = 0; i < words.size(); ++i) {
        if (!std::isnan(words[i]))
            jog.target[i] = (relative ? m_parserPosition[i] : 0) + words[i] * scale;
    }
    return jog;
}

void GrblPlanner::plan(const Jog &jog)
{
    advance();
    // A new block starts where the last planned one ends, not where the machine is. A jog of no
    // length adds no block and no count, but is still answered "ok".
    const Position from = m_blocks.empty() ? m_start : m_blocks.back().target;
    const double length = distance(from, jog.target);
    if (length > 0) {
        Block block { jog.target, Position(from.size(), 0.0), length, 0, 0, 0 };
        for (int i = 0; i < from.size(); ++i)
            block.unit[i] = (jog.target[i] - from[i]) / length;
        block.nominal = limit(block.unit, m_maxRates, jog.feed) / 60;
        block.acceleration
            = m_accelerations.isEmpty() ? instant : limit(block.unit, m_accelerations, instant);
        // Into an empty planner the entry limit stays 0, since the machine starts from rest.
        if (!m_blocks.empty()) {
            // GRBL's junction: the centripetal acceleration on a circle that
            // deviates this little from the corner.
            const Block &previous = m_blocks.back();
            // The sign is turned: straight on gives -1, a right angle 0 and a reversal 1. A
            // reversal must stop, and straight on leaves only the two nominal speeds as limits;
            // both are kept out of the formula, which would divide by zero there.
            double cosine = 0;
            Position corner(from.size(), 0.0);
            for (int i = 0; i < from.size(); ++i) {
                cosine -= previous.unit[i] * block.unit[i];
                corner[i] = block.unit[i] - previous.unit[i];
            }
            double junction = instant;
            if (cosine > 0.999999) {
                junction = 0;
            } else if (cosine > -0.999999) {
                const double cornerLength = std::sqrt(std::max(0.0, 2 + 2 * cosine));
                for (double &component : corner)
                    component /= cornerLength;
                // For a right angle between two axes of 500 mm/s² the corner unit has components
                // of 0.707, so 707 mm/s² is allowed; the sine is 0.707 and the junction speed
                // about 4.1 mm/s.
                const double accel
                    = m_accelerations.isEmpty() ? instant : limit(corner, m_accelerations, instant);
                const double sine = std::sqrt(0.5 * (1 - cosine));
                junction = std::sqrt(accel * junctionDeviation * sine / (1 - sine));
            }
            block.entryLimit = std::min({ junction, previous.nominal, block.nominal });
        }
        m_blocks.push_back(block);
        replan();
        m_mostPlanned = std::max(m_mostPlanned, int(m_blocks.size()));
        ++m_plannedCount;
        if (m_cancelCount > 0)
            ++m_plannedAfterCancel;
    }
    m_parserPosition = jog.target;
    m_peer->reply(jog.line, "ok");
}

// A block's exit speed is the entry speed of the one after it, so the walk goes backwards. With
// two blocks in line of 1 mm each at 500 mm/s², the last may be entered at 31.6 mm/s if its entry
// limit allows, and the first then no longer brakes to 0.
void GrblPlanner::replan()
{
    double exit = 0;
    for (auto block = m_blocks.rbegin(); block != m_blocks.rend(); ++block) {
        block->exit = exit;
        exit = std::min(
            block->entryLimit, std::sqrt(exit * exit + 2 * block->acceleration * block->length));
    }
}

void GrblPlanner::readLines()
{
    advance();
    // What came meanwhile is read once the machine stands, whether or not
    // anything else comes to look at it.
    if (m_stopping) {
        scheduleRoom();
        return;
    }
    // The waiting line came before everything in m_unread, so nothing there, jog or not, is
    // handled until it is planned.
    if (m_waiting) {
        if (int(m_blocks.size()) >= capacity) {
            scheduleRoom();
            return;
        }
        plan(*std::exchange(m_waiting, std::nullopt));
    }
    while (!m_unread.isEmpty()) {
        const FakeController::Line line = m_unread.takeFirst();
        if (!line.text.startsWith("$J=")) {
            if (m_otherLines)
                m_otherLines(line);
            continue;
        }
        // In Alarm, and held at rest, GRBL takes no jog.
        QByteArray refusal = m_alarm ? "error:9" : m_held ? "error:8" : QByteArray();
        const std::optional<Jog> jog = refusal.isEmpty() ? parse(line, &refusal) : std::nullopt;
        if (!jog) {
            m_peer->reply(line, refusal);
            continue;
        }
        // The jog is already parsed, so its target is fixed from here on, and m_parserPosition
        // moves only in plan.
        if (int(m_blocks.size()) >= capacity) {
            m_waiting = jog;
            ++m_waitedForRoom;
            scheduleRoom();
            return;
        }
        plan(*jog);
    }
}

// The head block ends, or the machine stands, some time soon; looked at
// again in a millisecond.
void GrblPlanner::scheduleRoom() { m_room.start(1); }

void GrblPlanner::onRealtime(char byte)
{
    // The gap is credited with the same cut that machineRunSeconds applies to the open one, so
    // machine time does not jump at a poll.
    if (byte == '?' && m_mostBetweenPolls > 0) {
        const double run = runSeconds();
        m_creditedSeconds += std::clamp(run - m_lastPollAt, 0.0, m_mostBetweenPolls);
        m_lastPollAt = run;
        return;
    }
    if (byte == softReset) {
        reset();
        return;
    }
    if (byte == cycleStart) {
        // No lines need reading here: jogs that came during the hold were refused, not kept.
        m_held = false;
        return;
    }
    // At rest the feed hold holds: Hold:0 until the cycle start.
    if (byte == feedHold && !isMoving()) {
        m_held = true;
        return;
    }
    // GRBL takes a feed hold in a jog for its cancel.
    if (byte != jogCancel && !(byte == feedHold && isMoving()))
        return;
    advance();
    m_room.stop();
    m_plannedAfterCancel = 0;
    m_linesAfterCancel = 0;
    ++m_cancelCount;
    // The blocks stay while the machine brakes, as step needs their path. readLines then only
    // starts the timer, which keeps running the machine until it stands, even if nobody asks for
    // its state.
    if (!m_blocks.empty()) {
        m_stopping = true;
        readLines();
        return;
    }
    // Standing already: the line that waited for room is planned now, to
    // where it was parsed to go, and what came after it runs from here.
    m_parserPosition = m_start;
    readLines();
}

} // namespace support
