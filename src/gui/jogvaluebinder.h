#pragma once

#include "jogvaluebox.h"
#include "settings/adapters/uibinder.h"

#include <QString>

namespace ui_binders {

// The value of a jog step or feed box, not its text: a text typed and not yet
// taken is none. A stored text that the box refuses is not read back: the
// setting takes its default again, and the box shows it unless that is
// continuous jogging, which never stands in for a distance: the box's finest
// step does, where its list has one.
class JogValue : public GenericUIBinder<JogValueBox *, QString>
{
public:
    using GenericUIBinder::GenericUIBinder;

    void save() override { filter().set(widget()->value()); }
    void load() override
    {
        JogValueBox *box = widget();
        if (box->setValue(filter().get()))
            return;
        filter().attribute()->reset();
        const QString fallback = filter().get();
        const QString finest = box->finestItem();
        box->setValue(box->numberOf(fallback) > 0 || finest.isEmpty() ? fallback : finest);
    }
};

} // namespace ui_binders
