#pragma once

#include "gcode/geometrylines.h"

#include <QVector>

#include <memory>

class GcodeDrawer;
class LatheGeometry;
class ProgramWithData;

// Which line of the tool path the reported tool position lies on, so that the
// executed part can be coloured while a program runs.
class ILinePointChecker
{
public:
    virtual ~ILinePointChecker() = default;

    // The first line of range[0] .. range[1] that the point (in the
    // geometry's millimetres) lies on, within 0.01; -1 when none does, and
    // until five observations in a row have moved forward along the path.
    virtual int find(const int range[2], const float point[3]) = 0;
    // Per X, Y, Z: a non-zero flag ignores that axis, which then agrees with
    // every line.
    virtual void setIgnoredAxes(const int flags[3]) = 0;
};

// S is the line storage: the geometry's index of lines, or a checker that
// produces each line itself.
template <class S> class LinePointChecker : public ILinePointChecker
{
public:
    explicit LinePointChecker(S *storage);

    int find(const int range[2], const float point[3]) override;
    void setIgnoredAxes(const int flags[3]) override;

    // Still waiting for confirmation; once locked it stays so.
    bool isTracking() const { return m_tracking; }

private:
    struct Candidate
    {
        int index;
        Vector3D point;
    };

    int observe(int index, const Vector3D &point, const LineSegment &line);

    float m_axisMask[3] = { 1, 1, 1 };
    S *m_storage;
    bool m_tracking = true;
    QVector<Candidate> m_candidates;
};

using GeometryLineChecker = LinePointChecker<const GeometryLines>;

// Lathe lines lie where the turning part carries them; a hit also sets the
// geometry's current turning angle.
class LatheLinePointChecker : public LinePointChecker<LatheLinePointChecker>
{
public:
    explicit LatheLinePointChecker(LatheGeometry *geometry);

    int find(const int range[2], const float point[3]) override;

    // Line i turned by the part's angles before and after it; valid until
    // the next call.
    const LineSegment *lineAt(int i);
    int lineCount() const;

private:
    LatheGeometry *m_geometry;
    LineSegment m_segment;
};

// For a path drawn wrapped around the rotary axis: the position is turned
// back by the drawer's rotation first. No axis is ever ignored.
class RotaryLinePointChecker : public GeometryLineChecker
{
public:
    RotaryLinePointChecker(const GeometryLines &lines, GcodeDrawer *drawer);

    int find(const int range[2], const float point[3]) override;
    void setIgnoredAxes(const int flags[3]) override;

private:
    GcodeDrawer *m_drawer;
};

// The checker that suits the program's tool path as the drawer shows it:
// rotary when it turns about A, lathe, or plain; null without a tool path.
std::unique_ptr<ILinePointChecker> createLinePointChecker(
    GcodeDrawer *drawer, ProgramWithData *program);

extern template class LinePointChecker<const GeometryLines>;
extern template class LinePointChecker<LatheLinePointChecker>;
