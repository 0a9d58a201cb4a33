/*
 * Shared helpers for the drawing tests: they supply generation settings, build elements from plain
 * numbers and verify the resulting segments and program text. A curve is represented by a function
 * that returns a point's distance from it; circleAbout and curveNear make such functions and
 * verifyNear applies them to a segment list. The verify helpers report through Qt Test macros,
 * which return only from the helper, so the calling test keeps running after a failure unless it
 * checks for one.
 */
#include "drawing.h"

#include "dxf/dxfline.h"
#include "support/bladesettings.h"
#include "support/programlines.h"

#include <QtTest>

#include <cmath>

namespace drawing {

dxf::GenerationSettings axisBlade() { return bladesettings::axisBlade(); }

dxf::GenerationSettings commandBlade()
{
    dxf::GenerationSettings settings = bladesettings::withRates(dxf::GenerationSettings(0, 0));
    settings.setLiftCommand("M63");
    settings.setDiveCommand("M62");
    return settings;
}

// Seventeen significant digits let each double survive the trip through text unchanged.
dxf::GroupMap numbers(std::initializer_list<std::pair<int, double>> codes)
{
    dxf::GroupMap groups;
    for (const auto &code : codes)
        groups.insert(code.first, QString::number(code.second, 'g', 17));
    return groups;
}

// Returns the thrown text, or a null string if the action completes. Only a QString is caught; any
// other exception passes on to the caller.
QString refusal(const std::function<void()> &action)
{
    try {
        action();
    } catch (const QString &reason) {
        return reason;
    }
    return {};
}

void verifyNear(const dxf::SegmentList &segments,
    const std::function<double(const QPointF &)> &distanceToCurve, double tolerance)
{
    // Room for the rounding of the points and of the distance itself.
    const double allowed = tolerance * (1 + 1e-9) + 1e-9;
    for (int i = 0; i < segments.size(); ++i) {
        const QPointF start = segments[i].start();
        const QPointF end = segments[i].end();
        // Segments have to join end to end; a gap fails even when both pieces lie on the curve.
        if (i > 0)
            QCOMPARE(start, segments[i - 1].end());
        // The midpoint matters because a chord can have both ends exactly on an arc and still cut
        // well inside it.
        for (const QPointF &point : { start, (start + end) / 2, end }) {
            const double distance = distanceToCurve(point);
            // Written as a negated comparison so that a NaN distance fails too; distance > allowed
            // would let it through.
            if (!(distance <= allowed))
                QFAIL(qPrintable(QStringLiteral("segment %1: (%2, %3) lies %4 from the curve")
                                     .arg(i)
                                     .arg(point.x())
                                     .arg(point.y())
                                     .arg(distance)));
        }
    }
}

std::function<double(const QPointF &)> circleAbout(QPointF centre, double radius)
{
    return [=](const QPointF &point) {
        return std::abs(std::hypot(point.x() - centre.x(), point.y() - centre.y()) - radius);
    };
}

// Measures the distance to a parametric curve numerically, for curves without a simple formula.
// The returned function holds its own copies of the curve and the range, so it may outlive the
// arguments. The range must run upwards, as the clamping below relies on first being less than
// last.
std::function<double(const QPointF &)> curveNear(
    const std::function<QPointF(double)> &curve, double first, double last)
{
    return [=](const QPointF &point) {
        auto distance = [&](double t) {
            const QPointF onCurve = curve(t);
            return std::hypot(onCurve.x() - point.x(), onCurve.y() - point.y());
        };
        // The nearest of many samples, then a golden-section search between
        // its neighbours.
        constexpr int samples = 4000;
        const double spacing = (last - first) / samples;
        int nearest = 0;
        for (int i = 1; i <= samples; ++i) {
            if (distance(first + i * spacing) < distance(first + nearest * spacing))
                nearest = i;
        }
        // Clamping keeps the search on the curve when an end sample is nearest: with nearest at 0
        // the bracket runs from first to one spacing beyond it.
        double low = std::max(first, first + (nearest - 1) * spacing);
        double high = std::min(last, first + (nearest + 1) * spacing);
        const double golden = (std::sqrt(5.0) - 1) / 2;
        // Each pass keeps about 0.618 of the bracket. The pass limit ends the loop where rounding
        // at large parameters keeps the width from falling below 1e-15.
        for (int i = 0; i < 100 && high - low > 1e-15; ++i) {
            const double left = high - golden * (high - low);
            const double right = low + golden * (high - low);
            if (distance(left) < distance(right))
                high = right;
            else
                low = left;
        }
        return distance((low + high) / 2);
    };
}

dxf::DxfLine *line(double x1, double y1, double x2, double y2)
{
    auto *line = new dxf::DxfLine;
    // Goes through read with DXF group codes, 10 and 20 for the start and 11 and 21 for the end,
    // so the element is filled as from a file.
    line->read({ dxf::GroupMap { { 10, QString::number(x1, 'g', 17) },
        { 20, QString::number(y1, 'g', 17) }, { 11, QString::number(x2, 'g', 17) },
        { 21, QString::number(y2, 'g', 17) } } });
    return line;
}

Chain::Chain(const QVector<QPointF> &points)
    : DxfElement(Polyline, nullptr)
    , m_points(points)
{
    // Segments are ready straight after construction; read merely rebuilds them from the same
    // points and ignores its input.
    setSegments(buildSegments(0));
}

void Chain::read(const dxf::EntityInput &input)
{
    Q_UNUSED(input)
    setSegments(buildSegments(0));
}

dxf::ElementList Chain::elements() { return { this }; }

// The tolerance has no effect because the points are joined by straight lines. No points give a
// default chain, and a single point sets the corner but yields no segments.
dxf::SegmentChain Chain::buildSegments(double arcTolerance)
{
    Q_UNUSED(arcTolerance)
    dxf::SegmentChain chain;
    if (m_points.isEmpty())
        return chain;
    // Starts from a real point, since a start at (0, 0) could be kept as the corner of a drawing
    // that lies wholly at positive coordinates.
    chain.lowerCorner = m_points.first();
    for (const QPointF &point : m_points)
        chain.lowerCorner = minPoint(chain.lowerCorner, point);
    if (m_points.size() > 1)
        chain.segments = dxf::SegmentList(m_points);
    return chain;
}

QString program(const QStringList &lines) { return lines.join('\n'); }

void verifyLines(const QString &text, const QStringList &commands)
{
    const QString strange = programlines::firstStrangeLine(text, commands);
    // Tests for null rather than empty, so an unexpected blank line can still be reported.
    if (!strange.isNull())
        QFAIL(qPrintable(QStringLiteral("not a program line: \"%1\"").arg(strange)));
}

} // namespace drawing
