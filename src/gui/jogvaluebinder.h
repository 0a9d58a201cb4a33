#pragma once

#include "jogvaluebox.h"
#include "settings/adapters/uibinder.h"

#include <QString>

namespace ui_binders {

// The value of a jog step or feed box, not its text: a text typed and not yet
// taken is none. A stored text that the box refuses is not read back: the
// setting takes its default again, which the box shows.
class JogValue : public GenericUIBinder<JogValueBox *, QString>
{
public:
    using GenericUIBinder::GenericUIBinder;

    void save() override { filter().set(widget()->value()); }
    void load() override
    {
        if (widget()->setValue(filter().get()))
            return;
        filter().attribute()->reset();
        widget()->setValue(filter().get());
    }
};

} // namespace ui_binders
