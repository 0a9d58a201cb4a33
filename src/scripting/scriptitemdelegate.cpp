/*
 * Connects a table view's editing cycle to the script editor: the view has the editor created,
 * filled from the edit role, placed, and read back into the model. Painting is done entirely here,
 * without the base class, and shows as many lines of the display text as the cell can hold.
 */
#include "scriptitemdelegate.h"

#include "scripting/scripteditorform.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

ScriptItemDelegate::ScriptItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

QWidget *ScriptItemDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new ScriptEditorForm(parent, true);
    // Tied to the object's destruction, so editorDestroyed follows however the view gets rid of
    // the editor.
    connect(editor, &QObject::destroyed, this, &ScriptItemDelegate::editorDestroyed);
    // The signal is not const but createEditor is, hence the cast; it goes out before the view has
    // filled the editor.
    Q_EMIT const_cast<ScriptItemDelegate *>(this)->editorCreated();
    return editor;
}

void ScriptItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *form = qobject_cast<ScriptEditorForm *>(editor))
        form->setText(index.data(Qt::EditRole).toString());
}

void ScriptItemDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *form = qobject_cast<ScriptEditorForm *>(editor))
        model->setData(index, form->text(), Qt::EditRole);
}

void ScriptItemDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    const auto *view = qobject_cast<const QTableView *>(option.widget);
    if (!view)
        return;
    QRect area = option.rect;
    // The editor uses the viewport's coordinates, so 0 is its upper edge, whatever the row. With a
    // view 400 high, a header of 24 and a frame of 1, the height is 400 - 24 - 2 - 1 = 373.
    area.setTop(0);
    area.setHeight(
        view->height() - view->horizontalHeader()->height() - 2 * view->frameWidth() - 1);
    // Only the left edge moves, so the editor grows by the width of section 2: a cell starting at
    // 300 beside a section of 120 gives a left edge of 180.
    if (view->horizontalHeader()->count() > 2)
        area.setLeft(area.left() - view->horizontalHeader()->sectionSize(2));
    editor->setGeometry(area);
}

void ScriptItemDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.state & QStyle::State_HasFocus;
    const QPalette::ColorGroup group
        = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    if (!text.isEmpty()) {
        const QRect textArea = option.rect.adjusted(4, 4, -4, -4);
        const QStringList lines = text.split(QLatin1Char('\n'));
        // A cell 60 high leaves 52 for text; at a line spacing of 15 that is 3 lines, so a script
        // of 5 shows two lines and "...".
        const int fitting = textArea.height() / QFontMetrics(option.font).lineSpacing();
        const int shown = qMin(fitting, lines.size());
        if (shown > 0) {
            QString output;
            for (int i = 0; i < shown; ++i) {
                // A cut script ends in "..." so that nobody takes it for whole.
                const bool cutHere = i == shown - 1 && shown < lines.size();
                output += (cutHere ? QStringLiteral("...") : lines.at(i)) + QLatin1Char('\n');
            }
            painter->save();
            painter->setFont(option.font);
            // A selected cell without the focus keeps the normal text colour.
            painter->setPen(option.palette.color(
                group, selected && focused ? QPalette::HighlightedText : QPalette::WindowText));
            painter->drawText(textArea, Qt::AlignLeft | Qt::AlignTop, output);
            painter->restore();
        }
    }
    if (focused) {
        painter->save();
        painter->setPen(Qt::DotLine);
        const QRect &r = option.rect;
        // The outline is drawn one pixel beyond the rectangle at the right and bottom, so these
        // offsets keep it inside the cell.
        painter->drawRect(
            QRect(QPoint(r.left() + 1, r.top()), QPoint(r.right() - 2, r.bottom() - 1)));
        painter->restore();
    }
}
