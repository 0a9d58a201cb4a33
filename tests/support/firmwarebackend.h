#pragma once

#include "support/wiretrace.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>

namespace support {

// A controller for one firmware case, set up by the simulator bridge's
// options ("--board", "--preset", "$110=3000", "--inject", "6", "G0 X150",
// "--mute-status-after", "$N", "--mute-seconds", "3", "--race-after", ...):
// the firmware in its simulator, or the fake machine made to answer as the
// options say. Either gives the wire's trace once the station has left.
class FirmwareBackend
{
public:
    enum class Kind { Simulator, Fake };

    static std::unique_ptr<FirmwareBackend> make(Kind kind, const QStringList &options);
    virtual ~FirmwareBackend() = default;

    // Ready for the station: its port on 127.0.0.1, 0 on failure (error()).
    virtual quint16 start() = 0;
    // Once the station has closed its link: the trace, false when it did
    // not come (error()).
    virtual bool finish() = 0;
    virtual const WireTrace &trace() const = 0;
    // Whether the other sender's line (--inject) has gone to the controller.
    virtual bool hasInjected() const = 0;
    virtual QString error() const = 0;
};

} // namespace support

Q_DECLARE_METATYPE(support::FirmwareBackend::Kind)
