#pragma once

#include "settings/adapters/uibinder.h"

#include <QList>
#include <QMap>
#include <QString>

class ColorPicker;

namespace ui_binders {

// Ties colour pickers to the colour map: a picker named "clp" and a key edits
// that key's colour. Only keys the map holds are shown or written, so keys
// without a picker keep their texts; a save is one change of the whole map.
class ColorPickerBinder : public GenericUIBinder<QList<ColorPicker *>, QMap<QString, QString>>
{
public:
    // The pickers are borrowed.
    ColorPickerBinder(
        const QList<ColorPicker *> &pickers, BaseAttribute<QMap<QString, QString>> *colors);

    void save() override;
    void load() override;

    // The picker's key: its object name without "clp".
    static QString colorKey(const ColorPicker *picker);
};

} // namespace ui_binders
