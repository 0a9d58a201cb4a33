/*
 * Shows, bounds and fills a set of position boxes that the struct points to but does not delete.
 * The box and row pointers are used unchecked, so they must be set before any call. setRanges()
 * belongs before setValues(), because a spin box clamps a new value to its current range.
 */
#include "tools/toolchangepositionboxes.h"

#include "controller/axes.h"
#include "controller/cncdataprovider.h"
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "tools/atcparamsprovider.h"

#include <QDebug>
#include <QDoubleSpinBox>
#include <QLabel>

#include <stdexcept>

using controller::config::ConfigKeys;

void ToolChangePositionBoxes::updateAxisVisible(const AtcParamsProvider *params) const
{
    // Without parameters the linear boxes show.
    const bool carousel = params && params->isCarousel();
    linear->setVisible(!carousel);
    rotary->setVisible(carousel);
    const controller::Axis *axis = params ? params->rotaryAxis() : nullptr;
    rotaryLabel->setText((axis ? axis->name() : QString()) + QStringLiteral(": "));
}

void ToolChangePositionBoxes::setRanges(
    controller::CncDataProxyProvider *provider, const AtcParamsProvider *params) const
{
    const controller::config::Config *config = provider ? provider->config.object() : nullptr;
    double travel[3] = {};
    try {
        if (!config)
            throw std::runtime_error("no controller configuration");
        // All three first: a missing key changes no range.
        travel[0] = config->value<double>(ConfigKeys::MAX_TRAVEL_VALUE_X);
        travel[1] = config->value<double>(ConfigKeys::MAX_TRAVEL_VALUE_Y);
        travel[2] = config->value<double>(ConfigKeys::MAX_TRAVEL_VALUE_Z);
    } catch (const std::exception &error) {
        qWarning() << "Tool change position ranges kept:" << error.what();
        // Leaving here also keeps the rotary box's range, although that comes from the axis and
        // not from these keys.
        return;
    }
    x->setRange(-travel[0], travel[0]);
    y->setRange(-travel[1], travel[1]);
    z->setRange(-travel[2], travel[2]);
    const controller::Axis *axis = params ? params->rotaryAxis() : nullptr;
    // A non-null axis implies non-null params, so params needs no second check.
    if (axis && params->isCarousel())
        a->setRange(-axis->maxTravel(), axis->maxTravel());
}

void ToolChangePositionBoxes::setValues(
    const Vector4D &position, const Vector4D &mask, bool carousel) const
{
    QDoubleSpinBox *const linearBoxes[3] = { x, y, z };
    for (int i = 0; i < 3; ++i) {
        // The mask works as a flag per component: (1, 0, 1, 0) sets X and Z and leaves Y as it is.
        if (mask[i] != 0.0f)
            linearBoxes[i]->setValue(position[i]);
    }
    if (carousel && mask[3] != 0.0f)
        a->setValue(position[3]);
}
