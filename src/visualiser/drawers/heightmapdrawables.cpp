/*
 * Turns a height map's settings and measured values into line and point vertices for three
 * drawables: the border, the probe grid and the interpolated mesh. Signals of the map and of the
 * controller's work offset run a slot that copies what it needs into members and calls update();
 * updateData() then builds the vertices from those members. The grid also reads the table and the
 * point sets directly while building. The border adds the work offset shift in its slot, the other
 * two add it in updateData(). Each constructor ends by running its slot once, so the members are
 * filled before any signal arrives.
 */
#include "heightmapdrawables.h"

#include "controller/controller.h"
#include "controller/status/cncstatus.h"
#include "gcode/heightmapinterpolator.h"
#include "gui/guihelpers.h"
#include "machine/heightmapdata.h"
#include "machine/heightmapsettings.h"
#include "machine/selectedpoints.h"
#include "util/doubletable.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

const QVector3D borderColor(1, 0, 0);
const QVector3D meshColor(0, 0, 1);
// The hue of the lowest interpolated point; the highest is red (0).
constexpr double lowestHue = 0.67;

// Null when there is no controller. Both callers test for that, so a drawable can exist without
// one and is then drawn unshifted.
controller::CncStatus *statusOfController()
{
    controller::Controller *cnc = MainProviderInheritable::controller();
    return cnc ? cnc->status.object() : nullptr;
}

// Takes doubles so that positions and shifts are summed in double and narrowed to float only at
// the end. The third vector stays zero here; the grid's point vertices put pointData() there.
VertexData lineVertex(double x, double y, double z, const QVector3D &color)
{
    return VertexData { QVector3D(float(x), float(y), float(z)), color, QVector3D(),
        VertexData::Line };
}

// Only the value 1 means machine coordinates; any other value is treated as work coordinates and
// gets no shift.
bool isMachineCoordinates(const HeightMapData *map)
{
    return map->probeSettings().coordType.value() == 1;
}

// A whole count of points from 1 to the maximum, else 0: a map file or an
// editor may hold any number there.
int pointCount(double value)
{
    // The range is tested on the double because converting an out-of-range double to int is
    // undefined. NaN fails the comparison and gives 0. A value of 12.9 gives 12, and 0.9 gives 0.
    const double whole = std::trunc(value);
    return whole >= 1 && whole <= HeightMapInterpolationDrawer::maximumPoints ? int(whole) : 0;
}

} // namespace

// Drawer must be the class of this very object, as it is when a subclass constructor passes its
// own slot: the cast is not checked at run time. The controller is looked up once, at the call.
template <class Drawer> void HeightMapDrawable::followWorkOffset(void (Drawer::*slot)())
{
    if (controller::CncStatus *status = statusOfController())
        connect(
            status, &controller::CncStatus::workOffsetChanged, static_cast<Drawer *>(this), slot);
}

HeightMapDrawable::HeightMapDrawable(HeightMapData *map)
    : ShaderDrawable(nullptr)
    , m_map(map)
{
    m_localBounds.reset();
    ProbeSettings &probe = map->probeSettings();
    // The box depends on these three settings alone, so a change of another probe setting does not
    // recompute it.
    const Attribute *const extent[] = { &probe.border, &probe.zBottom, &probe.zTop };
    for (const Attribute *attribute : extent)
        connect(attribute->events(), &AttrEvents::changed, this, &HeightMapDrawable::updateBounds);
    updateBounds();
}

// The Z extent is the probing range, not the measured heights. A border at (10, 20) of 100 by 50
// with Z from -1 to 2 gives the corners (10, 20, -1) and (110, 70, 2).
void HeightMapDrawable::updateBounds()
{
    const ProbeSettings &probe = m_map->probeSettings();
    const QRectF border = probe.border.value();
    m_localBounds = Bounds::fromPoints(
        Vector3D(float(border.x()), float(border.y()), float(probe.zBottom.value())),
        Vector3D(float(border.x() + border.width()), float(border.y() + border.height()),
            float(probe.zTop.value())));
}

Bounds HeightMapDrawable::localBounds() { return m_localBounds; }

// For a map in machine coordinates a work offset of (5, -3) gives a shift of (-5, 3). Without a
// controller status the shift is zero.
QPointF HeightMapDrawable::sceneShift() const
{
    if (!isMachineCoordinates(m_map))
        return {};
    const controller::CncStatus *status = statusOfController();
    if (!status)
        return {};
    const Vector6D &offset = status->workOffset();
    return QPointF(-double(offset[0]), -double(offset[1]));
}

