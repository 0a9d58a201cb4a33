#include "linepointchecker.h"

#include "gcode/gcodemodel.h"
#include "gcode/vector3dmath.h"
#include "gcodedrawer.h"
#include "tasks/visualizerdataaccess.h"
#include "util/angles.h"

#include <QMatrix3x3>

#include <algorithm>
#include <cmath>

namespace {

// A fresh checker locks on after this many observations in a row that moved
// forward along the path.
constexpr int confirmations = 5;

LineSegment lineOf(const GeometryLines &lines, int i) { return lines.piece(i); }

int lineCountOf(const GeometryLines &lines) { return lines.count(); }

const LineSegment &lineOf(LatheLinePointChecker &checker, int i) { return *checker.lineAt(i); }

int lineCountOf(const LatheLinePointChecker &checker) { return checker.lineCount(); }

} // namespace

template <class S>
LinePointChecker<S>::LinePointChecker(S *storage)
    : m_storage(storage)
{
    m_candidates.reserve(confirmations);
}

template <class S> void LinePointChecker<S>::setIgnoredAxes(const int flags[3])
{
    for (int axis = 0; axis < 3; ++axis)
        m_axisMask[axis] = flags[axis] ? std::nanf("") : 1.0f;
}

template <class S> int LinePointChecker<S>::find(const int range[2], const float point[3])
{
    // An ignored coordinate takes each line's own; a NaN one of an axis that
    // counts lies on no line.
    float masked[3];
    bool ignored[3];
    for (int axis = 0; axis < 3; ++axis) {
        masked[axis] = point[axis] * m_axisMask[axis];
        ignored[axis] = std::isnan(m_axisMask[axis]);
    }
    // A range reaching outside the path is cut to it.
    const int last = std::min(range[1], lineCountOf(*m_storage) - 1);
    for (int i = std::max(range[0], 0); i <= last; ++i) {
        const LineSegment &line = lineOf(*m_storage, i);
        Vector3D p;
        for (int axis = 0; axis < 3; ++axis)
            p[axis] = ignored[axis] ? line.end()[axis] : masked[axis];
        if (line.containsPoint(p))
            return observe(i, p, line);
    }
    return -1;
}

template <class S>
int LinePointChecker<S>::observe(int index, const Vector3D &point, const LineSegment &line)
{
    if (!m_tracking)
        return index;
    if (m_candidates.isEmpty()) {
        m_candidates.append({ index, point });
        return -1;
    }
    const Candidate last = m_candidates.last();
    m_candidates.append({ index, point });
    const bool forward = index > last.index
        || (index == last.index
            && v3::distance(point, line.start()) > v3::distance(last.point, line.start()));
    if (!forward) {
        // A step back, or a tool that stands still: the run starts again here.
        m_candidates.clear();
        m_candidates.append({ index, point });
    }
    if (m_candidates.size() != confirmations)
        return -1;
    m_tracking = false;
    return index;
}

template class LinePointChecker<const GeometryLines>;
template class LinePointChecker<LatheLinePointChecker>;

LatheLinePointChecker::LatheLinePointChecker(LatheGeometry *geometry)
    : LinePointChecker<LatheLinePointChecker>(this)
    , m_geometry(geometry)
    , m_segment(Vector3D(0, 0, 0), Vector3D(0, 0, 0))
{ }

int LatheLinePointChecker::find(const int range[2], const float point[3])
{
    const int i = LinePointChecker<LatheLinePointChecker>::find(range, point);
    if (i < 0)
        return i;
    // How far along the turned line the tool is, measured in X and Z.
    const LineSegment *line = lineAt(i);
    const float dx = point[0] - line->start()[0];
    const float dz = point[2] - line->start()[2];
    const double length = v3::distance(line->end(), line->start());
    const double fraction = double(std::sqrt(dx * dx + dz * dz)) / length;
    // A line of no length has no angle along it: the previous one stays.
    if (!std::isfinite(fraction))
        return i;
    const auto [before, after] = m_geometry->angleRange(i);
    const double angle = before + fraction * angleDistance(after, before);
    m_geometry->setAngleValueScaled(i, float(angle));
    return i;
}

const LineSegment *LatheLinePointChecker::lineAt(int i)
{
    m_segment = m_geometry->rotatedSegment(i);
    return &m_segment;
}

int LatheLinePointChecker::lineCount() const { return m_geometry->lines().count(); }

RotaryLinePointChecker::RotaryLinePointChecker(const GeometryLines &lines, GcodeDrawer *drawer)
    : GeometryLineChecker(&lines)
    , m_drawer(drawer)
{ }

int RotaryLinePointChecker::find(const int range[2], const float point[3])
{
    // The transpose turns the drawn path's rotation back.
    const QMatrix3x3 &r = m_drawer->rotation();
    float turned[3];
    for (int axis = 0; axis < 3; ++axis)
        turned[axis] = r(0, axis) * point[0] + r(1, axis) * point[1] + r(2, axis) * point[2];
    return GeometryLineChecker::find(range, turned);
}

void RotaryLinePointChecker::setIgnoredAxes(const int[3]) { }

std::unique_ptr<ILinePointChecker> createLinePointChecker(
    GcodeDrawer *drawer, ProgramWithData *program)
{
    const VisualizerDataAccess access(program);
    GCodeGeometry *geometry = access.geometry();
    if (!geometry)
        return nullptr;
    if (access.usesRotaryAxis())
        return std::make_unique<RotaryLinePointChecker>(geometry->lines(), drawer);
    if (auto *lathe = qobject_cast<LatheGeometry *>(geometry))
        return std::make_unique<LatheLinePointChecker>(lathe);
    return std::make_unique<GeometryLineChecker>(&geometry->lines());
}
