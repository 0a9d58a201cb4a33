#pragma once

#include <QMenu>

class QAction;
class QSortFilterProxyModel;

namespace logger {

class LogTableModel;

// The context menu of a log table: clear, copy the selected rows, and show
// only the ticked levels.
class LogMenu : public QMenu
{
    Q_OBJECT

public:
    LogMenu(LogTableModel *model, QSortFilterProxyModel *proxy, QWidget *parent = nullptr);
    ~LogMenu() override;

    // Shows the menu at the global position without waiting for it; Copy
    // offers the given text and is disabled when it is empty.
    void popup(const QPoint &globalPos, const QString &textToCopy);

    QAction *clearAction() const { return m_clear; }
    QAction *copyAction() const { return m_copy; }

private:
    void initialize();
    void retranslate();
    void applyFilter();

    QAction *m_clear = nullptr;
    QAction *m_copy = nullptr;
    QString m_textToCopy;
    LogTableModel *m_model;
    QSortFilterProxyModel *m_proxy;
};

} // namespace logger