HeightMapBorderDrawer::HeightMapBorderDrawer(HeightMapData *map)
    : HeightMapDrawable(map)
{
    connect(map->probeSettings().border.events(), &AttrEvents::changed, this,
        &HeightMapBorderDrawer::updateBorder);
    connect(map, &HeightMapData::resetEnd, this, &HeightMapBorderDrawer::updateBorder);
    // The shift is part of m_x and m_y here, so a new work offset has to run the whole slot; a
    // redraw alone would reuse the old position.
    followWorkOffset(&HeightMapBorderDrawer::updateBorder);
    updateBorder();
}

void HeightMapBorderDrawer::updateBorder()
{
    const QRectF border = heightMap()->probeSettings().border.value();
    const QPointF shift = sceneShift();
    m_x = border.x() + shift.x();
    m_y = border.y() + shift.y();
    m_width = border.width();
    m_height = border.height();
    update();
}

bool HeightMapBorderDrawer::updateData()
{
    const double x0 = m_x;
    const double y0 = m_y;
    const double x1 = m_x + m_width;
    const double y1 = m_y + m_height;
    // Four independent segments of two vertices each, so every corner appears twice. They run from
    // (x0, y0) along Y, around the rectangle and back to the start.
    lines = { lineVertex(x0, y0, 0, borderColor), lineVertex(x0, y1, 0, borderColor),
        lineVertex(x0, y1, 0, borderColor), lineVertex(x1, y1, 0, borderColor),
        lineVertex(x1, y1, 0, borderColor), lineVertex(x1, y0, 0, borderColor),
        lineVertex(x1, y0, 0, borderColor), lineVertex(x0, y0, 0, borderColor) };
    return true;
}

HeightMapGridDrawer::HeightMapGridDrawer(HeightMapData *map)
    : HeightMapDrawable(map)
{
    setPointSize(pointSize);
    // The point sets affect only colours, which updateData() looks up itself, so their signals
    // need a redraw but no new copy of the settings.
    const auto redraw = [this] { update(); };
    connect(&map->selection(), &SelectedPoints::changed, this, redraw);
    connect(&map->selection(), &SelectedPoints::itemsChanged, this, redraw);
    connect(&map->skippedPoints(), &SelectedPoints::changed, this, redraw);
    connect(map->probeSettings().events(), &AttrEvents::changed, this,
        &HeightMapGridDrawer::updateSettings);
    connect(map, &HeightMapData::dataChanged, this, &HeightMapGridDrawer::updateSettings);
    connect(map, &HeightMapData::resetEnd, this, &HeightMapGridDrawer::updateSettings);
    followWorkOffset(&HeightMapGridDrawer::updateSettings);
    updateSettings();
}

void HeightMapGridDrawer::updateSettings()
{
    const ProbeSettings &probe = heightMap()->probeSettings();
    const QRectF border = probe.border.value();
    // Kept without the work offset shift, unlike in the border drawer: gridPoint() adds it, and
    // adding it here as well would count it twice.
    m_x = border.x();
    m_y = border.y();
    m_width = border.width();
    m_height = border.height();
    m_zTop = probe.zTop.value();
    m_zBottom = probe.zBottom.value();
    update();
}

// This colour also serves the bar at the reference point, which belongs to neither point set.
void HeightMapGridDrawer::setBaseColor(const QColor &color)
{
    m_baseColor = colorToVector3D(color);
}

void HeightMapGridDrawer::setMeasuredColor(const QColor &color)
{
    m_measuredColor = colorToVector3D(color);
}

void HeightMapGridDrawer::setSelectedColor(const QColor &color)
{
    m_selectedColor = colorToVector3D(color);
}

void HeightMapGridDrawer::setExcludedColor(const QColor &color)
{
    m_excludedColor = colorToVector3D(color);
}

QVector3D HeightMapGridDrawer::pointColor(int row, int column, const QVector3D &defaultColor) const
{
    // The point sets follow the grid's size on their own turn: a point they
    // do not cover yet is in neither.
    const auto holds = [row, column](const SelectedPoints &points) {
        return row >= 0 && column >= 0 && row < points.rowCount() && column < points.columnCount()
            && points.contains(row, column);
    };
    if (holds(heightMap()->selection()))
        return m_selectedColor;
    if (holds(heightMap()->skippedPoints()))
        return m_excludedColor;
    return defaultColor;
}

