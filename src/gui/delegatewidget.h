#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QMouseEvent;

// An item delegate for cells that are small forms: every cell is painted by
// rendering one hidden template widget filled with the cell's data, and is
// edited with a live widget of the same kind. One left click opens the editor
// and works the control under the pointer.
class DelegateWidget : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // parent is the view.
    explicit DelegateWidget(QObject *parent = nullptr);
    ~DelegateWidget() override;

    void setMargins(int left, int top, int right, int bottom);
    // Table views take their default row height from the template widget.
    void setAdjustRowHeight(bool adjust);
    QObject *view() const { return m_view; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

protected:
    // A new widget of the cell's kind.
    virtual QWidget *createWidget(QWidget *parent) const = 0;
    // Fills widget from index.
    virtual void setWidgetData(QWidget *widget, const QModelIndex &index) const = 0;

    // The last index handed to an editor.
    const QModelIndex &editedIndex() const { return m_editedIndex; }

private:
    void ensureTemplateWidget();
    void updateRowHeight();
    void forwardMouseEvent(const QMouseEvent *event);
    QRect widgetRect(const QRect &cell) const;

    QPointer<QObject> m_view;
    QPointer<QWidget> m_templateWidget;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    int m_rowHeight = 0;
    mutable QModelIndex m_editedIndex;
    QPointer<QWidget> m_activeEditor;
    bool m_adjustRowHeight = false;
};
