/*
 * Builds the line vertices of linear and rotary axes and paints each axis's name at the end of its
 * line. The updateData() overrides rebuild the vertices from the axis and the stored settings;
 * paintOverlay() later projects the last vertex to place the label. The order of the vertices
 * therefore matters: whatever is appended last decides where the name appears.
 */
#include "axisdrawer.h"

#include "controller/axes.h"
#include "gui/guihelpers.h"

#include <QFontMetrics>
#include <QMatrix3x3>
#include <QPainter>

#include <algorithm>
#include <limits>

namespace {

const QVector3D xAxis(1, 0, 0);
const QVector3D yAxis(0, 1, 0);
const QVector3D zAxis(0, 0, 1);

QVector3D turned(const QMatrix3x3 &m, const QVector3D &p)
{
    return QVector3D(m(0, 0) * p.x() + m(0, 1) * p.y() + m(0, 2) * p.z(),
        m(1, 0) * p.x() + m(1, 1) * p.y() + m(1, 2) * p.z(),
        m(2, 0) * p.x() + m(2, 1) * p.y() + m(2, 2) * p.z());
}

// Turns an arrow along +X with its head in XY onto its axis: Y a quarter
// turn about Z; Z onto +Z with the head in XZ, (x, y, z) -> (y, z, x).
QMatrix3x3 arrowTurn(int axisId)
{
    switch (axisId) {
    case 1:
        return axisAngleRotation(zAxis, 90);
    case 2:
        // The right factor acts first. For an arrow of length 1, the head point (0.8, 0.05, 0)
        // lands on (0.05, 0, 0.8).
        return axisAngleRotation(yAxis, -90) * axisAngleRotation(xAxis, -90);
    default:
        return QMatrix3x3();
    }
}

VertexData vertex(
    const QVector3D &position, const QVector3D &color, const QVector3D &data, VertexData::Type type)
{
    return VertexData { position, color, data, float(type) };
}

} // namespace

QColor axisColor(int axisId)
{
    switch (axisId) {
    case 0:
        return QColor(Qt::red);
    case 1:
        return QColor(Qt::green);
    case 2:
        return QColor(Qt::blue);
    case 3:
        return QColor(Qt::magenta);
    case 4:
        return QColor(Qt::yellow);
    case 5:
        return QColor(Qt::cyan);
    default:
        return QColor(Qt::white);
    }
}

// Without an axis the id -1 falls through to white. Colour and name are read once here, so later
// changes of the axis do not reach the drawer.
AxisDrawer::AxisDrawer(controller::Axis *axis, QObject *parent)
    : ShaderDrawable(parent)
    , m_axis(axis)
    , m_color(axisColor(axis ? int(axis->id()) : -1))
    , m_label(axis ? axis->name() : QString())
{ }

QFont AxisDrawer::labelFont(double pixelScale) const
{
    QFont font(m_fontFamily, -1, -1, false);
    if (m_fontSizeRelative) {
        // The reference is a QPointer, so once that drawer is destroyed the font falls back to
        // this drawer's own scale. With 10 percent, a scale of 5 and a pixelScale of 40, the size
        // is 10 * 200 / 100 = 20 pixels.
        const AxisDrawer *reference = m_scaleReference ? m_scaleReference.data() : this;
        const int pixels = int(m_fontHeightRelative * (reference->scale() * pixelScale) / 100.0);
        // Qt refuses sizes below 1 with a warning at every frame.
        font.setPixelSize(std::max(pixels, 1));
    } else if (m_fontHeightAbsolute > 0) {
        font.setPointSize(m_fontHeightAbsolute);
    }
    return font;
}

QVector<VertexData> AxisDrawer::arrowVertices() const
{
    const QVector3D color = colorToVector3D(m_color);
    const QVector3D none;
    const double length = m_length;
    const float l = float(length);
    // The head is 0.2 long whatever the length of the arrow: length 1 puts its base at 0.8.
    const float b = float(length - 0.2);
    const QVector3D tip(l, 0, 0);
    const QVector3D left(b, 0.05f, 0);
    const QVector3D right(b, -0.05f, 0);
    const VertexData::Type line = VertexData::Line;
    // Taken in pairs, the vertices are the shaft, the base of the head and its two sides. The tip
    // must stay last, since the label is anchored there.
    return { vertex(QVector3D(0, 0, 0), color, none, line), vertex(tip, color, none, line),
        vertex(left, color, none, line), vertex(right, color, none, line),
        vertex(tip, color, none, line), vertex(left, color, none, line),
        vertex(right, color, none, line), vertex(tip, color, none, line) };
}

