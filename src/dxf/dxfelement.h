#pragma once

#include "entityinput.h"
#include "segmentlist.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

namespace dxf {

class DxfElement;
class DxfLine;

using ElementList = QList<DxfElement *>;

// The straight segments that replace an entity's geometry, with the
// component-wise minimum of their points.
struct SegmentChain
{
    SegmentList segments;
    QPointF lowerCorner;
};

// An entity of a drawing, read from its input and cut as a chain of
// straight segments, held as plain values; a LINE's list holds its own one
// chord. A curve that cannot be cut soundly is refused: read and
// buildSegments throw the reason, naming the entity's line, as a QString.
class DxfElement : public QObject
{
    Q_OBJECT

public:
    enum Type { Line = 0, Circle = 1, Arc = 2, Polyline = 3, Ellipse = 4, Spline = 5 };

    // The chords of one element, and of a whole drawing: beyond these the
    // program would be far too big for any controller, and the chords alone
    // would take gigabytes.
    static constexpr int maxChords = 1000000;
    static constexpr int maxDrawingChords = 5000000;

    ~DxfElement() override;

    // Reads the entity's numbers, then replaces the segments and the lower
    // corner by what buildSegments gives for them.
    virtual void read(const EntityInput &input) = 0;
    // A list that holds only this element.
    virtual ElementList elements() = 0;
    // Curves choose their chords by the tolerance.
    virtual SegmentChain buildSegments(double arcTolerance) = 0;

    int type() const { return m_type; }
    // The file line of the entity's "0" pair; 0 until read.
    int lineNumber() const { return m_lineNumber; }
    // (0, 0) until the element has been read.
    QPointF lowerCorner() const { return m_lowerCorner; }
    const SegmentList &segments() const { return m_segments; }

    // The text under the code read as a number in the C locale, "-1" where
    // the code is missing; a text that is no number reads as 0.
    static double doubleValue(int code, const GroupMap &groups);
    // As doubleValue, but a text with a fraction is no integer and reads 0.
    static int intValue(int code, const GroupMap &groups);
    // A missing code reads "0", so false.
    static bool boolValue(int code, const GroupMap &groups);
    static QPointF minPoint(const QPointF &a, const QPointF &b);

    // Moves every segment by (-dx, -dy) in place.
    const SegmentList &shiftedSegments(double dx, double dy);
    // The chords the drawing has left for this element; an element that
    // needs more is refused before it makes any.
    void setChordBudget(double chords) { m_chordBudget = chords; }

    // Multiplies every segment's points and the lower corner by the factor,
    // which turns a drawing's own unit into millimetres.
    void scaleBy(double factor);

protected:
    DxfElement(Type type, QObject *parent);

    // Takes the chain over in place of the segments held before.
    void setSegments(SegmentChain chain);
    ChordPoints &segmentPoints() { return m_segments.points(); }
    void setLineNumber(int line) { m_lineNumber = line; }

    // Throws "<ENTITY> at line <n>: <reason>".
    [[noreturn]] void refuse(const QString &reason) const;
    // The code's finite number; a missing code, a text that is no number or
    // one out of range is refused.
    double requiredNumber(int code, const GroupMap &groups) const;
    // As requiredNumber, but a missing code gives the default.
    double optionalNumber(int code, const GroupMap &groups, double missing) const;
    // Refuses a value that is no finite number; what names it in the reason.
    void requireFinite(double value, const QString &what) const;
    // A tolerance of 0 or less would never end the stepping.
    void requireTolerance(double tolerance) const;
    // Counted before any chord is made, so that memory stays bounded.
    void requireChordCount(double count) const;
    // The extrusion direction (210, 220, 230; +Z when missing): true for -Z,
    // the side from which CAD writes mirrored curves; any other direction is
    // refused, a drawing being flat.
    bool isMirrored(const GroupMap &groups) const;

private:
    const Type m_type;
    int m_lineNumber = 0;
    double m_chordBudget;
    QPointF m_lowerCorner;
    SegmentList m_segments;
};

} // namespace dxf
