#pragma once

#include <QTableView>

// A table view whose size hint can carry a fixed width, so a layout gives the
// table the room its columns need.
class TableView : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

    // Also makes the view follow its contents' size.
    void setPreferredWidth(int width);

    QSize sizeHint() const override;

private:
    int m_preferredWidth = 256;
    bool m_usePreferredWidth = false;
};
