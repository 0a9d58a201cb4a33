#pragma once

#include "deviceactions.h"

#include <memory>

namespace remote_control {

class IXhcWhb04b;

// The pendant's actions: key sequences recognised on release, and the wheel
// turned into step or continuous jog requests by the feed and axis switches.
class XhcWhb04bActions : public DeviceActions
{
    Q_OBJECT
public:
    // The device is also the parent.
    explicit XhcWhb04bActions(IXhcWhb04b *device);
    ~XhcWhb04bActions() override;

private:
    void initKeyTable();
    void initJog();

    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace remote_control
