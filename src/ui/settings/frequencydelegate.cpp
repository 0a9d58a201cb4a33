/*
 * Lets the base class choose the cell editor, then limits a line editor to the range below.
 */
#include "frequencydelegate.h"

#include <QIntValidator>
#include <QLineEdit>

namespace {

constexpr int lowestFrequency = 1;
constexpr int highestFrequency = 100;

} // namespace

QWidget *FrequencyDelegate::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Other editors pass unchanged; the line editor owns its validator.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setValidator(new QIntValidator(lowestFrequency, highestFrequency, line));
    return editor;
}
