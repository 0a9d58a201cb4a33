/*
 * Copies colours between a settings map and a list of pickers, matching each picker to its entry
 * by object name.
 */
#include "colorpickerbinder.h"

#include "gui/colorpicker.h"

namespace ui_binders {

ColorPickerBinder::ColorPickerBinder(
    const QList<ColorPicker *> &pickers, BaseAttribute<QMap<QString, QString>> *colors)
    : GenericUIBinder(pickers, new StorageFilter<QMap<QString, QString>>(colors))
{ }

QString ColorPickerBinder::colorKey(const ColorPicker *picker)
{
    // For example, "clpText" gives "Text"; the first three characters are dropped without looking
    // at them.
    return picker->objectName().mid(3);
}

void ColorPickerBinder::save()
{
    QMap<QString, QString> colors = filter().get();
    for (const ColorPicker *picker : widget()) {
        // find() adds no entry, unlike operator[], so a picker whose key is unknown writes
        // nothing.
        const auto entry = colors.find(colorKey(picker));
        // A text that is no colour stays as it was stored.
        if (entry != colors.end() && picker->color().isValid())
            *entry = picker->color().name(QColor::HexRgb);
    }
    filter().set(colors);
}

void ColorPickerBinder::load()
{
    const QMap<QString, QString> colors = filter().get();
    for (ColorPicker *picker : widget()) {
        const auto entry = colors.constFind(colorKey(picker));
        if (entry != colors.cend())
            picker->setColor(QColor(*entry));
    }
}

} // namespace ui_binders
