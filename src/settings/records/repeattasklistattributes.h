#pragma once

#include "util/attributestorage.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

// How a task list repeats: not at all, a number of times in a row, or once in
// every cell of an X/Y grid of work positions, with an optional pause after
// each pass; for the grid also the machine position of every cell and the
// order of their visits, and the pass counter of the running list.
//
// Setters signal only a real change, and `changed` comes once per turn of the
// event loop for any burst of them. Only setStrategy and rebuildGrid lay the
// grid out again.
class RepeatTaskListAttributes : public QObject
{
    Q_OBJECT
public:
    enum Mode { Off = 0, Cyclic = 1, Grid = 2 };
    enum Strategy { Random = 0, HorizontalSerpentine = 1, VerticalSerpentine = 2 };

    explicit RepeatTaskListAttributes(QObject *parent = nullptr);
    ~RepeatTaskListAttributes() override;

    AttributeStorage &storage() { return m_storage; }
    const AttributeStorage &storage() const { return m_storage; }

    int repeatTaskListMode() const { return m_repeatTaskListMode.value(); }
    void setRepeatTaskListMode(int mode) { m_repeatTaskListMode.setValue(mode); }
    // 0 repeats endlessly.
    int repeatCount() const { return m_repeatCount.value(); }
    void setRepeatCount(int count) { m_repeatCount.setValue(count); }
    bool pauseAfterIteration() const { return m_pauseAfterIteration.value(); }
    void setPauseAfterIteration(bool pause) { m_pauseAfterIteration.setValue(pause); }
    int gridSizeX() const { return m_gridSizeX.value(); }
    void setGridSizeX(int columns) { m_gridSizeX.setValue(columns); }
    int gridSizeY() const { return m_gridSizeY.value(); }
    void setGridSizeY(int rows) { m_gridSizeY.setValue(rows); }
    double cellSizeX() const { return m_cellSizeX.value(); }
    void setCellSizeX(double size) { m_cellSizeX.setValue(size); }
    double cellSizeY() const { return m_cellSizeY.value(); }
    void setCellSizeY(double size) { m_cellSizeY.setValue(size); }
    double gridOriginXMpos() const { return m_gridOriginXMpos.value(); }
    void setGridOriginXMpos(double x) { m_gridOriginXMpos.setValue(x); }
    double gridOriginYMpos() const { return m_gridOriginYMpos.value(); }
    void setGridOriginYMpos(double y) { m_gridOriginYMpos.setValue(y); }
    int strategy() const { return m_strategy.value(); }
    // Rebuilds the grid even when the strategy stays.
    void setStrategy(int strategy);
    // The cell positions, then the visiting order of the strategy; a random
    // order is drawn anew each time.
    void rebuildGrid();

    // Machine X and Y of each cell, row by row.
    const QVector<QPointF> &cellOffsets() const { return m_cellOffsets.value(); }
    // The cell of each pass, as an index into cellOffsets.
    const QList<int> &gridOrder() const { return m_gcodeProgramCloneGridOrder.value(); }
    // The order joined by ",".
    QString gcodeProgramCloneGridOrder() const;
    // Split at ",", empty parts kept; a part that is no number reads as 0, so
    // an empty text gives [0].
    void setGcodeProgramCloneGridOrder(const QString &text);
    // The cell of that pass, or fallback when the pass or its cell is out of
    // range.
    QPointF cellOffset(int pass, const QPointF &fallback) const;
    // The cell of the current pass, or (-1, -1).
    QPointF currentCellOffset() const;

    int iteration() const { return m_iteration.value(); }
    void setIteration(int pass) { m_iteration.setValue(pass); }
    void incrementIteration() { m_iteration.setValue(m_iteration.value() + 1); }
    void resetIteration() { m_iteration.setValue(0); }
    bool hasNextIteration() const;
    bool isGridMode() const { return repeatTaskListMode() == Grid; }
    bool isEndless() const { return repeatCount() == 0; }

    // All settings, the derived grid and the counter from another set.
    void assign(const RepeatTaskListAttributes &other);

Q_SIGNALS:
    void changed();

private:
    void rebuildCellOffsets();
    void rebuildOrder();

    // Declared first: the attributes join it as they are built.
    AttributeStorage m_storage;
    BaseAttribute<int> m_repeatTaskListMode { &m_storage, Off };
    BaseAttribute<int> m_repeatCount { &m_storage, 1 };
    BaseAttribute<bool> m_pauseAfterIteration { &m_storage, false };
    BaseAttribute<int> m_gridSizeX { &m_storage, 1 };
    BaseAttribute<int> m_gridSizeY { &m_storage, 1 };
    BaseAttribute<double> m_cellSizeX { &m_storage, 100.0 };
    BaseAttribute<double> m_cellSizeY { &m_storage, 100.0 };
    BaseAttribute<double> m_gridOriginXMpos { &m_storage, 0.0 };
    BaseAttribute<double> m_gridOriginYMpos { &m_storage, 0.0 };
    BaseAttribute<int> m_strategy { &m_storage, Random };
    BaseAttribute<QVector<QPointF>> m_cellOffsets { &m_storage };
    BaseAttribute<QList<int>> m_gcodeProgramCloneGridOrder { &m_storage };
    BaseAttribute<int> m_iteration { &m_storage, 0 };
};
