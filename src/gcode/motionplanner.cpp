/*
 * Turns a stream of moves into running time, block by block, in minutes. When the window is full,
 * addBlock() times the oldest block; appendBlock() then works out the new block's length,
 * direction and limits, and the speed of the junction before it. oldestBlockTime() hands each
 * timed block's exit speed to the next through m_entrySpeed, so blocks must come in program order.
 * The total is complete only after finish() has emptied the window, and reset() must come before
 * another program.
 */
#include "motionplanner.h"

#include "util/fuzzycompare.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
// NaN equals no speed, so the early stop in oldestBlockTime() cannot trigger on a block that no
// pass has reached.
constexpr double NotPlanned = std::numeric_limits<double>::quiet_NaN();

// The fastest the move may go when no axis passes its own limit m; infinite
// for a move of no length.
double limitByAxis(const float *m, const float *u)
{
    double limit = Infinity;
    // The axis with the least room for its share of the move decides: limits of 1000 and a
    // direction of 0.6, 0.8 give 1667 and 1250, so 1250 holds. An axis that stands still is
    // skipped, as it would divide by zero.
    for (int i = 0; i < 6; ++i) {
        if (!fuzzyCompareF(u[i], 0))
            limit = std::min(limit, std::fabs(double(m[i]) / double(u[i])));
    }
    return limit;
}

void setOrDefault(float *target, const float *values, float fallback)
{
    for (int i = 0; i < 6; ++i)
        target[i] = fuzzyCompareF(values[i], 0) ? fallback : values[i];
}

} // namespace

MotionPlanner::MotionPlanner()
{
    std::fill_n(m_stepsPerUnit, 6, DefaultStepsPerUnit);
    std::fill_n(m_maxRate, 6, DefaultMaxRate);
    std::fill_n(m_acceleration, 6, DefaultAcceleration);
    // A QContiguousCache starts with no capacity and would hold no block.
    m_window.setCapacity(m_blockCount);
}

MotionPlanner::MotionPlanner(const MotionPlanner &other)
    : m_feedOverride(other.m_feedOverride)
    , m_feedOverrideOn(other.m_feedOverrideOn)
    , m_rapidOverride(other.m_rapidOverride)
    , m_rapidOverrideOn(other.m_rapidOverrideOn)
    , m_spindleDelayOn(other.m_spindleDelayOn)
    , m_spindleDelay(other.m_spindleDelay)
    , m_junctionDeviation(other.m_junctionDeviation)
    , m_blockCount(other.m_blockCount)
    , m_minJunctionSpeed(other.m_minJunctionSpeed)
    , m_minPlannerSpeed(other.m_minPlannerSpeed)
{
    std::copy_n(other.m_stepsPerUnit, 6, m_stepsPerUnit);
    std::copy_n(other.m_maxRate, 6, m_maxRate);
    std::copy_n(other.m_acceleration, 6, m_acceleration);
    m_window.setCapacity(m_blockCount);
}

void MotionPlanner::setStepsPerUnit(const float *values)
{
    setOrDefault(m_stepsPerUnit, values, DefaultStepsPerUnit);
}

void MotionPlanner::setMaxRates(const float *values)
{
    setOrDefault(m_maxRate, values, DefaultMaxRate);
}

void MotionPlanner::setAccelerations(const float *values)
{
    setOrDefault(m_acceleration, values, DefaultAcceleration);
}

void MotionPlanner::setJunctionDeviation(float value)
{
    m_junctionDeviation = fuzzyCompareF(value, 0) ? DefaultJunctionDeviation : value;
}

void MotionPlanner::setBlockCount(int count)
{
    // A window holds at least the block being timed, and a corrupt setting
    // must not ask for gigabytes.
    m_blockCount = count == 0 ? DefaultBlockCount : std::clamp(count, 1, MaxBlockCount);
    m_window.setCapacity(m_blockCount);
}

void MotionPlanner::setFeedOverride(float factor)
{
    m_feedOverride = factor;
    m_feedOverrideOn = true;
}

void MotionPlanner::setRapidOverride(float factor)
{
    m_rapidOverride = factor;
    m_rapidOverrideOn = true;
}

