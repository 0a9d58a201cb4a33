/*
 * Turns a program into straight segments for a plain, a rotary or a lathe view. build reads one
 * program line at a time, empties the move cursor after it and hands each move to the view's
 * processLine or, once interpolated, processArc. The views pay for pieces with takePieces, then
 * pass them to addSegment, which extends the segment list, the count and the bounds. The rotary
 * and lathe views carry a running rotation from piece to piece, so moves have to come in program
 * order.
 */
#include "lineparsers.h"

#include "programdatareader.h"
#include "vector3dmath.h"

#include "util/angles.h"

#include <cmath>

namespace {

constexpr float DegreesToRadians = 0.017453292f;

double nanToZero(double value) { return std::isnan(value) ? 0 : value; }

} // namespace

// Needs a fresh parser, because the segment count and the running rotations are not set back here.
// After an early stop the model is still returned, with what was drawn until then, the stop line
// and the error.
template <class T>
GCodeModel *LineParser<T>::build(ProgramDataReader *reader, const GcodeViewParse &options)
{
    T &view = static_cast<T &>(*this);
    const int lineCount = reader->lineCount();
    sequential_storage<qint32> lineIndex(GCodeModel::LineIndexGrowStep);
    lineIndex.reserve(lineCount);
    lineIndex.appendCopies(lineCount, -1);

    m_lines.setGrowSizes(lineCount);
    m_bounds.makeEmpty();
    view.prepare(options, lineCount);
    this->m_walk.setSource(reader);
    this->m_walk.setMaxPieces(options.maxPieces());
    this->m_walk.setMaxRepeatedLines(options.maxRepeatedLines());
    this->m_arcs.setSegmentValue(options.arcSegment());
    this->m_arcs.setDegreeMode(options.isDegreeMode());
    const float *signs = options.axisSigns();
    this->m_arcs.setAxisSigns(signs[0], signs[1], signs[2]);

    GcodeParser::MoveCursor &moves = *this->m_moves;
    // The first line without its whole tool path, once the walk stops early.
    int stoppedAt = -1;
    for (;;) {
        const bool stepped = this->m_walk.parseNextLine();
        // A line that fails to read was not reached.
        if (stoppedAt < 0 && !this->m_walk.error().isEmpty())
            stoppedAt = this->m_walk.reachedLine();
        while (moves.next()) {
            const MotionRecord &previous = moves.previous();
            const MotionRecord &current = moves.current();
            if (current.arcWords()) {
                this->m_arcs.interpolate(previous, current);
                // The arc has to be interpolated first, as processArc reads its points and count.
                // The rotary view divides its turn by this count, so an arc without segments must
                // not get there.
                if (this->m_arcs.segmentCount() > 0)
                    view.processArc(previous, current);
            } else {
                view.processLine(previous, current);
            }
        }
        // A line whose moves spent the budget was reached, not drawn whole.
        if (stoppedAt < 0 && !this->m_walk.error().isEmpty())
            stoppedAt = this->m_walk.reachedLine() - 1;
        if (!stepped)
            break;
        const int line = this->m_walk.reachedLine() - 1;
        if (line >= 0 && line < lineCount)
            lineIndex[line] = m_segmentCount - 1;
    }

    m_bounds.zeroNaN();
    m_info.setBounds(m_bounds);
    m_info.setAxisUsage(this->m_walk.parser().axisUsage());

    GCodeModel *model = new GCodeModel;
    // createGeometry swaps m_info away, so bounds and axis usage must be set before it.
    model->setGeometry(view.createGeometry());
    sequential_storage<SubprogramEntry> subprograms = this->m_walk.subprograms().takeSubprograms();
    model->setSubprograms(subprograms);
    model->setLineIndex(lineIndex);
    if (stoppedAt >= 0)
        model->setStop(stoppedAt, this->m_walk.error());
    return model;
}

