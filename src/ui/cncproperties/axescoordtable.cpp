/*
 * Lays out one row per axis in a grid, with a label cell, a spin box and a unit label, and moves
 * the numbers between the spin boxes and six consecutive configuration keys. A second table can
 * join the first one's grid and container, so the first must be built before it and outlive it.
 * Updating the axes sets which rows are visible, and storing reads that same visibility back, so
 * the update has to come before a store. The unit labels are refreshed by the same update and
 * afterwards by the axis's own signal.
 */
#include "ui/cncproperties/axescoordtable.h"

#include "controller/axes.h"
#include "controller/axisid.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"

#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QWidget>

// Without a container the table never counts as hidden as a whole; only its rows can be hidden.
BaseAxesCoordTable::BaseAxesCoordTable(QBoxLayout *layout, int spacing, bool hasContainer)
    : AxesWidget(hasContainer ? layout->parentWidget() : nullptr)
    , m_spacing(spacing)
{
    insertSpacer(layout, layout->count(), spacing, QSizePolicy::Fixed);
    m_grid = new QGridLayout;
    // The grid joins the layout before any row is made, because addRow takes the parent for its
    // widgets from the grid.
    layout->addLayout(m_grid);
    for (int axis = 0; axis < axisCount; ++axis)
        addRow(axis, 0);
    insertSpacer(layout, layout->count(), 10, QSizePolicy::Expanding);
}

// The unit format is copied here, so a later change on the first table does not reach this one.
// The gap is halved: a first table with 60 gives 30.
BaseAxesCoordTable::BaseAxesCoordTable(BaseAxesCoordTable *firstTable)
    : AxesWidget(firstTable->container())
    , m_firstTable(firstTable)
    , m_unitFormat(firstTable->m_unitFormat)
    , m_grid(firstTable->m_grid)
    , m_spacing(firstTable->m_spacing / 2)
{
    // Read once before the loop, since adding cells raises the count. The first table fills
    // columns 0 to 2, so this one starts at 3.
    const int column = m_grid->columnCount();
    for (int axis = 0; axis < axisCount; ++axis)
        addRow(axis, column);
}

void BaseAxesCoordTable::addRow(int axis, int firstColumn)
{
    QWidget *parent = m_grid->parentWidget();
    auto *cell = new QWidget(parent);
    auto *cellBox = new QHBoxLayout(cell);
    cellBox->setContentsMargins(0, 0, 0, 0);
    // The gap sits inside the label cell and so disappears together with its row.
    if (m_firstTable)
        insertSpacer(cellBox, 0, m_spacing, QSizePolicy::Fixed);
    auto *label = new QLabel(axisLabelText(axisName(axis)), cell);
    cellBox->addWidget(label);

    auto *spinBox = new QDoubleSpinBox(parent);
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinBox->setDecimals(3);
    spinBox->setRange(1, 99999);

    auto *unit = new QLabel(parent);

    m_grid->addWidget(cell, axis, firstColumn);
    m_grid->addWidget(spinBox, axis, firstColumn + 1);
    m_grid->addWidget(unit, axis, firstColumn + 2);
    m_axisLabels << label;
    m_spinBoxes << spinBox;
    m_unitLabels << unit;
    // The label cell has to stay first in the entry: isRowHidden judges the whole row by it.
    addAxisEntry({ cell, spinBox, unit });
}

void BaseAxesCoordTable::setDecimals(int decimals)
{
    for (QDoubleSpinBox *spinBox : qAsConst(m_spinBoxes))
        spinBox->setDecimals(decimals);
}

void BaseAxesCoordTable::setRange(double minimum, double maximum)
{
    for (QDoubleSpinBox *spinBox : qAsConst(m_spinBoxes))
        spinBox->setRange(minimum, maximum);
}

void BaseAxesCoordTable::updateAxes(controller::CncDataProvider *provider)
{
    AxesWidget::updateAxes(provider);
    updateUnitLabels(provider);
}

void BaseAxesCoordTable::updateUnitLabels(controller::CncDataProvider *provider)
{
    controller::Axes *all = axes(provider);
    if (!all)
        return;
    for (int axis = 0; axis < m_unitLabels.size(); ++axis) {
        controller::Axis *source = all->at(axis);
        if (!source)
            continue;
        QLabel *label = m_unitLabels.at(axis);
        // Dropping the old link first keeps repeated updates from stacking handlers on the same
        // label.
        QObject::disconnect(source, nullptr, label, nullptr);
        const QString format = m_unitFormat;
        const auto show
            = [label, source, format] { label->setText(format.arg(source->unitsText())); };
        // The label is the context object, so the connection ends with it and the captured pointer
        // is not used afterwards. The format is captured by value; a new one shows after the next
        // update.
        QObject::connect(source, &controller::Axis::typeChanged, label, show);
        show();
    }
}

bool BaseAxesCoordTable::isRowHidden(int axis) const
{
    return isEntryWidgetHidden(axisEntries().at(axis).first());
}

void BaseAxesCoordTable::loadKeys(const controller::config::Config *config, int firstKey)
{
    forEachAxisKey(config, firstKey, [this](int axis, const QString &text) {
        controller::config::checkDouble(text);
        m_spinBoxes.at(axis)->setValue(text.toDouble());
    });
}

void BaseAxesCoordTable::storeKeys(controller::config::Config *config, int firstKey) const
{
    for (int axis = 0; axis < m_spinBoxes.size(); ++axis) {
        // The key of a hidden row is left untouched in the configuration.
        if (!isRowHidden(axis))
            config->set(firstKey + axis, m_spinBoxes.at(axis)->value());
    }
}

HomePullOff2Tbl::HomePullOff2Tbl(BaseAxesCoordTable *firstTable)
    : AxesCoordTable(firstTable)
{
    for (int axis = 0; axis < axisCount; ++axis)
        axisLabels().at(axis)->setText(axisName(axis) + QStringLiteral("2:"));
}

void HomePullOff2Tbl::updateAxes(controller::CncDataProvider *provider)
{
    // This pass shows every row the controller has an axis for. The loop below only hides rows
    // that are still shown, so without it a row hidden earlier would never come back.
    AxesWidget::updateAxes(provider);
    updateUnitLabels(provider);
    const controller::CncInfo *cncInfo = info(provider);
    if (!isHidden()) {
        for (int axis = 0; axis < axisEntries().size(); ++axis) {
            // With four axes of which only Y is autosquared, just the Y row stays. Without
            // controller information no row does.
            if (!isRowHidden(axis))
                setEntryVisible(axis, cncInfo && cncInfo->isAutosquared(axis));
        }
    }
    // Runs last because it reads the final row state: in that example the first table shows Y1:
    // and keeps X:, Z: and A:.
    for (int axis = 0; axis < axisEntries().size(); ++axis) {
        firstTable()->axisLabels().at(axis)->setText(isRowHidden(axis)
                ? axisLabelText(axisName(axis))
                : axisName(axis) + QStringLiteral("1:"));
    }
}
