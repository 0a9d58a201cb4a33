#include "jogwidget.h"

#include "gui/guihelpers.h"
#include "input/hotkey/actions.h"

namespace {

const char overridedProperty[] = "overrided";

} // namespace

JogWidget::JogWidget(QWidget *parent)
    : QWidget(parent)
{
    setProperty(overridedProperty, false);
}

JogWidget::~JogWidget() = default;

void JogWidget::updateKeyboardControlMark()
{
    const hotkey::Actions *actions = hotkey::Actions::instance();
    const bool on = actions && actions->isEnabled();
    if (property(overridedProperty).toBool() == on)
        return;
    setProperty(overridedProperty, on);
    repolishWidget(this);
}
