#pragma once

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QVector>

#include <utility>

// How DxfWriter dresses a drawing.
struct DxfFileOptions
{
    // HEADER, CLASSES, TABLES, BLOCKS (whose block holds a LINE of its
    // own) and OBJECTS around the entities, codes right-aligned in three
    // columns, and every entity with handle, layer and colour before its
    // numbers and a true colour and XDATA after them. Otherwise only the
    // ENTITIES section.
    bool everySection = false;
    bool crlf = false;
    bool utf8Bom = false;
    // "$INSUNITS" in the header (which is then written even for a bare
    // drawing); -1 writes none.
    int units = -1;
};

// Writes text DXF drawings for the tests: the six entities the converter
// cuts, plain or dressed as CAD writes them.
class DxfWriter
{
public:
    struct Vertex
    {
        QPointF point;
        double bulge = 0;
    };

    using Options = DxfFileOptions;

    DxfWriter &line(QPointF from, QPointF to);
    DxfWriter &circle(QPointF centre, double radius);
    // Angles in degrees, counter-clockwise.
    DxfWriter &arc(QPointF centre, double radius, double startAngle, double endAngle);
    // majorEnd is relative to the centre; parameters in radians.
    DxfWriter &ellipse(
        QPointF centre, QPointF majorEnd, double ratio, double startParameter, double endParameter);
    DxfWriter &lwpolyline(const QVector<Vertex> &vertices, bool closed);
    // Knots and weights may be empty.
    DxfWriter &spline(int degree, const QVector<QPointF> &controlPoints,
        const QVector<double> &knots, const QVector<double> &weights = {});
    // An entity given as its pairs after its "0" pair, written as they are.
    DxfWriter &entity(const QString &name, const QVector<std::pair<int, QString>> &pairs);
    // XDATA after the last entity's pairs: 1001, 1010/1020/1030, 1040, 1070.
    DxfWriter &xdata();
    // Any pair after the last entity's pairs.
    DxfWriter &pair(int code, const QString &value);

    // The file; entityLines, when given, receives the 1-based file line of
    // each entity's "0" pair.
    QByteArray bytes(const Options &options = {}, QVector<int> *entityLines = nullptr) const;

    // Numbers as a DXF file writes them: plain decimals, all digits needed.
    static QString number(double value);

private:
    struct Entity
    {
        QString name;
        QString subclass;
        QVector<std::pair<int, QString>> pairs;
    };
    DxfWriter &add(
        const QString &name, const QString &subclass, QVector<std::pair<int, QString>> pairs);

    QVector<Entity> m_entities;
};
