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
    // Once the station has closed its link for good: asks where the machine
    // stands until two reports a second apart show it at rest at one
    // position, or settleBoundMs ran out; with cycleStart then another
    // sender's cycle start, and again until it stands; then ends the
    // controller and reads the trace. False when that did not come
    // (error()); the trace tells where the machine was left.
    virtual bool finish(bool cycleStart) = 0;
    static constexpr int settleBoundMs = 120000;
    virtual const WireTrace &trace() const = 0;
    // The trace so far, while the station runs: reports held back from it
    // included.
    virtual WireTrace traceSoFar() const = 0;
    // Whether the other sender's line (--inject) has gone to the controller.
    virtual bool hasInjected() const = 0;
    // One of the bridge's control actions, taken at once while the station
    // runs: "DROP" (the link breaks under the station, the machine runs
    // on), "INJECT G0 X150" (another sender's line), "RAW 0x7e" (another
    // sender's real-time byte), "MUTE 3" and "UNMUTE" (the reports held back
    // for seconds, or no more), "GARBLE 3" (the next reports reach the
    // station with a byte of their state word changed), "MARK text" (a note
    // in the trace). With
    // "--serve-again N" among the options the controller takes N more
    // stations, its machine as the last one left it.
    virtual void control(const QByteArray &action) = 0;
    virtual QString error() const = 0;
};

} // namespace support

Q_DECLARE_METATYPE(support::FirmwareBackend::Kind)