template <class T> GCodeGeometry *LineParser<T>::createGeometry()
{
    GCodeGeometry *geometry = new GCodeGeometry;
    geometry->lines().swap(m_lines);
    geometry->info().swap(m_info);
    return geometry;
}

// Takes nothing from the budget, so callers use takePieces first. Only the end enters the bounds;
// the start of the first move does not widen them.
template <class T>
void LineParser<T>::addSegment(const MotionRecord &previous, const MotionRecord &current,
    const Vector3D &start, const Vector3D &end)
{
    GeometryLineState state = current.state();
    if (const ArcWords *arc = current.arcWords()) {
        state.setMotion(arc->isClockwise() ? GeometryLineState::ArcCw : GeometryLineState::ArcCcw);
        state.setArcCenterAbsolute(arc->isCenterAbsolute());
    }
    m_lines.append(start, end, state, previous.rotary(), current.rotary());
    ++m_segmentCount;
    m_bounds.extend(end);
}

template class LineParser<XYZLineParser>;
template class LineParser<RotaryLineParser>;
template class LineParser<LatheLineParser>;

// Rodrigues' formula, which holds for a unit vector k: c times the identity, s times the
// cross-product matrix, (1 - c) times the outer product. About (0, 0, 1) with c = 0 and s = 1, (1,
// 0, 0) maps to (0, 1, 0).
Rotation3 Rotation3::about(const Vector3D &k, float c, float s)
{
    Rotation3 r;
    const float cross[3][3] = { { 0, -k[2], k[1] }, { k[2], 0, -k[0] }, { -k[1], k[0], 0 } };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = (i == j ? c : 0) + s * cross[i][j] + (1 - c) * k[i] * k[j];
    }
    return r;
}

Rotation3 Rotation3::operator*(const Rotation3 &other) const
{
    Rotation3 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
    }
    return r;
}

Vector3D Rotation3::map(const Vector3D &p) const
{
    return Vector3D(m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2],
        m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2],
        m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2]);
}

void XYZLineParser::processLine(const MotionRecord &previous, const MotionRecord &current)
{
    if (takePieces(1))
        addSegment(previous, current, previous.xyz(), current.xyz());
}

void XYZLineParser::processArc(const MotionRecord &previous, const MotionRecord &current)
{
    if (!takePieces(m_arcs.segmentCount()))
        return;
    while (m_points->next())
        addSegment(previous, current, m_points->from(), m_points->to());
}

void RotaryLineParser::prepare(const GcodeViewParse &options, int)
{
    const float *axis = options.rotaryAxis();
    const Vector3D direction(axis[0], axis[1], axis[2]);
    const float length = v3::length(direction);
    // Without a direction nothing turns.
    m_axis = length > 0 ? v3::scaled(direction, 1.0f / length) : Vector3D(0, 0, 0);
}

// With the zero axis that prepare may leave, turnBy would give the cosine times the identity: at
// 60 degrees points would shrink to half instead of staying put. The axis test keeps such a
// rotation from being used.
bool RotaryLineParser::turns(float degrees) const
{
    return degrees != 0 && v3::dot(m_axis, m_axis) > 0;
}

Rotation3 RotaryLineParser::turnBy(float degrees) const
{
    const float radians = degrees * DegreesToRadians;
    return Rotation3::about(m_axis, std::cos(radians), std::sin(radians));
}

// The start goes through the rotation reached so far and the end through the next one. As m_after
// then becomes m_before, the next piece starts where this one ended.
void RotaryLineParser::addTurned(const MotionRecord &previous, const MotionRecord &current,
    const Vector3D &start, const Vector3D &end, const Rotation3 *turn)
{
    if (turn) {
        m_after = *turn * m_before;
        addSegment(previous, current, m_before.map(start), m_after.map(end));
        m_before = m_after;
    } else {
        addSegment(previous, current, m_before.map(start), m_before.map(end));
    }
}