void AxisDrawer::paintOverlay(QPainter *painter, const Matrix4x4 &matrix, double pixelScale)
{
    if (lines.isEmpty())
        return;
    painter->setFont(labelFont(pixelScale));
    painter->setPen(QPen(m_color));
    const QVector3D &p = lines.constLast().position;
    float mapped[4];
    // Multiplies the matrix by (x, y, z, 1). The result is used as painter coordinates after the
    // division below, so the matrix must already include the step to the painter's coordinates.
    for (int row = 0; row < 4; ++row)
        mapped[row] = matrix(row, 0) * p.x() + matrix(row, 1) * p.y() + matrix(row, 2) * p.z()
            + matrix(row, 3);
    // With a fourth component of 0 the point has no finite projection, and the division below
    // would fail.
    if (mapped[3] == 0)
        return;
    const QPointF end(mapped[0] / mapped[3], mapped[1] / mapped[3]);
    painter->drawText(end + QPointF(m_labelOffset), m_label);
}

LinearAxisDrawer::LinearAxisDrawer(controller::Axis *axis, QObject *parent)
    : AxisDrawer(axis, parent)
{
    setLength(1.0f);
}

bool LinearAxisDrawer::updateData()
{
    lines.clear();
    m_arrow = arrowVertices();
    const int id = axis() ? int(axis()->id()) : -1;
    // Other ids, and a missing axis, keep the arrow along +X as arrowVertices() made it.
    if (id == 1 || id == 2) {
        const QMatrix3x3 turn = arrowTurn(id);
        for (VertexData &vertex : m_arrow)
            vertex.position = turned(turn, vertex.position);
    }
    lines += m_arrow;
    return true;
}

RotaryAxisDrawer::RotaryAxisDrawer(controller::Axis *axis, QObject *parent)
    : AxisDrawer(axis, parent)
{
    if (parent) {
        // Looks only at children that exist by now, so the drawer meant to size the label must be
        // created before this one. This object may already be among the children, hence the check
        // against itself. If none is found, the label is sized by this drawer's own scale.
        for (QObject *child : parent->children()) {
            auto *drawer = qobject_cast<AxisDrawer *>(child);
            if (drawer && drawer != this) {
                setScaleReference(drawer);
                break;
            }
        }
    }
    setLength(20.0f);
}

bool RotaryAxisDrawer::hasLine() const
{
    // Both ends coincide when the direction is zero, as without an axis or with a zero rotation
    // vector.
    return lines.size() == 2 && lines.at(0).position.distanceToPoint(lines.at(1).position) > 0;
}

bool RotaryAxisDrawer::updateData()
{
    QVector3D direction;
    if (axis()) {
        const Vector3D &v = axis()->rotationVector();
        direction = QVector3D(v[0], v[1], v[2]);
    }
    // Scales to unit length, so that length() and the projections below are true distances; a zero
    // vector is left alone to avoid dividing by zero.
    if (direction.lengthSquared() > 0)
        direction /= direction.length();

    lines.clear();
    const QVector3D rgb = colorToVector3D(color());
    // Null when the source is unset, destroyed or no ADrawable; the line then takes the fixed
    // length even with automatic size on.
    auto *source = qobject_cast<ADrawable *>(m_boundsSource.data());
    if (m_sizeAuto && source) {
        const Bounds box = source->bounds();
        float from = std::numeric_limits<float>::max();
        float to = std::numeric_limits<float>::lowest();
        // The bits of corner pick the upper or lower bound for X, Y and Z: corner 5 takes upper X,
        // lower Y and upper Z.
        for (int corner = 0; corner < 8; ++corner) {
            const QVector3D point((corner & 1 ? box.upper() : box.lower())[0],
                (corner & 2 ? box.upper() : box.lower())[1],
                (corner & 4 ? box.upper() : box.lower())[2]);
            // The distance of the corner's projection from the origin, measured along the axis;
            // the smallest and largest over the eight corners span the box.
            const float along = QVector3D::dotProduct(point, direction);
            from = std::min(from, along);
            to = std::max(to, along);
        }
        // Projections from -10 to 30 give a spare of 4, so the line runs from -14 to 34. It passes
        // through the origin, even where the box lies to one side.
        const float spare = (to - from) * 0.1f;
        const QVector3D start = direction * (from - spare);
        const QVector3D end = direction * (to + spare);
        // Both vertices carry the start of the line as their data; in the fixed-length line below
        // that is the origin.
        lines << vertex(start, rgb, start, VertexData::DashDot)
              << vertex(end, rgb, start, VertexData::DashDot);
    } else {
        const QVector3D origin;
        lines << vertex(origin, rgb, origin, VertexData::DashDot)
              << vertex(direction * length(), rgb, origin, VertexData::DashDot);
    }
    return true;
}

void RotaryAxisDrawer::paintOverlay(QPainter *painter, const Matrix4x4 &matrix, double pixelScale)
{
    if (!hasLine())
        return;
    const QFontMetrics metrics(labelFont(pixelScale));
    // Set anew at each painting, since the font follows pixelScale, and before the base call,
    // which reads it. It replaces an offset set from outside. A label 12 wide and 16 high gets
    // (-15, 16).
    setLabelOffset(QPoint(-(metrics.horizontalAdvance(label()) + 3), metrics.height()));
    AxisDrawer::paintOverlay(painter, matrix, pixelScale);
}
