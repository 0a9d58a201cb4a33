#pragma once

#include "gcodeprogramparser.h"
#include "piecebudget.h"

class GCodeModel;
class ProgramDataReader;

// The view options of a parse and the entry to the line parsers: turns a
// whole program into a GCodeModel for the plain, rotary or lathe view.
class GcodeViewParse
{
public:
    enum Mode { Plain = 0, Rotary = 1, Lathe = 2 };

    GcodeViewParse() = default;

    void setMode(int mode) { m_mode = mode; }
    void setSpindleSpeed(double speed) { m_spindleSpeed = speed; }
    void setRotaryAxisVector(float x, float y, float z)
    {
        m_rotaryAxis[0] = x;
        m_rotaryAxis[1] = y;
        m_rotaryAxis[2] = z;
    }
    void setLatheAxis(int axis) { m_latheAxis = axis; }
    void setArcSegment(double step, bool degreeMode)
    {
        m_arcSegment = step;
        m_degreeMode = degreeMode;
    }
    void setAxisSigns(float x, float y, float z)
    {
        m_axisSigns[0] = x;
        m_axisSigns[1] = y;
        m_axisSigns[2] = z;
    }

    // The pieces the whole tool path may have; a program that needs more is
    // drawn up to the line that spends them, with the walk's error.
    void setMaxPieces(qint64 count) { m_maxPieces = count; }
    // The lines repeated subprogram bodies may read beyond the program's
    // own; a walk that needs more stops there with its error.
    void setMaxRepeatedLines(qint64 count) { m_maxRepeatedLines = count; }

    // A new model owned by the caller; when the reader's task was cancelled
    // it holds what was parsed so far.
    GCodeModel *parse(ProgramDataReader *reader) const;

    int mode() const { return m_mode; }
    double spindleSpeed() const { return m_spindleSpeed; }
    const float *rotaryAxis() const { return m_rotaryAxis; }
    int latheAxis() const { return m_latheAxis; }
    double arcSegment() const { return m_arcSegment; }
    bool isDegreeMode() const { return m_degreeMode; }
    const float *axisSigns() const { return m_axisSigns; }
    qint64 maxPieces() const { return m_maxPieces; }
    qint64 maxRepeatedLines() const { return m_maxRepeatedLines; }

private:
    GCodeModel *parseXyz(ProgramDataReader *reader) const;
    GCodeModel *parseRotary(ProgramDataReader *reader) const;
    GCodeModel *parseLathe(ProgramDataReader *reader) const;

    int m_mode = Plain;
    double m_spindleSpeed = 0;
    float m_rotaryAxis[3] = { 0, 0, 0 };
    int m_latheAxis = -1;
    double m_arcSegment = 0;
    bool m_degreeMode = false;
    float m_axisSigns[3] = { 0, 0, 0 };
    qint64 m_maxPieces = PieceBudget::DefaultLimit;
    qint64 m_maxRepeatedLines = GcodeProgramParser::DefaultMaxRepeatedLines;
};
