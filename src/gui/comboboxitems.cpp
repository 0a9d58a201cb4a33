/*
 * Steps through combo boxes, reads them as numbers and converts their contents to and from string
 * lists. Separators and custom items share one layout: the first separator ends the ordinary
 * items, and customMark in the item data tells a custom item from the others. keepComboCustomValue
 * writes the same layout, so a list from comboBoxItems can be given back to setComboBoxItems.
 */
#include "comboboxitems.h"

#include <QComboBox>

namespace {

const int customMark = 1;

bool isCustom(const QComboBox *box, int index)
{
    const QVariant data = box->itemData(index);
    return data.type() == QVariant::Int && data.toInt() == customMark;
}

// Steps by step until the current text is not empty; stops at the end of the
// list, so an empty box or a run of separators ends the walk.
void selectComboItem(QComboBox *box, int step)
{
    while (box->count() > 0) {
        // In a list of "a", a separator and "b", a step of 1 from index 0 passes 1, whose text is
        // empty, and stops at 2.
        const int index = qBound(0, box->currentIndex() + step, box->count() - 1);
        const bool atEnd = index == box->currentIndex();
        box->setCurrentIndex(index);
        if (!box->currentText().isEmpty() || atEnd)
            return;
    }
}

} // namespace

void selectNextComboItem(QComboBox *box) { selectComboItem(box, 1); }

void selectPreviousComboItem(QComboBox *box) { selectComboItem(box, -1); }

double comboBoxValue(const QComboBox *box)
{
    QString text = box->currentText();
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

void keepComboCustomValue(QComboBox *box, bool editable)
{
    if (!editable && box->currentText() != box->itemText(box->currentIndex())) {
        // Read before the removal below, since removing the current item changes the edit text.
        const QString typed = box->currentText();
        const int last = box->count() - 1;
        if (last >= 0 && isCustom(box, last)) {
            // The last item goes first, so that last - 1 still names its separator.
            box->removeItem(last);
            box->removeItem(last - 1);
        }
        box->insertSeparator(box->count());
        box->addItem(typed, customMark);
        box->setCurrentIndex(box->count() - 1);
    }
    box->setEditable(editable);
}

void setComboBoxItems(QComboBox *box, const QStringList &items)
{
    if (items.isEmpty())
        return;
    box->clear();
    bool custom = false;
    for (const QString &item : items) {
        if (item.isEmpty()) {
            box->insertSeparator(box->count());
            custom = true;
        } else if (custom) {
            box->addItem(item, customMark);
        } else {
            box->addItem(item);
        }
    }
}

QStringList comboBoxItems(const QComboBox *box)
{
    QStringList items;
    items.reserve(box->count());
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}