void MotionPlanner::addChunk(const PlannerChunk &chunk)
{
    if (chunk.blocks) {
        for (auto part = chunk.blocks->firstChunk(); part; part = part->next) {
            for (int i = 0; i < part->used(); ++i)
                addBlock(part->records[i]);
        }
    }
    m_totalMinutes += chunk.dwell / 60;
}

void MotionPlanner::addBlock(const PlannerBlock &block)
{
    // Appending to a full QContiguousCache drops its first entry, so the oldest block must be
    // timed before that and needs no removeFirst() here.
    if (m_window.isFull())
        m_totalMinutes += oldestBlockTime();
    appendBlock(block);
}

double MotionPlanner::finish()
{
    // No append pushes blocks out here, so each is removed once timed. With an empty window the
    // total comes back unchanged.
    while (!m_window.isEmpty()) {
        m_totalMinutes += oldestBlockTime();
        m_window.removeFirst();
    }
    return m_totalMinutes;
}

void MotionPlanner::reset()
{
    m_totalMinutes = 0;
    m_entrySpeed = 0;
    m_lastSpindleSpeed = 0;
    m_window.clear();
}

float MotionPlanner::roundedToSteps(float value, int axis) const
{
    // An axis without a position counts as 0.
    if (std::isnan(value))
        return 0;
    return std::round(m_stepsPerUnit[axis] * value) / m_stepsPerUnit[axis];
}

void MotionPlanner::appendBlock(const PlannerBlock &input)
{
    PlannerBlock b = input;
    float squaredLength = 0;
    for (int i = 0; i < 6; ++i) {
        // Rounding both ends, not the travel, keeps rounding errors from piling up over
        // consecutive moves. At 200 steps per unit, 0.0124 becomes 2 steps, or 0.01.
        b.delta[i] = roundedToSteps(b.target[i], i) - roundedToSteps(b.start[i], i);
        squaredLength += b.delta[i] * b.delta[i];
    }
    b.length = std::sqrt(squaredLength);
    for (int i = 0; i < 6; ++i)
        b.unit[i] = squaredLength > 0 ? b.delta[i] / b.length : b.delta[i];

    b.acceleration = float(limitByAxis(m_acceleration, b.unit));
    double speed = limitByAxis(m_maxRate, b.unit);
    if (b.isRapid()) {
        if (m_rapidOverrideOn)
            speed *= m_rapidOverride;
    } else {
        // The feed factor applies before the axis limit: 800 at 1.5 asks for 1200, and a limit of
        // 1000 cuts it back.
        const double feed = m_feedOverrideOn ? b.feed * m_feedOverride : b.feed;
        speed = std::min(speed, feed);
    }
    // oldestBlockTime() divides by this speed; with the default floor of 1, a feed of 0 still
    // gives a finite time.
    b.nominalSpeed = float(std::max(speed, double(m_minPlannerSpeed)));

    // A junction is known only once its second block arrives, and its speed is kept in the first.
    // The backward pass does not read the newest block's maxJunctionSpeed, which is not worked out
    // yet.
    if (!m_window.isEmpty()) {
        PlannerBlock &previous = m_window.last().block;
        previous.maxJunctionSpeed = junctionSpeed(previous, b);
    }
    m_window.append(WindowBlock { b, NotPlanned });
}

float MotionPlanner::junctionSpeed(const PlannerBlock &previous, const PlannerBlock &next) const
{
    // The negated cosine of the angle between the two directions: -1 straight on, 0 at a right
    // angle, 1 for a reversal.
    double c = 0;
    for (int i = 0; i < 6; ++i)
        c -= double(previous.unit[i]) * double(next.unit[i]);
    if (c > 0.999999)
        return m_minJunctionSpeed; // turns back on itself
    // At -1 sinHalf would be 1 and the formula below would divide by zero.
    if (c < -0.999999)
        return float(Infinity); // straight on
    float j[6];
    float squaredLength = 0;
    for (int i = 0; i < 6; ++i) {
        j[i] = next.unit[i] - previous.unit[i];
        squaredLength += j[i] * j[i];
    }
    if (squaredLength > 0) {
        const float length = std::sqrt(squaredLength);
        for (float &component : j)
            component /= length;
    }
    const double sinHalf = std::sqrt(0.5 * (1 - c));
    // The limit is taken along the change of direction, not along either move. With the default
    // settings, a right angle from X to Y gives a sinHalf of 0.707, an acceleration of about
    // 2036000 and a speed of about 222 mm/min.
    const double a = limitByAxis(m_acceleration, j);
    const double v = std::sqrt(a * m_junctionDeviation * sinHalf / (1 - sinHalf));
    return float(std::max(v, double(m_minJunctionSpeed)));
}

