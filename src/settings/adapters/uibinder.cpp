/*
 * Shows a radio button checked or unchecked even where exclusivity would refuse a plain uncheck.
 * setRadioChecked asks exclusiveSet which buttons compete with this one, and the number of others
 * decides between checking the partner and forcing the uncheck.
 */
#include "uibinder.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace ui_binders {

namespace {

// The buttons that exclude this one: its group's, or the auto-exclusive
// buttons of its parent.
QList<QAbstractButton *> exclusiveSet(QRadioButton *button)
{
    if (QButtonGroup *group = button->group())
        return group->exclusive() ? group->buttons() : QList<QAbstractButton *> {};
    if (!button->autoExclusive() || !button->parentWidget())
        return {};
    QList<QAbstractButton *> buttons;
    const QList<QAbstractButton *> siblings
        = button->parentWidget()->findChildren<QAbstractButton *>(
            QString(), Qt::FindDirectChildrenOnly);
    for (QAbstractButton *sibling : siblings) {
        if (sibling->autoExclusive() && sibling->isCheckable())
            buttons << sibling;
    }
    return buttons;
}

} // namespace

void setRadioChecked(QRadioButton *button, bool checked)
{
    if (checked) {
        button->setChecked(true);
        return;
    }
    QList<QAbstractButton *> others = exclusiveSet(button);
    others.removeAll(button);
    // In a pair A and B, unchecking A checks B, even if A was unchecked already. Among three there
    // is no single partner, so the code below may leave none checked.
    if (others.size() == 1) {
        others.constFirst()->setChecked(true);
        return;
    }
    if (!button->isChecked())
        return;
    QButtonGroup *group = button->group();
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    // Qt keeps the checked button of an exclusive set checked, so both kinds of exclusivity are
    // lifted for the call and then restored.
    if (groupExclusive)
        group->setExclusive(false);
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(autoExclusive);
    if (groupExclusive)
        group->setExclusive(true);
}

} // namespace ui_binders