void RotaryLineParser::processLine(const MotionRecord &previous, const MotionRecord &current)
{
    const double turn = nanToZero(previous.position()[3]) - nanToZero(current.position()[3]);
    const double count = std::trunc(std::fabs(turn) / 5);
    // One piece per full 5 degrees, at least one: a turn of -90 makes 18 pieces of -5, one of 12
    // makes 2 of 6. The cap is applied as a double, before a huge count could overflow int.
    const int n = count >= 1 ? int(std::min<double>(count, MaxPiecesPerMove)) : 1;
    if (!takePieces(n))
        return;
    const Vector3D from = previous.xyz();
    const Vector3D delta = v3::scaled(v3::sub(current.xyz(), from), 1.0f / float(n));
    // Every piece of the move turns by the same angle.
    const float degrees = float(turn / n);
    const Rotation3 step = turnBy(degrees);
    const Rotation3 *rotation = turns(degrees) ? &step : nullptr;
    Vector3D start = from;
    for (int i = 1; i <= n; ++i) {
        if (isCancelledAt(i))
            return;
        // Ends are measured from the move's start, so rounding does not build up, and the last one
        // is the programmed point itself.
        const Vector3D end = i == n ? current.xyz() : v3::add(from, v3::scaled(delta, float(i)));
        addTurned(previous, current, start, end, rotation);
        start = end;
    }
}

void RotaryLineParser::processArc(const MotionRecord &previous, const MotionRecord &current)
{
    const double turn = nanToZero(previous.position()[3]) - nanToZero(current.position()[3]);
    // The turn is shared evenly among the arc's segments, whatever their lengths: -90 over 30
    // segments is -3 each.
    const float degrees = float(turn / m_arcs.segmentCount());
    if (!takePieces(m_arcs.segmentCount()))
        return;
    const Rotation3 step = turnBy(degrees);
    const Rotation3 *rotation = turns(degrees) ? &step : nullptr;
    for (int i = 1; m_points->next(); ++i) {
        if (isCancelledAt(i))
            return;
        addTurned(previous, current, m_points->from(), m_points->to(), rotation);
    }
}

GCodeGeometry *RotaryLineParser::createGeometry()
{
    GCodeGeometry *geometry = new RotaryGeometry;
    geometry->lines().swap(m_lines);
    geometry->info().swap(m_info);
    return geometry;
}

void LatheLineParser::prepare(const GcodeViewParse &options, int lineCount)
{
    // An index outside 0 to 5 becomes -1, and addPieces then takes the turning from feed and
    // spindle speed instead of an axis.
    m_latheAxis = options.latheAxis() >= 0 && options.latheAxis() < 6 ? options.latheAxis() : -1;
    this->m_walk.parser().setSpindleSpeed(options.spindleSpeed());
    const int step = int(snapGrowBytes(4 * qint64(lineCount / 6)) / 4);
    m_angles.setGrowStep(step);
    m_factors.setGrowStep(step);
}

double LatheLineParser::latheAxisTravel(
    const MotionRecord &previous, const MotionRecord &current) const
{
    return nanToZero(current.position()[m_latheAxis]) - nanToZero(previous.position()[m_latheAxis]);
}

// The minus sign goes with latheAxisTravel, which subtracts the other way round than the rotary
// view, so a growing axis value turns both views in the same sense.
Rotation3 LatheLineParser::turnBy(float degrees) const
{
    const float radians = degrees * -DegreesToRadians;
    return Rotation3::about(m_axis, std::cos(radians), std::sin(radians));
}

void LatheLineParser::addTurned(const MotionRecord &previous, const MotionRecord &current,
    const Vector3D &start, const Vector3D &end, float degrees)
{
    addTurned(previous, current, start, end, degrees, turnBy(degrees));
}

// Lathe segments have to pass through here: one angle and one factor are added per segment, which
// keeps both lists in step with m_lines. The angle stored is the one reached at the piece's end.
void LatheLineParser::addTurned(const MotionRecord &previous, const MotionRecord &current,
    const Vector3D &start, const Vector3D &end, float degrees, const Rotation3 &turn)
{
    m_after = turn * m_before;
    addSegment(previous, current, m_before.map(start), m_after.map(end));
    m_before = m_after;
    m_angle = float(normalizeAngle(double(m_angle) + degrees));
    m_angles.append(m_angle);
    m_factors.append(m_factor);
}

