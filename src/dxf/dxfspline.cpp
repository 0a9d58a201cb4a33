/*
 * Cuts a spline into chords. read stores and checks the control points, degree, knots and weights,
 * then buildSegments splits the curve into Bezier pieces: through knotPieces and blossom where
 * there are knots, otherwise straight from the control points through polygonPieces. Pieces of
 * three or four points go to the quadratic or cubic cutter, a two-point piece becomes one chord,
 * and all add to one list of points. The helpers index the members unchecked, so the checks in
 * read must come first.
 */
#include "dxfspline.h"

#include "chordchain.h"
#include "simplespline.h"

#include <memory>

namespace dxf {

DxfSpline::DxfSpline(QObject *parent, double arcTolerance)
    : DxfElement(Spline, parent)
    , m_arcTolerance(arcTolerance)
{ }

void DxfSpline::read(const EntityInput &input)
{
    setLineNumber(input.line);
    const GroupMap &groups = input.groups;
    // A missing count is taken as 0 and refused below, even if control points came.
    const int count = groups.contains(73) ? intValue(73, groups) : 0;
    if (count == 0 || input.controlPoints.isEmpty())
        refuse(tr("it has no control points; splines given by fit points only are not "
                  "supported"));
    if (count < 0 || count > input.controlPoints.size())
        refuse(tr("it counts %1 control points but holds %2")
                   .arg(count)
                   .arg(input.controlPoints.size()));
    m_controlPoints = input.controlPoints.mid(0, count);
    for (int i = 0; i < count; ++i) {
        requireFinite(m_controlPoints[i].x(), tr("the X of control point %1").arg(i + 1));
        requireFinite(m_controlPoints[i].y(), tr("the Y of control point %1").arg(i + 1));
    }
    // A missing degree becomes -1, which is refused just below when there are no knots and in
    // checkKnots when there are.
    m_degree = groups.contains(71) ? intValue(71, groups) : -1;
    m_knots = input.knots;
    m_weights = input.weights;
    if (m_knots.isEmpty() && m_degree != 2 && m_degree != 3)
        refuse(tr("a spline of degree %1 without knots cannot be cut").arg(m_degree));
    if (!m_knots.isEmpty())
        checkKnots();
    if (!m_weights.isEmpty() && m_weights.size() != count)
        refuse(tr("it has %1 weights for %2 control points").arg(m_weights.size()).arg(count));
    for (int i = 0; i < m_weights.size(); ++i) {
        // Negated so that NaN, which is not above 0, is refused too.
        if (!(m_weights[i] > 0) || !qIsFinite(m_weights[i]))
            refuse(tr("weight %1 is %2; it must be above 0").arg(i + 1).arg(m_weights[i]));
    }
    setSegments(buildSegments(m_arcTolerance));
}

void DxfSpline::checkKnots() const
{
    const int count = m_controlPoints.size();
    if (m_degree < 1 || m_degree > 3)
        refuse(tr("a spline of degree %1 cannot be cut").arg(m_degree));
    if (count <= m_degree)
        refuse(tr("%1 control points are too few for degree %2").arg(count).arg(m_degree));
    // Four control points of degree 3 need 4 + 3 + 1 = 8 knots. This keeps the knot indices in
    // knotPieces and blossom in range.
    if (m_knots.size() != count + m_degree + 1)
        refuse(tr("it has %1 knots; %2 control points of degree %3 need %4")
                   .arg(m_knots.size())
                   .arg(count)
                   .arg(m_degree)
                   .arg(count + m_degree + 1));
    for (int i = 0; i < m_knots.size(); ++i) {
        requireFinite(m_knots[i], tr("knot %1").arg(i + 1));
        if (i > 0 && m_knots[i] < m_knots[i - 1])
            refuse(tr("knot %1 is smaller than the knot before it").arg(i + 1));
    }
    // The curve runs from knot m_degree to knot count. As the knots never fall, a rise between
    // these two means at least one span has a length, so knotPieces returns a piece.
    if (!(m_knots[m_degree] < m_knots[count]))
        refuse(tr("its knots leave no stretch of the curve"));
}

ElementList DxfSpline::elements() { return { this }; }

QVector<DxfSpline::Piece> DxfSpline::polygonPieces() const
{
    const QVector<QPointF> &p = m_controlPoints;
    const int n = p.size();
    auto piece = [](std::initializer_list<QPointF> points) {
        Piece weighted;
        for (const QPointF &point : points)
            weighted.append(WeightedPoint::weighted(point, 1));
        return weighted;
    };
    QVector<Piece> pieces;
    // Four points P0 to P3 give the pieces P0, P1, M and M, P2, P3, with M midway between P1 and
    // P2. Fewer than three points give no piece, which buildSegments refuses.
    if (m_degree == 2) {
        // Each piece ends halfway along the next leg, the last one on the
        // last control point so that the curve reaches it.
        QPointF start = p[0];
        for (int i = 0; i + 2 < n; ++i) {
            const QPointF end = i + 3 == n ? p[i + 2] : (p[i + 1] + p[i + 2]) * 0.5;
            pieces.append(piece({ start, p[i + 1], end }));
            start = end;
        }
        return pieces;
    }
    int group = 0;
    // Neighbouring groups share a point: seven points give 0 to 3 and 3 to 6. Of six points, 3 to
    // 5 are left over as a quadratic piece; of five, 3 and 4 as a straight one.
    for (; group + 3 < n; group += 3)
        pieces.append(piece({ p[group], p[group + 1], p[group + 2], p[group + 3] }));
    // Points after the last whole group: a straight or a quadratic piece.
    if (group + 1 < n) {
        Piece rest;
        for (int i = group; i < n; ++i)
            rest.append(WeightedPoint::weighted(p[i], 1));
        pieces.append(rest);
    }
    return pieces;
}

WeightedPoint DxfSpline::blossom(int span, const QVector<double> &arguments) const
{
    // de Boor's rows, each with its own argument: with a arguments at the
    // span's start and p - a at its end this gives the span's Bezier points.
    QVector<WeightedPoint> row;
    for (int j = 0; j <= m_degree; ++j) {
        const int index = span - m_degree + j;
        row.append(WeightedPoint::weighted(
            m_controlPoints[index], m_weights.isEmpty() ? 1 : m_weights[index]));
    }
    for (int r = 1; r <= m_degree; ++r) {
        // Runs downwards so that row[j - 1] still holds the previous row's value when row[j] is
        // made from it.
        for (int j = m_degree; j >= r; --j) {
            const int index = span - m_degree + j;
            // These two knots enclose the span, so the width is above 0 for the spans that
            // knotPieces passes.
            const double width = m_knots[index + m_degree + 1 - r] - m_knots[index];
            const double alpha = width > 0 ? (arguments[r - 1] - m_knots[index]) / width : 0;
            const WeightedPoint &before = row[j - 1];
            const WeightedPoint &here = row[j];
            row[j] = { (1 - alpha) * before.x + alpha * here.x,
                (1 - alpha) * before.y + alpha * here.y, (1 - alpha) * before.w + alpha * here.w };
        }
    }
    return row[m_degree];
}

QVector<DxfSpline::Piece> DxfSpline::knotPieces() const
{
    QVector<Piece> pieces;
    for (int span = m_degree; span < m_controlPoints.size(); ++span) {
        const double from = m_knots[span];
        const double to = m_knots[span + 1];
        // A repeated knot makes a span of no length, which holds no part of the curve.
        if (!(from < to))
            continue;
        Piece piece;
        for (int k = 0; k <= m_degree; ++k) {
            QVector<double> arguments(m_degree, from);
            // The last k arguments move to the span's end. For degree 3 and knots 0 0 0 0 1 1 1 1,
            // k = 1 gives 0, 0, 1, for which blossom returns the control point at index 1
            // unchanged.
            std::fill(arguments.end() - k, arguments.end(), to);
            piece.append(blossom(span, arguments));
        }
        pieces.append(piece);
    }
    return pieces;
}

SegmentChain DxfSpline::buildSegments(double arcTolerance)
{
    requireTolerance(arcTolerance);
    const QVector<Piece> pieces = m_knots.isEmpty() ? polygonPieces() : knotPieces();
    if (pieces.isEmpty())
        refuse(tr("%1 control points are too few for degree %2")
                   .arg(m_controlPoints.size())
                   .arg(m_degree));
    ChordPoints points { pieces.first().first().point() };
    for (const Piece &piece : pieces) {
        std::unique_ptr<SimpleSpline> curve;
        if (piece.size() == 3)
            curve = std::make_unique<SquareSimpleSpline>(piece);
        else if (piece.size() == 4)
            curve = std::make_unique<CubicSimpleSpline>(piece);
        // A two-point piece has no curve to cut, so its end is enough.
        if (!curve)
            points.append(piece.last().point());
        else if (!curve->appendChordPoints(points, arcTolerance))
            refuse(tr("it cannot be cut within the arc tolerance"));
        // Checked after each piece, so that a curve with too many chords is refused before its
        // remaining pieces are cut.
        requireChordCount(points.size() - 1);
    }
    return segmentsThrough(points);
}

} // namespace dxf
