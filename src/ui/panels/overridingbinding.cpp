/*
 * Links a slider box and an override value by signals in both directions and makes one first copy
 * from value to box. Box setters are called only where the two differ, while the box's changes go
 * straight to the value's setters.
 */
#include "overridingbinding.h"

#include "gui/sliderbox.h"
#include "services/control/ioverriding.h"

namespace {

// The box is the context object, so these connections end with it. Each handler reads the value
// afresh when it runs.
void connectValueToBox(SliderBox *box, AOverridingValue *value)
{
    OverridingValueEvents *events = value->events();
    QObject::connect(events, &OverridingValueEvents::valueChanged, box, [box, value] {
        if (box->value() != value->value())
            box->setValue(value->value());
    });
    QObject::connect(events, &OverridingValueEvents::cncValueChanged, box, [box, value] {
        if (box->currentValue() != value->cncValue())
            box->setCurrentValue(value->cncValue());
    });
    QObject::connect(events, &OverridingValueEvents::enabledChanged, box, [box, value] {
        if (box->isChecked() != value->isEnabled())
            box->setChecked(value->isEnabled());
    });
}

// Only the wanted value and the on/off state go back; the controller's value is for display.
void connectBoxToValue(SliderBox *box, AOverridingValue *value)
{
    // The value's events object is the receiver: the connections end with it.
    QObject::connect(box, &SliderBox::valueChanged, value->events(),
        [box, value] { value->setValue(box->value()); });
    QObject::connect(box, &SliderBox::toggled, value->events(),
        [value](bool checked) { value->setEnabled(checked); });
}

void copyValueToBox(SliderBox *box, const AOverridingValue *value)
{
    if (box->value() != value->value())
        box->setValue(value->value());
    if (box->currentValue() != value->cncValue())
        box->setCurrentValue(value->cncValue());
    if (box->isChecked() != value->isEnabled())
        box->setChecked(value->isEnabled());
}

} // namespace

void bindOverridingValue(SliderBox *box, AOverridingValue *value, FirstCopy order)
{
    // With either one missing nothing is connected or copied.
    if (!box || !value)
        return;
    connectValueToBox(box, value);
    if (order == FirstCopy::BeforeBoxSignals) {
        copyValueToBox(box, value);
        connectBoxToValue(box, value);
    } else {
        connectBoxToValue(box, value);
        copyValueToBox(box, value);
    }
}
