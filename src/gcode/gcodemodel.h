#pragma once

#include "bounds.h"
#include "gcodeprogramparser.h"
#include "geometrylines.h"

#include <QObject>
#include <QSize>

#include <utility>

// The bounds of a program and the axes it addressed.
class GeometryInfo
{
public:
    GeometryInfo() = default;

    const Bounds &bounds() const { return m_bounds; }
    void setBounds(const Bounds &bounds) { m_bounds = bounds; }
    bool isAxisUsed(int axis) const { return m_axisUsage[axis] != 0; }
    void setAxisUsage(const quint8 *usage)
    {
        for (int i = 0; i < 6; ++i)
            m_axisUsage[i] = usage[i];
    }
    void swap(GeometryInfo &other) noexcept
    {
        std::swap(m_bounds, other.m_bounds);
        std::swap(m_axisUsage, other.m_axisUsage);
    }
    void reset()
    {
        GeometryInfo empty;
        swap(empty);
    }
    qint64 memUsage() const { return 32; }
    void dump() const;

private:
    Bounds m_bounds { Bounds::fromPoints(Vector3D(0, 0, 0), Vector3D(0, 0, 0)) };
    quint8 m_axisUsage[6] = {};
};

// The tool path of a program as straight pieces, for gantry machines.
class GCodeGeometry : public QObject
{
    Q_OBJECT

public:
    // The raster size is capped on its longer side, keeping the cells square.
    static constexpr int MaxImageSide = 4096;

    GCodeGeometry();
    ~GCodeGeometry() override;

    GeometryInfo &info() { return m_info; }
    const GeometryInfo &info() const { return m_info; }
    GeometryLines &lines() { return m_lines; }
    const GeometryLines &lines() const { return m_lines; }
    GeometryLineFlags &lineFlags() { return m_lineFlags; }

    // The shortest piece of positive length, NaN when there is none.
    double minLineLength();
    // One raster cell per shortest piece over the program's XY extent.
    QSize imageSize();

    virtual qint64 memUsage() const;
    void dump() const;

private:
    GeometryInfo m_info;
    GeometryLines m_lines;
    GeometryLineFlags m_lineFlags;
    double m_minLineLength = 0;
    bool m_minLineLengthCached = false;
    QSize m_imageSize;
    bool m_imageSizeCached = false;
};

// Shown wrapped around the rotary axis A.
class RotaryGeometry : public GCodeGeometry
{
    Q_OBJECT
};

// Adds the spindle's turn after every piece, for the lathe drawers.
class LatheGeometry : public GCodeGeometry
{
    Q_OBJECT

public:
    static constexpr int ArrayGrowStep = 4194304;

    LatheGeometry();

    void setTurnAngles(sequential_storage<float> &angles);
    void setPieceFactors(sequential_storage<float> &factors);
    const sequential_storage<float> &turnAngles() const { return m_turnAngles; }
    const sequential_storage<float> &pieceFactors() const { return m_pieceFactors; }

    // The spindle angle before and after piece i, in degrees.
    std::pair<float, float> angleRange(int i) const;
    LineSegment rotatedSegment(int i) const;
    float angleValue() const { return m_angleValue; }
    void setAngleValueScaled(int i, float value) { m_angleValue = value * m_pieceFactors[i]; }

    qint64 memUsage() const override;

private:
    Vector3D m_axis { 0, 0, 1 };
    sequential_storage<float> m_turnAngles { ArrayGrowStep };
    sequential_storage<float> m_pieceFactors { ArrayGrowStep };
    float m_angleValue = 0;
};

// A parsed program: its geometry, which pieces each program line made, and
// its subprograms.
class GCodeModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int LineIndexGrowStep = 4194304;
    static constexpr int SubprogramsGrowStep = 1398101;

    GCodeModel();
    ~GCodeModel() override;

    GCodeGeometry *geometry() const { return m_geometry; }
    // Takes ownership; the geometry held before is deleted.
    void setGeometry(GCodeGeometry *geometry);
    void setLineIndex(sequential_storage<qint32> &index);
    void setSubprograms(sequential_storage<SubprogramEntry> &subprograms);
    const sequential_storage<qint32> &lineIndex() const { return m_lineIndex; }

    struct Range
    {
        bool found;
        int first;
        int last;
    };
    Range lineGeometryRange(int line) const;
    int lastGeometryIndexOfLine(int line) const;
    std::pair<bool, SubprogramEntry> findSubprogram(int number) const;

    // Where the walk stopped early (a spent piece budget, calls nested too
    // deep): lines from this one on have no tool path, or only a part of it.
    // -1 when the whole program was walked.
    int stoppedAtLine() const { return m_stoppedAtLine; }
    const QString &stopReason() const { return m_stopReason; }
    void setStop(int line, const QString &reason);

    qint64 memUsage() const;
    void dump() const;

private:
    int m_stoppedAtLine = -1;
    QString m_stopReason;
    GCodeGeometry *m_geometry;
    sequential_storage<qint32> m_lineIndex { LineIndexGrowStep };
    sequential_storage<SubprogramEntry> m_subprograms { SubprogramsGrowStep };
};
