#pragma once

#include "controller/axes.h"
#include "controller/cncdataprovider.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "controller/config/configchangescope.h"
#include "controller/config/configkeys.h"
#include "scopeddifference.h"
#include "ui/cncproperties/axeswidget.h"

#include <QStringList>

#include <memory>

// A controller as the axis widgets see it: its information, a configuration
// of the given keys and its axes, which read their types from that
// configuration.
struct AxesBoard
{
    // No autosquaring mask unless one is given.
    explicit AxesBoard(int axesCount, const QString &squared = QString(), int encoders = 0,
        const controller::config::Config::Values &values = {})
        : config(new controller::config::Config(true, nullptr, values))
    {
        // Linear axes unless the test says otherwise.
        if (!config->contains(controller::config::ConfigKeys::ROTARY_AXIS_BITMAP))
            config->set(controller::config::ConfigKeys::ROTARY_AXIS_BITMAP, 0);
        info.setAxesCount(axesCount);
        if (!squared.isNull())
            info.setAutosquaringMask(squared);
        info.setEncodersCount(encoders);
        provider.setObject(provider.info, &info);
        provider.setObject(provider.config, config.get());
        axes.reset(new controller::Axes(&provider));
        provider.setObject(provider.axes, axes.get());
    }

    // What the dialog would send after storing the widget into a copy of the
    // configuration inside one scope.
    QStringList storedDifference(AxesWidget &widget)
    {
        return scopedDifference(
            *config, [&widget](controller::config::Config *copy) { widget.storeIfShown(copy); });
    }

    // Every key the widget writes, with its text, into an empty configuration.
    static QStringList written(AxesWidget &widget)
    {
        controller::config::Config target;
        widget.storeIfShown(&target);
        return target.toStringList();
    }

    controller::CncInfo info;
    std::unique_ptr<controller::config::Config> config;
    controller::CncDataProvider provider;
    std::unique_ptr<controller::Axes> axes;
};
