#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QVector>

// How a task list repeats: not at all, cyclically, or once per cell of a grid
// of workpiece positions. Cells are numbered row by row from 0; the cell
// order lists the cell numbers in the order of the passes.
class RepeatTaskListAttributes
{
public:
    enum Mode { Off = 0, Cyclic = 1, Grid = 2 };
    enum Strategy { Random = 0, RowByRow = 1, ColumnByColumn = 2 };

    int repeatMode() const { return m_repeatMode; }
    void setRepeatMode(int mode) { m_repeatMode = mode; }
    int repeatCount() const { return m_repeatCount; }
    void setRepeatCount(int count) { m_repeatCount = count; }
    bool pauseAfterIteration() const { return m_pauseAfterIteration; }
    void setPauseAfterIteration(bool pause) { m_pauseAfterIteration = pause; }
    int gridSizeX() const { return m_gridSizeX; }
    void setGridSizeX(int size) { m_gridSizeX = size; }
    int gridSizeY() const { return m_gridSizeY; }
    void setGridSizeY(int size) { m_gridSizeY = size; }
    double cellSizeX() const { return m_cellSizeX; }
    void setCellSizeX(double size) { m_cellSizeX = size; }
    double cellSizeY() const { return m_cellSizeY; }
    void setCellSizeY(double size) { m_cellSizeY = size; }
    double gridOriginXMpos() const { return m_gridOriginXMpos; }
    void setGridOriginXMpos(double x) { m_gridOriginXMpos = x; }
    double gridOriginYMpos() const { return m_gridOriginYMpos; }
    void setGridOriginYMpos(double y) { m_gridOriginYMpos = y; }
    int strategy() const { return m_strategy; }
    // Also rebuilds, every time, the grid positions and a cell order for the
    // strategy.
    void setStrategy(int strategy);
    const QList<int> &gridOrder() const { return m_gridOrder; }
    void setGridOrder(const QList<int> &order) { m_gridOrder = order; }
    // Machine X and Y of each cell, by cell number.
    const QVector<QPointF> &gridPositions() const { return m_gridPositions; }

    // The cell numbers joined by ",".
    QString gridOrderText() const;
    // Split at ",", empty parts kept; a part that is no number reads as 0.
    void setGridOrderText(const QString &text);

private:
    int m_repeatMode = Off;
    int m_repeatCount = 1;
    bool m_pauseAfterIteration = false;
    int m_gridSizeX = 1;
    int m_gridSizeY = 1;
    double m_cellSizeX = 100.0;
    double m_cellSizeY = 100.0;
    double m_gridOriginXMpos = 0.0;
    double m_gridOriginYMpos = 0.0;
    int m_strategy = Random;
    QList<int> m_gridOrder { 0 };
    QVector<QPointF> m_gridPositions;
};
