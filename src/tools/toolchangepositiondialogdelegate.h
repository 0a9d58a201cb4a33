#pragma once

#include "util/vector.h"

#include <QStyledItemDelegate>

class AtcParamsProvider;
namespace controller {
class CncDataProxyProvider;
}

// Edits a tool-change position cell (a Vector4D) in the position dialog and
// shows it as "X; Y; Z", or the rotary position alone for a carousel. OK
// writes what the dialog shows; Cancel leaves the cell as it was.
class ToolChangePositionDialogDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ToolChangePositionDialogDelegate(
        QObject *parent, controller::CncDataProxyProvider *provider, AtcParamsProvider *params);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    // Only the components the dialog shows; the others are written as 0.
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

    QString positionText(const Vector4D &position) const;

protected:
    // The dialog's OK and Cancel decide; focus leaving it commits nothing.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    controller::CncDataProxyProvider *m_provider;
    AtcParamsProvider *m_params;
};
