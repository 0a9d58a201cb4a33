#pragma once

#include "gcodelexer.h"
#include "heightmaplinemodifier.h"

#include <QRectF>
#include <QString>

class AsyncTask;
class GCodeModel;
class ProgramData;

// Writes a program again with its moves laid on a height map: every line
// that moves in XY is cut at the map's interpolation spacing and each piece
// becomes a line of its own that ends at the programmed height plus the
// surface height there ("X%1Y%2Z%3", 3 decimals, in the program's units and
// distance mode). The line's other words go on its first piece only; arcs
// become straight pieces ("G1"), the plane selection is dropped, and lines
// without motion, or in machine coordinates (G53), stay as written.
class HeightMapProgramWriter
{
public:
    // The area and the grid of the map in the program's coordinates; the
    // steps are the spacing of the pieces. The grid must outlive the writer.
    HeightMapProgramWriter(const QRectF &area, float stepX, float stepY, const DoubleTable *grid);

    // The pieces the whole program may be cut into.
    void setMaxPieces(qint64 count) { m_modifier.setMaxPieces(count); }

    // The model is the program's parsed tool path. Lines end with "\r\n".
    // Progress and cancel go through the task when one is given. False when
    // the task was cancelled or the program needs too many pieces (error()),
    // the text then being incomplete.
    bool write(const ProgramData &program, const GCodeModel &model, AsyncTask *task, QString &text);

    // Why the last write stopped, empty when it was cancelled or did not.
    const QString &error() const { return m_modifier.error(); }

private:
    bool writeLine(const ProgramLine &line, int index, const GCodeModel &model, QString &text);
    void appendPiece(const LineSegment &piece, QString &text);

    HeightMapLineModifier m_modifier;
    GcodeWords m_words;
    QString m_rest;
    bool m_motionSeen = false;
};
