/*
 * Puts a filter proxy between the record model and the table, and keeps the view on the newest row
 * if it was there already. addLogs() feeds the model, the proxy passes on what the menu's level
 * filter accepts, and the resulting insertion signal decides about scrolling. New rows do not
 * scroll a hidden view; hideEvent() and showEvent() carry the position across instead.
 */
#include "logwidget.h"

#include "logmenu.h"
#include "logtablemodel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QSortFilterProxyModel>

namespace logger {

LogWidget::LogWidget(LogsWidget *owner, bool allTab, QWidget *parent)
    : QTableView(parent)
    , Postable(this)
    , m_owner(owner)
{
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAutoScroll(true);
    setTabKeyNavigation(false);
    setDropIndicatorShown(false);
    setDragDropOverwriteMode(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTextElideMode(Qt::ElideMiddle);
    setShowGrid(true);
    setGridStyle(Qt::DotLine);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    horizontalHeader()->setDefaultSectionSize(130);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setMinimumSectionSize(20);
    verticalHeader()->setHighlightSections(false);

    m_model = new LogTableModel(owner, allTab, this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setFilterKeyColumn(LogTableModel::TypeColumn);
    m_proxy->setSourceModel(m_model);
    // Must come before hideColumn(), which needs the model's columns to exist.
    setModel(m_proxy);
    // A category tab shows only its own category.
    if (!allTab)
        hideColumn(LogTableModel::SubTypeColumn);

    m_menu = new LogMenu(m_model, m_proxy, this);
    // Listens to the proxy, not the model, so rows the filter rejects do not cause a scroll.
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &LogWidget::onRowsInserted);
}

LogWidget::~LogWidget() = default;

void LogWidget::addLogs(const TLogs &logs) { m_model->addLogs(logs); }

void LogWidget::contextMenuEvent(QContextMenuEvent *event)
{
    m_menu->popup(viewport()->mapToGlobal(event->pos()), selectedText());
}

QString LogWidget::selectedText() const
{
    QStringList lines;
    const QModelIndexList rows = selectionModel()->selectedRows(LogTableModel::TypeColumn);
    for (const QModelIndex &row : rows) {
        if (!row.isValid())
            continue;
        // The cells are read through the model, so the category is copied even in a category tab,
        // where its column is hidden.
        QStringList cells;
        for (int column = LogTableModel::TypeColumn; column < LogTableModel::LastColumn; ++column)
            cells.append(row.siblingAtColumn(column).data().toString());
        lines.append(cells.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

void LogWidget::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    if (m_stickToBottom)
        post([this] { scrollToBottom(); });
}

void LogWidget::hideEvent(QHideEvent *event)
{
    // onRowsInserted() ignores a hidden view, so this flag is what lets showEvent() catch up with
    // rows that came meanwhile. Switching to another tab hides the view too.
    m_stickToBottom = isAtBottom();
    QTableView::hideEvent(event);
}

// Follows new rows only while the last row was showing, so that reading older
// rows is not interrupted.
void LogWidget::onRowsInserted()
{
    if (!isVisible())
        return;
    if (isAtBottom())
        post([this] { scrollToBottom(); });
}

bool LogWidget::isAtBottom() const
{
    // A table that fits its viewport has value and maximum both 0, so it counts as being at the
    // bottom.
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

} // namespace logger
