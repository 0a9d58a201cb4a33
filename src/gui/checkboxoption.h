#pragma once

#include <QRect>
#include <QStyleOptionButton>

class QWidget;

// The style option of a check-box indicator centred in rect, taking its look
// from widget.
QStyleOptionButton makeCheckBoxOption(
    const QWidget *widget, const QRect &rect, bool checked, bool enabled);

// rect's indicator centred in the style's indicator size for option.
QRect centredCheckBoxIndicator(
    const QWidget *widget, const QStyleOptionButton &option, const QRect &rect);
