/*
 * Copies a task list's repeat settings into members and builds the grid's line vertices from them.
 * A new list or a change in the held one goes through refresh, which loads the settings or empties
 * the grid; a completed pass only appends the current cell to the done ones. Vertices are relative
 * to the grid's origin, and the drawable's position carries that origin less the work offset, so a
 * new offset moves the grid without touching its vertices.
 */
#include "repeatgriddrawer.h"

#include "controller/status/cncstatus.h"
#include "gui/guihelpers.h"
#include "settings/mainsettings.h"
#include "tasks/atasklistrepeater.h"
#include "tasks/programtasklist.h"
#include "tasks/tasklistholder.h"

namespace {

ATaskListRepeater *repeaterOf(QObject *list)
{
    return list ? list->findChild<ATaskListRepeater *>() : nullptr;
}

} // namespace

RepeatGridDrawer::RepeatGridDrawer(QObject *parent)
    : ShaderDrawable(parent)
{ }

RepeatGridDrawer::~RepeatGridDrawer() = default;

void RepeatGridDrawer::onInitDone()
{
    if (controller::CncStatus *status = cncStatus())
        connect(status, &controller::CncStatus::workOffsetChanged, this,
            &RepeatGridDrawer::updatePosition);
    if (TaskListHolder *holder = taskListHolder()) {
        connect(holder, &TaskListHolder::newCreated, this, &RepeatGridDrawer::setTaskList);
        // The signal tells only of later lists, so the one already held is taken here.
        setTaskList(holder->taskList());
    }
}

void RepeatGridDrawer::setTaskList(ProgramTaskList *list)
{
    // A list that died reads as null here.
    if (list == m_taskList)
        return;
    // The repeater is a sender of its own: cutting only the list would let the old repeater go on
    // adding crosses.
    if (m_taskList) {
        disconnect(m_taskList, nullptr, this, nullptr);
        if (ATaskListRepeater *repeater = repeaterOf(m_taskList))
            disconnect(repeater, nullptr, this, nullptr);
    }
    m_taskList = list;
    if (ATaskListRepeater *repeater = repeaterOf(list)) {
        connect(repeater, &ATaskListRepeater::reset, this, [this] {
            clearCompletedCells();
            Q_EMIT taskListIteration(0, 1);
        });
        connect(
            repeater, &ATaskListRepeater::iteration, this, &RepeatGridDrawer::taskListIteration);
        connect(
            repeater, &ATaskListRepeater::cellCompleted, this, &RepeatGridDrawer::onCellCompleted);
    }
    if (list) {
        connect(list, &ProgramTaskList::hasEnabledTasksChanged, this, &RepeatGridDrawer::refresh);
        connect(list, &RepeatTaskListAttributes::changed, this, &RepeatGridDrawer::refresh);
    }
    // Runs for a null list too, which empties the grid.
    refresh();
}

void RepeatGridDrawer::refresh()
{
    const bool shown = m_taskList && m_taskList->isGridMode() && m_taskList->hasEnabledTasks();
    applyAttributes(shown ? m_taskList.data() : nullptr);
}

void RepeatGridDrawer::applyAttributes(const RepeatTaskListAttributes *attributes)
{
    // Zero sizes stay when there are no attributes, so updateData then yields no borders and no
    // crosses. The colours are read anew on the way.
    clearGrid();
    if (attributes) {
        m_gridOrigin[0] = attributes->gridOriginXMpos();
        m_gridOrigin[1] = attributes->gridOriginYMpos();
        m_gridSize[0] = attributes->gridSizeX();
        m_gridSize[1] = attributes->gridSizeY();
        m_cellSize[0] = attributes->cellSizeX();
        m_cellSize[1] = attributes->cellSizeY();
        // The passes before the current one are done.
        const int pass = attributes->iteration();
        const QPointF none(0, 0);
        // Passes count from 1 and cells from 0: at pass 3 cells 0 and 1 are done and cell 2 is
        // current.
        for (int i = 0; i < pass - 1; ++i)
            m_doneCells.append(attributes->cellOffset(i, none));
        m_currentCell = attributes->cellOffset(pass - 1, none);
    }
    updatePosition();
    update();
}

void RepeatGridDrawer::clearGrid()
{
    m_gridSize[0] = m_gridSize[1] = 0;
    m_currentCell = QPointF(0, 0);
    m_cellSize[0] = m_cellSize[1] = 0;
    m_gridOrigin[0] = m_gridOrigin[1] = 0;
    updateColors();
    clearCompletedCells();
}

void RepeatGridDrawer::clearCompletedCells() { m_doneCells.clear(); }

void RepeatGridDrawer::onCellCompleted()
{
    // Only applyAttributes moves the current cell, so the settings must be applied again between
    // two completions, or the same cell is added twice.
    m_doneCells.append(m_currentCell);
    update();
}

void RepeatGridDrawer::updatePosition()
{
    const controller::CncStatus *status = cncStatus();
    const Vector6D offset = status ? status->workOffset() : Vector6D();
    setPosition(
        QVector3D(float(m_gridOrigin[0]) - offset[0], float(m_gridOrigin[1]) - offset[1], 0));
}

void RepeatGridDrawer::updateColors()
{
    const MainSettings *settings = mainSettings();
    QColor color;
    if (settings)
        color.setNamedColor(settings->colour(QStringLiteral("GCodeGrid")));
    m_gridColor = color;
    m_doneColor = color;
}

bool RepeatGridDrawer::updateData()
{
    lines.clear();
    const auto addSegment = [this](double x1, double y1, double x2, double y2, const QColor &color,
                                VertexData::Type type) {
        VertexData vertex;
        vertex.color = colorToVector3D(color);
        vertex.type = type;
        // Both ends carry the segment's start in data; only position differs between them.
        vertex.data = QVector3D(float(x1), float(y1), 0);
        vertex.position = vertex.data;
        lines.append(vertex);
        vertex.position = QVector3D(float(x2), float(y2), 0);
        lines.append(vertex);
    };
    const int nx = m_gridSize[0];
    const int ny = m_gridSize[1];
    const double sx = m_cellSize[0];
    const double sy = m_cellSize[1];
    // A single cell has no borders to show.
    if (nx > 1 || ny > 1) {
        // One border more than cells: 3 by 2 cells of 100 by 50 give four lines of length 100
        // along Y and three of length 300 along X.
        for (int i = 0; i <= nx; ++i)
            addSegment(i * sx, 0, i * sx, ny * sy, m_gridColor, VertexData::Dash);
        for (int j = 0; j <= ny; ++j)
            addSegment(0, j * sy, nx * sx, j * sy, m_gridColor, VertexData::Dash);
    }
    for (const QPointF &cell : qAsConst(m_doneCells)) {
        // Done cells include the grid's origin, which the drawable's position adds again: a cell
        // at 150 with the origin at 50 is drawn from 100.
        const double dx = cell.x() - m_gridOrigin[0];
        const double dy = cell.y() - m_gridOrigin[1];
        addSegment(dx + sx, dy, dx, dy + sy, m_doneColor, VertexData::Line);
        addSegment(dx, dy, dx + sx, dy + sy, m_doneColor, VertexData::Line);
    }
    return true;
}