void LatheLineParser::addPieces(const MotionRecord &previous, const MotionRecord &current,
    const Vector3D &p0, const Vector3D &p1, bool arc)
{
    const float length = v3::distance(p1, p0);
    float turns;
    // Time spent times spindle speed: length 10 at feed 100 and speed 500 gives 0.1 * 500 = 50
    // turns. An arc piece instead takes its share by length from m_degreesPerLength, which
    // processArc must have set.
    if (m_latheAxis < 0)
        turns = length / current.state().feed() * current.state().spindleSpeed();
    else if (arc)
        turns = length * m_degreesPerLength / 360;
    else
        turns = float(latheAxisTravel(previous, current) / 360);

    const Vector3D from(p0[0], 0, p0[2]);
    const Vector3D to(p1[0], 0, p1[2]);
    // No turn at all (S0, no angle change) or no measure of it (feed 0): one
    // piece that does not turn.
    if (turns == 0 || !std::isfinite(turns)) {
        if (takePieces(1))
            addTurned(previous, current, from, to, 0);
        return;
    }
    const float step = std::min(0.027777778f, turns);
    // Above two turns per unit of length the drawn turns are thinned out. With 50 turns over
    // length 10 the factor is 2.5: the 1800 parts of 10 degrees become 720 pieces, still of 10
    // degrees, so 20 turns are drawn.
    const float density = 0.5f * turns / length;
    m_factor = density > 1 ? density : 1;
    const float parts = std::max(1.0f, std::trunc(turns / step));
    const float wanted = std::trunc(parts / m_factor);
    if (!(wanted >= 1))
        return;
    const int count = wanted >= MaxPiecesPerMove ? MaxPiecesPerMove : int(wanted);
    if (!takePieces(count))
        return;
    const Vector3D delta = v3::sub(to, from);
    // Every part of the piece turns by the same angle.
    const float degrees = step * 360;
    const Rotation3 turn = turnBy(degrees);
    Vector3D start = from;
    for (int i = 1; i <= count; ++i) {
        if (isCancelledAt(i))
            return;
        const Vector3D end = i == count ? to : v3::add(from, v3::scaled(delta, float(i) / count));
        addTurned(previous, current, start, end, degrees, turn);
        start = end;
    }
}

void LatheLineParser::processLine(const MotionRecord &previous, const MotionRecord &current)
{
    if (current.state().isRapid()) {
        // A rapid adds no turn, yet goes through addTurned to get its angle and factor entries.
        if (takePieces(1))
            addTurned(previous, current, previous.xyz(), current.xyz(), 0);
        return;
    }
    addPieces(previous, current, previous.xyz(), current.xyz(), false);
}

void LatheLineParser::processArc(const MotionRecord &previous, const MotionRecord &current)
{
    if (m_latheAxis >= 0) {
        const float length = m_points->polylineLength();
        // The length is measured with the cursor that the loop below reads, hence the reset. A
        // travel of 90 degrees over length 30 gives 3 per unit, so a segment of length 2 turns 6.
        m_points->reset();
        m_degreesPerLength = float(latheAxisTravel(previous, current) / length);
    }
    // Segments are paid for one by one, so an arc that meets the end of the budget can stay drawn
    // in part.
    while (m_points->next())
        addPieces(previous, current, m_points->from(), m_points->to(), true);
}

GCodeGeometry *LatheLineParser::createGeometry()
{
    LatheGeometry *geometry = new LatheGeometry;
    geometry->lines().swap(m_lines);
    geometry->info().swap(m_info);
    geometry->setTurnAngles(m_angles);
    geometry->setPieceFactors(m_factors);
    return geometry;
}
