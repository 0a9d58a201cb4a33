#pragma once

#include "comboboxitems.h"
#include "settings/adapters/uibinder.h"

#include <QStringList>

namespace ui_binders {

// The entries of a combo box as a list of texts. Loading an empty list keeps
// the entries; an empty text is a separator, the entries after it custom.
template <class W, class T = QStringList> class Items : public GenericUIBinder<W, T>
{
public:
    using GenericUIBinder<W, T>::GenericUIBinder;

    void save() override { this->filter().set(comboBoxItems(this->widget())); }
    void load() override { setComboBoxItems(this->widget(), this->filter().get()); }
};

} // namespace ui_binders
