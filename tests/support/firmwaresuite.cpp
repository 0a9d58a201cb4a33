#include "firmwaresuite.h"

#include "support/firmwarecase.h"

#include <QTest>

namespace support {

void FirmwareSuite::initTestCase()
{
    QString missing;
    m_rig = FirmwareCase::startStation(&missing);
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY(m_rig);
}

} // namespace support
