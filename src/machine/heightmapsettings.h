#pragma once

#include "util/attributestorage.h"

#include <QRectF>

// The probe grid of a height map and how the probing program moves.
class ProbeSettings : public AttributeStorage
{
public:
    ProbeSettings();
    ProbeSettings(const ProbeSettings &other);
    ProbeSettings &operator=(const ProbeSettings &) = delete;

    // Members in the order assign and equals pair them.
    BaseAttribute<int> feed { this, 0 };
    BaseAttribute<QRectF> border { this };
    BaseAttribute<double> gridX { this, 0.0 };
    BaseAttribute<double> gridY { this, 0.0 };
    BaseAttribute<double> zTop { this, 0.0 };
    BaseAttribute<double> zBottom { this, 0.0 };
    // 0 work coordinates, 1 machine coordinates.
    BaseAttribute<int> coordType { this, 0 };
    BaseAttribute<double> refPointX { this, 0.0 };
    BaseAttribute<double> refPointY { this, 0.0 };
};

// How the visualiser draws a height map and interpolates it.
class HeightMapDrawSettings : public AttributeStorage
{
public:
    HeightMapDrawSettings();
    HeightMapDrawSettings(const HeightMapDrawSettings &other);
    HeightMapDrawSettings &operator=(const HeightMapDrawSettings &) = delete;

    BaseAttribute<bool> showBorder { this, false };
    BaseAttribute<bool> showGrid { this, false };
    BaseAttribute<bool> showInterpolation { this, false };
    // 0 bicubic, the only kind.
    BaseAttribute<int> interpolationType { this, 0 };
    BaseAttribute<double> interpolationStepX { this, 0.0 };
    BaseAttribute<double> interpolationStepY { this, 0.0 };
};