// Columns run along X and rows along Y, both counted from the border's x and y.
QPointF HeightMapGridDrawer::gridPoint(
    int row, int column, double stepX, double stepY, const QPointF &shift) const
{
    return QPointF(m_x + column * stepX + shift.x(), m_y + row * stepY + shift.y());
}

bool HeightMapGridDrawer::updateData()
{
    lines.clear();
    points.clear();
    const DoubleTable &grid = heightMap()->grid();
    const int columns = grid.columnCount();
    const int rows = grid.rowCount();
    // The outer points lie on the border's edges, so n columns have n - 1 gaps: a width of 100
    // with 5 columns gives steps of 25, and column 3 lies 75 from the border's x. A single column
    // or row gets step 0 instead of a division by zero.
    const double stepX = columns > 1 ? m_width / (columns - 1) : 0;
    const double stepY = rows > 1 ? m_height / (rows - 1) : 0;
    const QPointF shift = sceneShift();

    VertexData vertex { QVector3D(), QVector3D(), pointData(), VertexData::Point };
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const QPointF p = gridPoint(i, j, stepX, stepY, shift);
            if (grid.isSet(i, j)) {
                vertex.position = QVector3D(float(p.x()), float(p.y()), float(grid.valueAt(i, j)));
                vertex.color = pointColor(i, j, m_measuredColor);
                points.append(vertex);
                continue;
            }
            // Drawn with the point type, which the shader colours like a line.
            vertex.color = pointColor(i, j, m_baseColor);
            vertex.position = QVector3D(float(p.x()), float(p.y()), float(m_zTop));
            lines.append(vertex);
            vertex.position.setZ(float(m_zBottom));
            lines.append(vertex);
        }
    }

    // At this stage the lines hold nothing but the bars of points without a height, so a non-empty
    // list means that some are left. The mesh must be added after this test, or the reference bar
    // would also show on a fully measured map.
    if (!lines.isEmpty()) {
        const ProbeSettings &probe = heightMap()->probeSettings();
        const double x = probe.refPointX.value() + shift.x();
        const double y = probe.refPointY.value() + shift.y();
        lines.append(lineVertex(x, y, m_zTop, m_baseColor));
        lines.append(lineVertex(x, y, m_zBottom, m_baseColor));
    }

    // Only between two measured points: a segment with an end of no height
    // would have a NaN vertex.
    const auto segment = [&](int row0, int column0, int row1, int column1) {
        if (!grid.isSet(row0, column0) || !grid.isSet(row1, column1))
            return;
        const QPointF a = gridPoint(row0, column0, stepX, stepY, shift);
        const QPointF b = gridPoint(row1, column1, stepX, stepY, shift);
        lines.append(lineVertex(a.x(), a.y(), grid.valueAt(row0, column0), meshColor));
        lines.append(lineVertex(b.x(), b.y(), grid.valueAt(row1, column1), meshColor));
    };
    // Segments along X first, then those along Y. Counting from 1 pairs each point with its
    // predecessor, so a single row or column has none across it.
    for (int i = 0; i < rows; ++i) {
        for (int j = 1; j < columns; ++j)
            segment(i, j - 1, i, j);
    }
    for (int j = 0; j < columns; ++j) {
        for (int i = 1; i < rows; ++i)
            segment(i - 1, j, i, j);
    }
    return true;
}

HeightMapInterpolationDrawer::HeightMapInterpolationDrawer(HeightMapData *map)
    : HeightMapDrawable(map)
{
    connect(map->drawSettings().events(), &AttrEvents::changed, this,
        &HeightMapInterpolationDrawer::interpolate);
    connect(map, &HeightMapData::dataChanged, this, &HeightMapInterpolationDrawer::interpolate);
    connect(map, &HeightMapData::resetEnd, this, &HeightMapInterpolationDrawer::interpolate);
    // The heights do not depend on the work offset; what matters here is the update() at the end
    // of the slot, after which updateData() reads the new shift.
    followWorkOffset(&HeightMapInterpolationDrawer::interpolate);
    interpolate();
}

