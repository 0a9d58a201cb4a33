/*
 * Draws a cell as a closed combo box and edits it through a real one. The view has an editor made,
 * setEditorData selects the current text and opens the list, and a pick emits commitData, upon
 * which the view calls setModelData, and then closeEditor. Positions in the list are what reaches
 * the model, so the items must keep the numbering of the choices.
 */
#include "ui/cncproperties/choicecelldelegate.h"

#include <QComboBox>
#include <QListView>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace {

// A property on the editor, so the mark lives and dies with that editor and not with the delegate,
// which serves many cells.
const char listOpened[] = "listOpened";

} // namespace

ChoiceCellDelegate::ChoiceCellDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_styleCombo(new QComboBox(qobject_cast<QWidget *>(parent)))
{
    // A child that is not hidden explicitly would appear together with its parent.
    m_styleCombo->hide();
}

ChoiceCellDelegate::~ChoiceCellDelegate()
{
    // One without a parent widget is this delegate's own.
    if (m_styleCombo && !m_styleCombo->parent())
        delete m_styleCombo.data();
}

void ChoiceCellDelegate::paintAsCombo(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The parent widget may already be gone while a view repaints.
    if (!m_styleCombo) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionComboBox box;
    box.rect = option.rect;
    box.state = option.state;
    box.editable = false;
    box.currentText = index.data(Qt::DisplayRole).toString();
    QStyle *style = m_styleCombo->style();
    // The frame and arrow come first; the label step then draws the text over them.
    style->drawComplexControl(QStyle::CC_ComboBox, &box, painter, m_styleCombo);
    style->drawControl(QStyle::CE_ComboBoxLabel, &box, painter, m_styleCombo);
}

QWidget *ChoiceCellDelegate::createCombo(QWidget *parent, const QStringList &choices) const
{
    auto *combo = new QComboBox(parent);
    for (int position = 0; position < choices.size(); ++position)
        combo->addItem(choices.at(position), position);
    // A QComboBox's default popup is a QListView.
    if (auto *list = qobject_cast<QListView *>(combo->view())) {
        // Empty choices are hidden, not left out: with "A", "" and "C", picking "C" still gives 2.
        for (int position = 0; position < choices.size(); ++position)
            list->setRowHidden(position, choices.at(position).isEmpty());
    }
    auto *self = const_cast<ChoiceCellDelegate *>(this);
    // activated also fires when the current item is picked again, so the editor closes even
    // without a change.
    connect(combo, QOverload<int>::of(&QComboBox::activated), self, [self, combo] {
        // The commit must come first, while the editor still exists to be read. The cast is needed
        // because the signals are not const.
        Q_EMIT self->commitData(combo);
        Q_EMIT self->closeEditor(combo, QAbstractItemDelegate::NoHint);
    });
    return combo;
}

void ChoiceCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    // A text that is not in the list gives -1, which leaves the combo without a selection.
    combo->setCurrentIndex(combo->findText(index.data(Qt::DisplayRole).toString()));
    // Once: the view hands the data again when the pick changes the cell,
    // just before the editor closes.
    if (combo->property(listOpened).toBool())
        return;
    // Set before the list opens, so a call that arrives during the opening already finds the mark.
    combo->setProperty(listOpened, true);
    combo->showPopup();
}

void ChoiceCellDelegate::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentIndex(), Qt::EditRole);
}

void ChoiceCellDelegate::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index)
    editor->setGeometry(option.rect);
}
