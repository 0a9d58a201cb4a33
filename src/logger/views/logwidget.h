#pragma once

#include "logger/logrecord.h"
#include "util/postable.h"

#include <QTableView>

class QSortFilterProxyModel;

namespace logger {

class LogMenu;
class LogTableModel;
class LogsWidget;

// One tab of the log window: the table of a category's records, following
// the newest row while it shows the last one.
class LogWidget : public QTableView, public Postable
{
    Q_OBJECT

public:
    // allTab: the [all] tab, which also shows the category column.
    LogWidget(LogsWidget *owner, bool allTab, QWidget *parent = nullptr);
    ~LogWidget() override;

    void addLogs(const logger::TLogs &logs);

    LogTableModel *logModel() const { return m_model; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    LogMenu *menu() const { return m_menu; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void onRowsInserted();
    bool isAtBottom() const;
    QString selectedText() const;

    LogTableModel *m_model;
    QSortFilterProxyModel *m_proxy;
    LogMenu *m_menu;
    LogsWidget *m_owner;
    bool m_stickToBottom = true;
};

} // namespace logger
