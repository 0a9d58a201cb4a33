/*
 * Builds rows of axis check boxes and converts between their states and an integer mask in the
 * configuration. Loading reads the key's text and sets the boxes; storing collects the boxes of
 * visible columns and passes the mask to the subclass's writeMask. A box's place in the list is
 * its bit number, so updateAxes must have settled which columns are visible before a store.
 */
#include "ui/cncproperties/axescbsline.h"

#include "controller/axisid.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QWidget>

namespace {

constexpr int columnSpacing = 10;
// Entries of the second X and Y motors in the direction line.
constexpr int secondMotorEntry = 8;

} // namespace

BaseAxesCbsLine::BaseAxesCbsLine(QBoxLayout *layout, int firstSpacing, bool hasContainer)
    : AxesWidget(hasContainer ? layout->parentWidget() : nullptr)
    , m_layout(layout)
{
    for (int axis = 0; axis < axisCount; ++axis)
        addColumn(
            layout->count(), layout, axisName(axis), axis == 0 ? firstSpacing : columnSpacing);
    // The stretching spacer takes the spare width and keeps the columns together at the left.
    insertSpacer(layout, layout->count(), columnSpacing, QSizePolicy::Expanding);
}

// The index only decides where the column appears. The check box and the axis entry are both
// appended, so the order of the calls fixes the bit, and the two lists must grow together because
// store reads them by the same position.
void BaseAxesCbsLine::addColumn(int index, QBoxLayout *layout, const QString &name, int spacing)
{
    auto *column = new QWidget(layout->parentWidget());
    auto *box = new QHBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    insertSpacer(box, 0, spacing, QSizePolicy::Fixed);
    auto *checkBox = new QCheckBox(axisLabelText(name), column);
    // The box stands to the right of its text.
    checkBox->setLayoutDirection(Qt::RightToLeft);
    box->insertWidget(1, checkBox);
    m_checkBoxes << checkBox;
    layout->insertWidget(index, column);
    addAxisEntry({ column });
}

void BaseAxesCbsLine::setMask(const int &mask)
{
    // Mask 5 checks boxes 0 and 2, X and Z, and clears the others.
    for (int i = 0; i < m_checkBoxes.size(); ++i)
        m_checkBoxes.at(i)->setChecked((quint32(mask) >> (i % 32)) & 1u);
}

void BaseAxesCbsLine::store(controller::config::Config *config)
{
    quint32 mask = 0;
    for (int i = 0; i < axisEntries().size(); ++i) {
        if (!isEntryWidgetHidden(axisEntries().at(i).first()) && m_checkBoxes.at(i)->isChecked())
            mask |= 1u << i;
    }
    writeMask(config, int(mask));
}

void BaseAxesCbsLine::loadMask(const controller::config::Config *config, int key)
{
    // Without a configuration or the key, the boxes stay as they are.
    if (!config || !config->contains(key))
        return;
    const QString text = config->text(key);
    controller::config::checkInt(text);
    setMask(text.toInt());
}

void BaseAxesCbsLine::writeMaskKey(controller::config::Config *config, int key, int mask)
{
    config->set(key, mask);
}

InvertStepDirCbs::InvertStepDirCbs(QBoxLayout *layout, int firstSpacing, bool hasContainer)
    : AxesCbsLine(layout, firstSpacing, hasContainer)
{
    // Bits 6 and 7 have no motor; their columns keep the bits of the second
    // motors at 8 and 9.
    addColumn(layout->count(), layout, QString(), columnSpacing);
    // These two calls take entries 6 and 7, so the next two get 8 and 9.
    addColumn(layout->count(), layout, QString(), columnSpacing);
    // In a layout that held nothing before, X2 goes in after X at 0 and pushes Y from 1 to 2, so
    // Y2 belongs at 3.
    addColumn(1, layout, QStringLiteral("X2"), columnSpacing);
    addColumn(3, layout, QStringLiteral("Y2"), columnSpacing);
}

void InvertStepDirCbs::updateAxes(controller::CncDataProvider *provider)
{
    // The base update comes first, so that the visibility set below for the second motors is the
    // one that remains.
    AxesCbsLine::updateAxes(provider);
    const controller::CncInfo *cncInfo = info(provider);
    for (const int axis : { int(controller::X), int(controller::Y) }) {
        const bool squared = cncInfo && cncInfo->isAutosquared(axis);
        checkBoxes().at(axis)->setText(
            squared ? axisName(axis) + QStringLiteral("1:") : axisLabelText(axisName(axis)));
        // X is 0 and Y is 1, which selects entries 8 and 9. Without controller information neither
        // counts as squared, and both are hidden.
        setEntryVisible(secondMotorEntry + axis, squared);
    }
}

void AutosquaringCbs::updateAxes(controller::CncDataProvider *provider)
{
    AxesCbsLine::updateAxes(provider);
    // With the whole row hidden, the boxes keep their enabled state.
    if (isHidden())
        return;
    const controller::CncInfo *cncInfo = info(provider);
    for (int i = 0; i < axisEntries().size(); ++i) {
        if (!isEntryWidgetHidden(axisEntries().at(i).first()))
            checkBoxes().at(i)->setEnabled(cncInfo && cncInfo->isAutosquared(i));
    }
}
