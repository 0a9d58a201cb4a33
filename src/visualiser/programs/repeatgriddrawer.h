#pragma once

#include "services/mainproviderinheritable.h"
#include "tasks/programtasklist.h"
#include "visualiser/scene/shaderdrawable.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>

class RepeatTaskListAttributes;

// The grid of a task list that repeats its tasks once per cell: dashed cell
// borders and a cross over each cell whose pass has completed, drawn in work
// coordinates at Z 0. It follows the held task list, its repeat settings and
// its repeater, whose pass numbers it passes on.
class RepeatGridDrawer : public ShaderDrawable, public MainProviderInheritable
{
    Q_OBJECT
public:
    explicit RepeatGridDrawer(QObject *parent = nullptr);
    ~RepeatGridDrawer() override;

    ProgramTaskList *taskList() const { return m_taskList; }
    void setTaskList(ProgramTaskList *list);
    // Draws the list's grid while it is in grid mode with an enabled task;
    // otherwise nothing.
    void refresh();
    // The grid's machine origin less the work offset.
    void updatePosition();
    void updateColors();

    QColor gridColor() const { return m_gridColor; }
    QColor doneColor() const { return m_doneColor; }
    QPointF currentCell() const { return m_currentCell; }
    const QList<QPointF> &doneCells() const { return m_doneCells; }

    bool updateData() override;

Q_SIGNALS:
    void taskListIteration(int pass, int planned);

protected:
    void onInitDone() override;

private:
    void applyAttributes(const RepeatTaskListAttributes *attributes);
    void clearGrid();
    void clearCompletedCells();
    void onCellCompleted();

    QPointer<ProgramTaskList> m_taskList;
    QColor m_gridColor;
    QColor m_doneColor;
    QPointF m_currentCell;
    double m_cellSize[2] = { 100, 100 };
    int m_gridSize[2] = { 1, 1 };
    double m_gridOrigin[2] = { 0, 0 };
    QList<QPointF> m_doneCells;
};
