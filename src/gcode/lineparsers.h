#pragma once

#include "arcinterpolator.h"
#include "bounds.h"
#include "gcodemodel.h"
#include "gcodeprogramparser.h"
#include "gcodeviewparse.h"

// The line parsers of the three views. Each walks the program and turns every
// move pair into LineSegments; T is the view, called without virtual dispatch.

// No straight move is cut into more pieces than this, whatever its numbers.
constexpr int MaxPiecesPerMove = 1 << 20;

template <class T> class BaseLineParser
{
protected:
    GcodeProgramParser m_walk;
    GcodeParser::MoveCursor *m_moves = &m_walk.parser().moves();
    ArcInterpolator m_arcs;
};

template <class T> class LineParser : public BaseLineParser<T>
{
public:
    virtual ~LineParser() = default;

    // Walks the whole program and builds the model.
    GCodeModel *build(ProgramDataReader *reader, const GcodeViewParse &options);

    virtual GCodeGeometry *createGeometry();

    void addSegment(const MotionRecord &previous, const MotionRecord &current,
        const Vector3D &start, const Vector3D &end);

protected:
    // False once the program's pieces are spent: the move is left out and
    // the walk stops.
    bool takePieces(qint64 count) { return this->m_walk.takePieces(count); }
    // Asked every so many pieces of one move: a move of a million pieces
    // must not hold a cancel up.
    bool isCancelledAt(int piece) const
    {
        return (piece & CancelCheckMask) == 0 && this->m_walk.isCancelled();
    }
    static constexpr int CancelCheckMask = (1 << 14) - 1;

    GeometryInfo m_info;
    GeometryLines m_lines;
    PointPairCursor *m_points = &this->m_arcs.points();
    Bounds m_bounds;
    int m_segmentCount = 0;
};

// A 3x3 rotation of the rotary and lathe views.
struct Rotation3
{
    float m[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };

    // About a unit axis by an angle given by its cosine and sine.
    static Rotation3 about(const Vector3D &axis, float c, float s);
    Rotation3 operator*(const Rotation3 &other) const;
    Vector3D map(const Vector3D &p) const;
};

class XYZLineParser : public LineParser<XYZLineParser>
{
public:
    void prepare(const GcodeViewParse &, int) { }
    void processLine(const MotionRecord &previous, const MotionRecord &current);
    void processArc(const MotionRecord &previous, const MotionRecord &current);
};

class RotaryLineParser : public LineParser<RotaryLineParser>
{
public:
    void prepare(const GcodeViewParse &options, int lineCount);
    void processLine(const MotionRecord &previous, const MotionRecord &current);
    void processArc(const MotionRecord &previous, const MotionRecord &current);
    GCodeGeometry *createGeometry() override;

private:
    bool turns(float degrees) const;
    Rotation3 turnBy(float degrees) const;
    // Turned by the rotation given, or not at all for null.
    void addTurned(const MotionRecord &previous, const MotionRecord &current, const Vector3D &start,
        const Vector3D &end, const Rotation3 *turn);

    Vector3D m_axis { 0, 0, 0 };
    Rotation3 m_before;
    Rotation3 m_after;
};

class LatheLineParser : public LineParser<LatheLineParser>
{
public:
    void prepare(const GcodeViewParse &options, int lineCount);
    void processLine(const MotionRecord &previous, const MotionRecord &current);
    void processArc(const MotionRecord &previous, const MotionRecord &current);
    GCodeGeometry *createGeometry() override;

private:
    double latheAxisTravel(const MotionRecord &previous, const MotionRecord &current) const;
    void addPieces(const MotionRecord &previous, const MotionRecord &current, const Vector3D &from,
        const Vector3D &to, bool arc);
    Rotation3 turnBy(float degrees) const;
    void addTurned(const MotionRecord &previous, const MotionRecord &current, const Vector3D &start,
        const Vector3D &end, float degrees);
    // As above, with the rotation of those degrees made beforehand.
    void addTurned(const MotionRecord &previous, const MotionRecord &current, const Vector3D &start,
        const Vector3D &end, float degrees, const Rotation3 &turn);

    float m_degreesPerLength = 0;
    Vector3D m_axis { 0, 0, 1 };
    Rotation3 m_before;
    Rotation3 m_after;
    float m_angle = 0;
    float m_factor = 0;
    sequential_storage<float> m_angles { LatheGeometry::ArrayGrowStep };
    sequential_storage<float> m_factors { LatheGeometry::ArrayGrowStep };
    int m_latheAxis = -1;
};
