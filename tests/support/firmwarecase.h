#pragma once

#include "support/firmwarebackend.h"
#include "support/stationrig.h"
#include "support/wiretrace.h"

#include <QString>
#include <QStringList>
#include <QTestData>

#include <functional>
#include <memory>

namespace support {

// One case of the station against the simulated firmware or the fake
// machine: a fresh controller set up by the simulator bridge's options, the
// station linked to it as the board or as plain GRBL, the station's part
// (act: empty when it went as far as the case needs, else the station's
// fault or a set-up missed; it leaves the link closed or it is closed after
// it), then the trace and the station's verdict of it (judge). A plain GRBL
// controller whose reports the station still saw when it left, or whose
// reports the case did not withhold, gets another sender's cycle start then:
// a machine left with motion planned moves on it, which the final reports
// show. A stall of the simulator, read from the
// firmware's own reports, or a set-up that missed its order is printed and
// the case runs once more on a fresh controller; a second one fails it. A
// stall never erases a verdict: the station's fault in any attempt fails the
// case, with that attempt's trace. An attempt whose set-up missed its order
// is not judged: the station saw what the case was not to show it.
struct FirmwareCase
{
    using Act = std::function<QString(StationRig &rig, FirmwareBackend &machine)>;
    // The station's verdict of an attempt's trace: empty when it did what
    // the case asks, else what it did wrong.
    using Judge = std::function<QString(const WireTrace &trace)>;
    using Maker
        = std::function<std::unique_ptr<FirmwareBackend>(int attempt, const QStringList &options)>;
    // What an act's answer begins with where the controller did not do what
    // the case needs of it (GRBL gave no old report, say): run once more.
    static const QString missedSetUp;

    // The station for a suite's cases, started; null where this build has
    // no simulator and the run has the firmware's rows, with the reason in
    // missing, or where the station did not start.
    static std::unique_ptr<StationRig> startStation(QString *missing);

    // Empty when the case ran and the station did what it asks, else why
    // not; the trace is the last attempt's, or the failing one's.
    static QString run(FirmwareBackend::Kind backend, StationRig &rig, bool board,
        const QStringList &options, const Act &act, const Judge &judge, WireTrace *trace);
    // The same with the controllers made by maker.
    static QString run(const Maker &maker, StationRig &rig, bool board, const QStringList &options,
        const Act &act, const Judge &judge, WireTrace *trace);
    // Which run of the case is under way: 1, or 2 when it runs once more.
    static int attempt();

    // Whether this run has the backend's rows: CNC_FIRMWARE_BACKEND names
    // the one it runs ("firmware" or "fake"), else both run. The fake's rows
    // need no simulator and run beside the other suites (tests/tasks).
    static bool runsBackend(FirmwareBackend::Kind backend);
    // The column "backend", first of a case's table, and a row for each
    // backend this run has, named after the case's row and the backend: the
    // same case on the firmware and on the fake.
    static void addBackendColumn();
    static void addBackendRows(const char *name, const std::function<void(QTestData &row)> &fill);
};

} // namespace support
