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
// (act: empty when it went as far as the case needs, else why not; it leaves
// the link closed or it is closed after it), then the trace. A stall of the
// simulator, read from the firmware's own reports, or a set-up that missed
// its order (another sender's line before the reports fell silent) is
// printed and the case runs once more on a fresh controller; a second one
// fails it. The station's verdict is never run again.
struct FirmwareCase
{
    using Act = std::function<QString(StationRig &rig, FirmwareBackend &machine)>;
    // What an act's answer begins with where the controller did not do what
    // the case needs of it (GRBL gave no old report, say): run once more.
    static const QString missedSetUp;

    // The station for a suite's cases, started; null where this build has
    // no simulator, with the one line that says so in missing, or where the
    // station did not start.
    static std::unique_ptr<StationRig> startStation(QString *missing);

    // Empty when the case ran to its trace, else why not.
    static QString run(FirmwareBackend::Kind backend, StationRig &rig, bool board,
        const QStringList &options, const Act &act, WireTrace *trace);
    // Which run of the case is under way: 1, or 2 when it runs once more.
    static int attempt();

    // The column "backend", first of a case's table, and a row for each
    // backend, named after the case's row and the backend: the same case on
    // the firmware and on the fake.
    static void addBackendColumn();
    static void addBackendRows(const char *name, const std::function<void(QTestData &row)> &fill);
};

} // namespace support
