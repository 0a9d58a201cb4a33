#pragma once

#include "chunkstorage.h"
#include "pointpaircursor.h"

#include "util/vector.h"

class MotionRecord;

// Cuts a G2 or G3 motion into straight pieces: the points of the last arc,
// walked in pairs through points().
class ArcInterpolator
{
public:
    // No arc is cut into more pieces than this, however large its radius.
    static constexpr int MaxPieces = 1 << 20;

    ArcInterpolator();

    // A length in millimetres, or an angle in degrees in degree mode; 0.1 mm
    // when it is not above 0.
    void setSegmentValue(double value) { m_segmentValue = value; }
    void setDegreeMode(bool on) { m_degreeMode = on; }
    // The handedness of the view: rebuilds the plane matrices.
    void setAxisSigns(float sx, float sy, float sz);

    void interpolate(const MotionRecord &previous, const MotionRecord &current);
    int segmentCount() const { return int(std::max<qint64>(m_points.allocated() - 1, 0)); }
    PointPairCursor &points() { return m_cursor; }

private:
    struct Matrix3
    {
        float m[3][3];
    };

    void addPoint(const Vector3D &point);

    Matrix3 m_planes[3];
    double m_defaultSegmentValue;
    double m_segmentValue = 0;
    bool m_degreeMode = false;
    chunk_storage<Vector3D> m_points { 85 };
    Vector3D *m_lastPoint = nullptr;
    PointPairCursor m_cursor { &m_points };
};