void HeightMapInterpolationDrawer::interpolate()
{
    const HeightMapData *map = heightMap();
    const HeightMapDrawSettings &draw = map->drawSettings();
    // Despite their names, both settings are used as counts of points; the distances between
    // points are worked out below.
    int nx = pointCount(draw.interpolationStepX.value());
    int ny = pointCount(draw.interpolationStepY.value());
    // One unusable count empties both, so the stored rows and columns always agree with an empty
    // value table.
    if (nx == 0 || ny == 0)
        nx = ny = 0;
    const QRectF border = map->probeSettings().border.value();
    const DoubleTable &grid = map->grid();

    // NaN marks a point without a height. A map with no measured value keeps the full size but all
    // NaN, and updateData() then draws no segment.
    std::vector<double> values(size_t(nx) * size_t(ny), std::nan(""));
    if (!values.empty() && grid.hasValues()) {
        const HeightMapInterpolator surface(border, &grid);
        const double stepX = nx > 1 ? border.width() / (nx - 1) : 0;
        const double stepY = ny > 1 ? border.height() / (ny - 1) : 0;
        for (int r = 0; r < ny; ++r) {
            const double y = border.y() + r * stepY;
            for (int c = 0; c < nx; ++c)
                values[size_t(c) + size_t(r) * size_t(nx)]
                    = surface.heightAt(border.x() + c * stepX, y);
        }
    }

    m_values = std::move(values);
    m_originX = border.x();
    m_originY = border.y();
    m_width = border.width();
    m_height = border.height();
    m_rows = ny;
    m_columns = nx;
    // The first value may itself be NaN, which plain std::max would keep, since comparisons with
    // NaN are false.
    m_highest = m_lowest = m_values.empty() ? std::nan("") : m_values.front();
    for (const double value : m_values) {
        m_highest = nanAwareMax(m_highest, value);
        m_lowest = nanAwareMin(m_lowest, value);
    }
    update();
}

double HeightMapInterpolationDrawer::value(int row, int column) const
{
    if (row < 0 || column < 0 || row >= m_rows || column >= m_columns)
        return std::nan("");
    // The test above keeps this index inside the table. With 10 columns, row 2 and column 3 give
    // index 23.
    return m_values[size_t(column) + size_t(row) * size_t(m_columns)];
}

bool HeightMapInterpolationDrawer::updateData()
{
    // A new vector lets go of the old storage, which clear() may keep; the size needed is reserved
    // below.
    lines = QVector<VertexData>();
    if (m_rows * m_columns == 0)
        return true;
    // Two vertices for each segment of a complete mesh: 3 rows by 4 columns have 9 + 8 = 17
    // segments, so 34 vertices. Missing heights only leave room unused.
    lines.reserve(2 * (m_rows * (m_columns - 1) + m_columns * (m_rows - 1)));
    const double stepX = m_columns > 1 ? m_width / (m_columns - 1) : 0;
    const double stepY = m_rows > 1 ? m_height / (m_rows - 1) : 0;
    const QPointF shift = sceneShift();
    // A flat map (the usual first probe) is one colour instead of a
    // division by zero.
    const double range = m_highest - m_lowest;

    // The hue falls linearly with height: between -1 and 1, a z of 0 gives 0.67 * 1 / 2 = 0.335.
    // The clamp keeps rounding from leaving the 0 to 1 that setHsvF() accepts. A flat map gets hue
    // 0, red.
    const auto vertexAt = [&](int r, int c) {
        const double z = value(r, c);
        const double hue
            = range > 0 ? std::clamp(lowestHue * (m_highest - z) / range, 0.0, 1.0) : 0;
        QColor color;
        color.setHsvF(hue, 1, 1, 1);
        return lineVertex(m_originX + c * stepX + shift.x(), m_originY + r * stepY + shift.y(), z,
            colorToVector3D(color));
    };
    const auto segment = [&](int r0, int c0, int r1, int c1) {
        // Both ends need a height, so vertexAt() is not given a NaN, which would spoil the
        // position and the hue alike.
        if (std::isnan(value(r0, c0)) || std::isnan(value(r1, c1)))
            return;
        lines.append(vertexAt(r0, c0));
        lines.append(vertexAt(r1, c1));
    };
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 1; c < m_columns; ++c)
            segment(r, c - 1, r, c);
    }
    for (int c = 0; c < m_columns; ++c) {
        for (int r = 1; r < m_rows; ++r)
            segment(r - 1, c, r, c);
    }
    return true;
}
