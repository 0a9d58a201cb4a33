#pragma once

#include <QHash>
#include <QPointF>
#include <QString>
#include <QVector>

#include <utility>

namespace dxf {

// The pairs collected for one entity: group code to value text.
using GroupMap = QHash<int, QString>;

// An LWPOLYLINE vertex: its codes 10 and 20, and the bulge (42) of the
// stretch that leaves it, 0 when the vertex has none.
struct PolylineVertex
{
    QPointF point;
    double bulge = 0;
};

// Everything the reader collected for one entity. Repeated codes keep their
// own lists, so no later code can overwrite a vertex; a number that was
// missing or no number is NaN there.
struct EntityInput
{
    EntityInput(GroupMap groupMap = {}, int fileLine = 0)
        : groups(std::move(groupMap))
        , line(fileLine)
    { }

    GroupMap groups;
    // The 1-based file line of the entity's "0" pair, named by refusals.
    int line;
    QVector<PolylineVertex> vertices;
    // SPLINE: control points (10, 20), knots (40) and weights (41).
    QVector<QPointF> controlPoints;
    QVector<double> knots;
    QVector<double> weights;
};

} // namespace dxf
