/*
 * Collects entities and writes them as a DXF file, a sequence of group codes and values on
 * alternating lines. The shape methods turn geometry into such pairs and store them through add(),
 * which returns the writer so that calls can be chained. xdata() and pair() extend the entity
 * added last, so one must exist before they are called. bytes() leaves the entities unchanged, so
 * one drawing can be written with different options.
 */
#include "dxfwriter.h"

namespace {

using Pairs = QVector<std::pair<int, QString>>;

// Builds the output text and counts its lines on the way, which lets bytes() report where each
// entity starts. It keeps a reference to the options, so they must outlive it.
class PairText
{
public:
    PairText(const DxfWriter::Options &options)
        : m_options(options)
    {
        if (options.utf8Bom)
            m_text += "\xef\xbb\xbf";
    }

    void add(int code, const QString &value)
    {
        const QByteArray codeText = QByteArray::number(code);
        // Padding to three places gives "  0" for code 0 and leaves 1001 as it is.
        m_text += m_options.everySection ? codeText.rightJustified(3, ' ') : codeText;
        m_text += end();
        m_text += value.toUtf8();
        m_text += end();
        // One line for the code and one for the value; a value containing a line break would put
        // the count off.
        m_lines += 2;
    }
    void add(const Pairs &pairs)
    {
        for (const auto &[code, value] : pairs)
            add(code, value);
    }
    void section(const char *name)
    {
        add(0, "SECTION");
        add(2, name);
    }
    // The line the next pair starts on.
    int nextLine() const { return m_lines + 1; }
    QByteArray text() const { return m_text; }

private:
    const char *end() const { return m_options.crlf ? "\r\n" : "\n"; }

    const DxfWriter::Options &m_options;
    QByteArray m_text;
    int m_lines = 0;
};

} // namespace

QString DxfWriter::number(double value)
{
    // Fixed notation avoids exponents: 250.5 becomes "250.500000000000" and is trimmed to "250.5".
    // For 100 the trimming stops at the decimal point, which keeps the zeros of the whole number,
    // and the point is removed afterwards.
    QString text = QString::number(value, 'f', 12);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    // Negative zero and tiny negative values, such as -1e-13, end up as "-0" after trimming.
    return text == "-0" ? QStringLiteral("0") : text;
}

DxfWriter &DxfWriter::add(const QString &name, const QString &subclass, Pairs pairs)
{
    // The subclass is kept apart from the pairs because bytes() writes it only when everySection
    // is set.
    m_entities.append({ name, subclass, std::move(pairs) });
    return *this;
}

DxfWriter &DxfWriter::line(QPointF from, QPointF to)
{
    return add("LINE", "AcDbLine",
        { { 10, number(from.x()) }, { 20, number(from.y()) }, { 30, "0" }, { 11, number(to.x()) },
            { 21, number(to.y()) }, { 31, "0" } });
}

DxfWriter &DxfWriter::circle(QPointF centre, double radius)
{
    return add("CIRCLE", "AcDbCircle",
        { { 10, number(centre.x()) }, { 20, number(centre.y()) }, { 30, "0" },
            { 40, number(radius) } });
}

DxfWriter &DxfWriter::arc(QPointF centre, double radius, double startAngle, double endAngle)
{
    // An ARC carries two subclass markers. The circle's goes through add(), while AcDbArc sits
    // among the pairs, between radius and angles, and is therefore written with every set of
    // options.
    return add("ARC", "AcDbCircle",
        { { 10, number(centre.x()) }, { 20, number(centre.y()) }, { 30, "0" },
            { 40, number(radius) }, { 100, "AcDbArc" }, { 50, number(startAngle) },
            { 51, number(endAngle) } });
}

DxfWriter &DxfWriter::ellipse(
    QPointF centre, QPointF majorEnd, double ratio, double startParameter, double endParameter)
{
    // The values pass through as given. In DXF the major axis end is relative to the centre, and
    // the parameters are in radians, whereas an ARC's angles are in degrees.
    return add("ELLIPSE", "AcDbEllipse",
        { { 10, number(centre.x()) }, { 20, number(centre.y()) }, { 30, "0" },
            { 11, number(majorEnd.x()) }, { 21, number(majorEnd.y()) }, { 31, "0" },
            { 40, number(ratio) }, { 41, number(startParameter) }, { 42, number(endParameter) } });
}

DxfWriter &DxfWriter::lwpolyline(const QVector<Vertex> &vertices, bool closed)
{
    Pairs pairs { { 90, QString::number(vertices.size()) }, { 70, closed ? "1" : "0" },
        { 43, "0" } };
    for (const Vertex &vertex : vertices) {
        pairs.append({ 10, number(vertex.point.x()) });
        pairs.append({ 20, number(vertex.point.y()) });
        // A bulge belongs to the vertex written just before it, so it has to follow that vertex's
        // 10 and 20. A straight segment, bulge 0, gets no pair.
        if (vertex.bulge != 0)
            pairs.append({ 42, number(vertex.bulge) });
    }
    return add("LWPOLYLINE", "AcDbPolyline", pairs);
}

