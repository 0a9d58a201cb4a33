/*
 * Builds a column of labelled combo boxes, one per axis, for settings whose keys follow each other
 * in axis order. All boxes offer the same items, and the data of an item is the number kept in the
 * configuration. Loading selects items by that number, and storing writes the selected data for
 * the rows that updateAxes left visible.
 */
#include "ui/cncproperties/axescomboline.h"

#include "controller/axisid.h"
#include "controller/config/config.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

BaseAxesComboLine::BaseAxesComboLine(QBoxLayout *layout, const Items &items)
    : m_parent(layout->parentWidget())
    , m_box(new QVBoxLayout)
    , m_items(items)
{
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(2);
    m_box->addItem(new QSpacerItem(60, 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
    // The parent layout takes ownership of m_box here; the rows are children of the layout's
    // parent widget.
    layout->addLayout(m_box);
    for (int axis = 0; axis < axisCount; ++axis)
        addRow(axis);
    m_box->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

void BaseAxesComboLine::addRow(int axis)
{
    auto *row = new QWidget(m_parent);
    auto *rowBox = new QHBoxLayout(row);
    rowBox->setContentsMargins(0, 0, 0, 0);
    rowBox->setSpacing(4);
    auto *label = new QLabel(axisLabelText(axisName(axis)), row);
    auto *comboBox = new QComboBox(row);
    comboBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    for (const auto &item : qAsConst(m_items))
        comboBox->addItem(item.first, item.second);
    rowBox->addWidget(label);
    rowBox->addWidget(comboBox);
    rowBox->addStretch();
    m_box->addWidget(row);
    // Rows, labels and combo boxes are appended together, so one axis number indexes all three
    // lists.
    m_rows << row;
    m_labels << label;
    m_comboBoxes << comboBox;
    addAxisEntry({ row });
}

void BaseAxesComboLine::updateAxes(controller::CncDataProvider *provider)
{
    AxesWidget::updateAxes(provider);
    const int count = axesCount(provider);
    for (int axis = 0; axis < m_rows.size(); ++axis) {
        // A count of 3 shows X, Y and Z and hides the rest.
        const bool shown = axis < count;
        m_rows.at(axis)->setVisible(shown);
        m_labels.at(axis)->setVisible(shown);
        m_comboBoxes.at(axis)->setVisible(shown);
    }
}

void BaseAxesComboLine::selectValue(int row, int value)
{
    if (row < 0 || row >= m_comboBoxes.size())
        return;
    QComboBox *comboBox = m_comboBoxes.at(row);
    // For a value no item carries, findData returns -1 and qMax turns it into 0, so the first item
    // is selected. A later store then writes that item's data instead of the value loaded.
    comboBox->setCurrentIndex(qMax(0, comboBox->findData(value)));
}

void BaseAxesComboLine::loadKeys(const controller::config::Config *config, int firstKey)
{
    // The text is checked before conversion, because toInt alone would turn bad text into a plain
    // 0.
    forEachAxisKey(config, firstKey, [this](int axis, const QString &text) {
        controller::config::checkInt(text);
        selectValue(axis, text.toInt());
    });
}

void BaseAxesComboLine::storeKeys(controller::config::Config *config, int firstKey) const
{
    for (int axis = 0; axis < m_rows.size(); ++axis) {
        // A hidden axis is skipped, so its key keeps what the configuration held instead of being
        // written as 0.
        if (isEntryWidgetHidden(m_rows.at(axis)))
            continue;
        const QComboBox *comboBox = m_comboBoxes.value(axis);
        // The row number is the offset from the first key: Z, row 2, goes to firstKey + 2. A box
        // with no current item has no data and stores 0.
        config->set(firstKey + axis, comboBox ? comboBox->currentData().toInt() : 0);
    }
}
