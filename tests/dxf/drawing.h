#pragma once

#include "dxf/dxfelement.h"
#include "dxf/generationsettings.h"

#include <QStringList>
#include <QVector>

#include <functional>
#include <initializer_list>
#include <utility>

// Drawings built in code for the generator and the blade tool.
namespace drawing {

// Axis-driven blade on A and Z: feed 1000, turn 3600, activation 15,
// surface 0, depth 1, diving 100, safe Z 20.
dxf::GenerationSettings axisBlade();
// Command-driven blade lifted by "M63" and lowered by "M62", same rates.
dxf::GenerationSettings commandBlade();

// Group codes with numbers, written with all their digits.
dxf::GroupMap numbers(std::initializer_list<std::pair<int, double>> codes);
// The text that the action threw as its refusal; empty when it threw none.
QString refusal(const std::function<void()> &action);

// Fails the running test unless every segment starts where the one before
// ended and every segment's ends and midpoint lie within the tolerance of
// the true curve, whose distance from a point the function gives.
void verifyNear(const dxf::SegmentList &segments,
    const std::function<double(const QPointF &)> &distanceToCurve, double tolerance);

// The distance of a point from the circle.
std::function<double(const QPointF &)> circleAbout(QPointF centre, double radius);

// The distance of a point from the curve traced by the function for
// parameters from first to last, found to a small fraction of a micrometre.
std::function<double(const QPointF &)> curveNear(
    const std::function<QPointF(double)> &curve, double first, double last);

// A LINE entity read from its group codes.
dxf::DxfLine *line(double x1, double y1, double x2, double y2);

// A polyline-like element cut as one chain through the points; its lower
// corner is the minimum of its points.
class Chain : public dxf::DxfElement
{
public:
    explicit Chain(const QVector<QPointF> &points);

    void read(const dxf::EntityInput &input) override;
    dxf::ElementList elements() override;
    dxf::SegmentChain buildSegments(double arcTolerance) override;

private:
    QVector<QPointF> m_points;
};

// The lines joined with "\n", no line end after the last.
QString program(const QStringList &lines);

// Fails the running test unless every line is "%", a comment closed on its
// own line, one of the commands, or words of a letter and a plain decimal
// number (no exponent, "nan" or "inf"), with blanks between and after.
void verifyLines(const QString &text, const QStringList &commands = {});

} // namespace drawing
