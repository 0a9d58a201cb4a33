#pragma once

#include <QMetaType>

namespace remote_control {

// A jog a remote device asks for.
struct JogInfo
{
    // A remote_control::Axis.
    int axis = 0;
    // Signed distance of a step jog in machine units; 0 for continuous jogs.
    double step = 0;
    // Signed percentage of the axis' maximum rate; its sign is the direction
    // of a continuous jog.
    double feed = 0;

    bool operator==(const JogInfo &other) const
    {
        return axis == other.axis && step == other.step && feed == other.feed;
    }
    bool operator!=(const JogInfo &other) const { return !(*this == other); }
};

// Registers the type under "remote_control::JogInfo"; the actions call it
// before they first put one into a QVariant.
int registerJogInfo();

} // namespace remote_control

Q_DECLARE_METATYPE(remote_control::JogInfo)
