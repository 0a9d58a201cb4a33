#pragma once

#include "controller/config/config.h"
#include "controller/config/configchangescope.h"

#include <QStringList>

#include <memory>

// What the dialog would send after storing into a copy of the configuration
// inside one scope: store(copy) writes, the scope's end tells what changed.
template <class Store>
QStringList scopedDifference(const controller::config::Config &config, Store store)
{
    std::unique_ptr<controller::config::Config> copy(config.clone());
    QStringList difference;
    QObject::connect(copy.get(), &controller::config::Config::changed,
        [&difference](const controller::config::Config::SPtr &changed) {
            difference = changed->toStringList();
        });
    {
        controller::config::ConfigChangeScope scope(copy.get());
        store(copy.get());
    }
    return difference;
}