double MotionPlanner::oldestBlockTime()
{
    // Backward from standstill after the newest block; fmin lets a block of no
    // length (whose limits are NaN) pass without stopping the machine. A
    // block's entry speed follows from the blocks after it alone, so where it
    // comes out as the last pass left it, so does every older one: the pass
    // stops there, and a deep window costs no more per block than a shallow
    // one.
    double vOut = 0;
    for (int k = m_window.lastIndex(); k > m_window.firstIndex(); --k) {
        WindowBlock &entry = m_window[k];
        const PlannerBlock &block = entry.block;
        // The highest speed from which the block can still slow to vOut within its length: 1 mm at
        // 1440000 mm/min² down to standstill allows about 1697 mm/min.
        const double reachable
            = std::sqrt(2 * double(block.acceleration) * block.length + vOut * vOut);
        const double limit = std::fmin(
            double(m_window.at(k - 1).block.maxJunctionSpeed), double(block.nominalSpeed));
        vOut = std::fmin(reachable, limit);
        if (vOut == entry.entrySpeed) {
            // The exit speed of the oldest block is the entry speed of the second, where the full
            // pass would have ended.
            vOut = m_window.at(m_window.firstIndex() + 1).entrySpeed;
            break;
        }
        entry.entrySpeed = vOut;
    }

    const PlannerBlock &b = m_window.first().block;
    const double a = b.acceleration;
    const double vTop = b.nominalSpeed;
    const double length = b.length;
    const double vIn = m_entrySpeed;
    // Two ramps, with the rest of the length at nominal speed. From and to standstill, 10 mm at
    // 1000 mm/min and 1440000 mm/min² takes ramps of 0.35 mm each and 0.0107 minutes in all. A
    // negative tCruise means the ramps do not fit.
    const double tAcc = std::fabs(vTop - vIn) / a;
    const double tDec = std::fabs(vOut - vTop) / a;
    const double tCruise = (length - (vIn + vTop) * 0.5 * tAcc - (vTop + vOut) * 0.5 * tDec) / vTop;
    double time;
    if (tCruise >= 0) {
        time = tAcc + tCruise + tDec;
    } else if (length < std::fabs(vOut * vOut - vIn * vIn) / (2 * a)) {
        // The exit speed cannot be reached within the block.
        vOut = vOut < vIn ? std::sqrt(vIn * vIn - 2 * a * length)
                          : std::sqrt(vIn * vIn + 2 * a * length);
        time = length / ((vIn + vOut) * 0.5);
    } else {
        // The ramps meet at a peak below the nominal speed: 0.5 mm from and to standstill at
        // 1440000 mm/min² peaks at about 849 mm/min.
        const double vPeak = std::sqrt((2 * a * length + vIn * vIn + vOut * vOut) * 0.5);
        time = (std::fabs(vOut - vPeak) + std::fabs(vPeak - vIn)) / a;
    }
    // A degenerate block takes no time, but a spindle change on it still does.
    if (!std::isfinite(time))
        time = 0;
    // The last speed starts at 0, so the first block with a running spindle adds the delay too.
    if (m_spindleDelayOn && !qFuzzyCompare(b.spindleSpeed, m_lastSpindleSpeed)) {
        m_lastSpindleSpeed = b.spindleSpeed;
        time += m_spindleDelay / 60.0;
    }
    // The next block starts at the speed really reached, which may differ from what the backward
    // pass asked for.
    m_entrySpeed = std::isfinite(vOut) ? float(vOut) : 0.0f;
    return time;
}

qint64 jobDurationMs(double minutes)
{
    const double seconds = std::trunc(minutes * 60);
    // Written so that NaN fails it too. Part seconds are already cut: 1.51 minutes are 90.6
    // seconds and give 90000 ms.
    if (!(seconds > 0))
        return 0;
    // Beyond any job, but within the integer.
    return qint64(std::min(seconds, 1e15)) * 1000;
}
