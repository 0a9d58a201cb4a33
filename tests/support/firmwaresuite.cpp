#include "firmwaresuite.h"

#include "support/firmwarecase.h"
#include "support/simulatorbridge.h"

#include <QTest>

namespace support {

void FirmwareSuite::initTestCase()
{
    QString missing;
    m_rig = FirmwareCase::startStation(&missing);
    if (!missing.isEmpty() && SimulatorBridge::toolsFound())
        QFAIL(qPrintable(
            QStringLiteral("The firmware suite cannot run beside the simulator's tools: ")
            + missing));
    // CTest counts a suite skipped by this line's words (tests/tasks).
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("No firmware suite: ") + missing));
    QVERIFY(m_rig);
}

} // namespace support
