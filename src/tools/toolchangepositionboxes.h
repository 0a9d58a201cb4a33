#pragma once

#include "util/vector.h"

class AtcParamsProvider;
class QDoubleSpinBox;
class QLabel;
class QWidget;

namespace controller {
class CncDataProxyProvider;
}

// The boxes both tool-change position editors share: X, Y and Z for a
// linear magazine, one rotary box for a carousel.
struct ToolChangePositionBoxes
{
    QWidget *linear = nullptr;
    QWidget *rotary = nullptr;
    QLabel *rotaryLabel = nullptr;
    QDoubleSpinBox *x = nullptr;
    QDoubleSpinBox *y = nullptr;
    QDoubleSpinBox *z = nullptr;
    QDoubleSpinBox *a = nullptr;

    // Shows the rows of the magazine kind and names the rotary row after the
    // changer's axis (": " without one).
    void updateAxisVisible(const AtcParamsProvider *params) const;
    // X, Y and Z within plus or minus $130, $131 and $132; the rotary box
    // within the travel of the carousel's axis. A configuration lacking one
    // of the three keys changes no range and logs one warning.
    void setRanges(
        controller::CncDataProxyProvider *provider, const AtcParamsProvider *params) const;
    // The boxes whose mask component is not 0; the rotary box only for a
    // carousel.
    void setValues(const Vector4D &position, const Vector4D &mask, bool carousel) const;
};