DxfWriter &DxfWriter::spline(int degree, const QVector<QPointF> &controlPoints,
    const QVector<double> &knots, const QVector<double> &weights)
{
    // Flag 8 marks a planar spline; 12 adds 4 for a rational one, which needs one weight for each
    // control point. The counts are written as passed and not checked: a degree of 3 with 4
    // control points calls for 4 + 3 + 1 = 8 knots.
    Pairs pairs { { 210, "0" }, { 220, "0" }, { 230, "1" }, { 70, weights.isEmpty() ? "8" : "12" },
        { 71, QString::number(degree) }, { 72, QString::number(knots.size()) },
        { 73, QString::number(controlPoints.size()) }, { 74, "0" }, { 42, "0.0000001" },
        { 43, "0.0000001" } };
    for (const double knot : knots)
        pairs.append({ 40, number(knot) });
    for (const double weight : weights)
        pairs.append({ 41, number(weight) });
    for (const QPointF &controlPoint : controlPoints) {
        pairs.append({ 10, number(controlPoint.x()) });
        pairs.append({ 20, number(controlPoint.y()) });
        pairs.append({ 30, "0" });
    }
    return add("SPLINE", "AcDbSpline", pairs);
}

DxfWriter &DxfWriter::entity(const QString &name, const Pairs &pairs)
{
    // With no subclass, even the full form leaves out the second marker.
    return add(name, {}, pairs);
}

DxfWriter &DxfWriter::xdata()
{
    // last() requires an entity to have been added.
    Pairs &pairs = m_entities.last().pairs;
    // Codes from 1000 up are extended data, so the numbers at 1010 and 1040 are not part of the
    // entity's geometry.
    pairs += { { 1001, "CUTTER_APP" }, { 1000, "note" }, { 1010, "-7.5" }, { 1020, "99" },
        { 1030, "0" }, { 1040, "123.25" }, { 1070, "42" } };
    return *this;
}

DxfWriter &DxfWriter::pair(int code, const QString &value)
{
    // Appends without looking for the code, so an existing pair with the same code stays in front
    // of the new one.
    m_entities.last().pairs.append({ code, value });
    return *this;
}

QByteArray DxfWriter::bytes(const Options &options, QVector<int> *entityLines) const
{
    PairText text(options);
    const bool dressed = options.everySection;
    // A negative units value means no $INSUNITS. Without everySection as well, the header is
    // dropped and the text starts at ENTITIES.
    if (dressed || options.units >= 0) {
        text.section("HEADER");
        if (dressed)
            text.add({ { 9, "$ACADVER" }, { 1, "AC1021" }, { 9, "$EXTMIN" }, { 10, "0" },
                { 20, "0" }, { 30, "0" } });
        if (options.units >= 0)
            text.add({ { 9, "$INSUNITS" }, { 70, QString::number(options.units) } });
        if (dressed)
            text.add({ { 9, "$LUNITS" }, { 70, "2" } });
        text.add(0, "ENDSEC");
    }
    if (dressed) {
        text.section("CLASSES");
        text.add({ { 0, "CLASS" }, { 1, "ACDBDICTIONARYWDFLT" }, { 90, "0" }, { 0, "ENDSEC" } });
        text.section("TABLES");
        text.add({ { 0, "TABLE" }, { 2, "LAYER" }, { 5, "2" }, { 70, "1" }, { 0, "LAYER" },
            { 5, "10" }, { 2, "0" }, { 70, "0" }, { 62, "7" }, { 6, "CONTINUOUS" }, { 0, "ENDTAB" },
            { 0, "ENDSEC" } });
        // A block that nothing inserts; cutting its LINE would be a cut that
        // is not in the drawing.
        text.section("BLOCKS");
        text.add({ { 0, "BLOCK" }, { 5, "20" }, { 8, "0" }, { 2, "UNUSED" }, { 70, "0" },
            { 10, "0" }, { 20, "0" }, { 30, "0" }, { 3, "UNUSED" }, { 0, "LINE" }, { 5, "21" },
            { 8, "0" }, { 10, "500" }, { 20, "500" }, { 11, "600" }, { 21, "650" }, { 0, "ENDBLK" },
            { 5, "22" }, { 8, "0" }, { 0, "ENDSEC" } });
    }
    text.section("ENTITIES");
    // Handles count up in hexadecimal from 100, clear of the lower ones used in the tables and
    // blocks; the eleventh entity gets 10A.
    int handle = 0x100;
    for (const Entity &entity : m_entities) {
        if (entityLines)
            entityLines->append(text.nextLine());
        text.add(0, entity.name);
        if (dressed) {
            text.add({ { 5, QString::number(handle++, 16).toUpper() }, { 330, "1F" },
                { 100, "AcDbEntity" }, { 8, "CUT" }, { 62, "1" } });
            if (!entity.subclass.isEmpty())
                text.add(100, entity.subclass);
        }
        text.add(entity.pairs);
        // Extended data closes the entity, after its own pairs.
        if (dressed)
            text.add({ { 420, "16711680" }, { 1001, "CUTTER_APP" }, { 1002, "{" }, { 1070, "7" },
                { 1002, "}" } });
    }
    text.add(0, "ENDSEC");
    if (dressed) {
        text.section("OBJECTS");
        text.add({ { 0, "DICTIONARY" }, { 5, "C" }, { 330, "0" }, { 100, "AcDbDictionary" },
            { 3, "ACAD_GROUP" }, { 350, "D" }, { 0, "ENDSEC" } });
    }
    text.add(0, "EOF");
    return text.text();
}
