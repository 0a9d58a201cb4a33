/*
 * Checks how the provider behaves while no controller exists: its static getters give null, its
 * state queries give false, and binding to state changes is harmless. The test runs without the
 * application base, so nothing here ever creates a controller.
 */
#include "services/mainproviderinheritable.h"

#include <QtTest>

#include <functional>

class TestMainProviderInheritable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noControllerGivesNoParts();
};

// Before the application base made its controller, as windows built before
// a session ask: every part is null and the machine is not available.
void TestMainProviderInheritable::noControllerGivesNoParts()
{
    using Part = std::function<const void *()>;
    // The getters return different pointer types; wrapping each as a const void pointer lets one
    // loop test them all, and the name tells in a failure which part was not null.
    const QList<QPair<const char *, Part>> parts {
        { "controller", [] { return MainProviderInheritable::controller(); } },
        { "cncDataProvider", [] { return MainProviderInheritable::cncDataProvider(); } },
        { "cncInfo", [] { return MainProviderInheritable::cncInfo(); } },
        { "config", [] { return MainProviderInheritable::config(); } },
        { "cncStatus", [] { return MainProviderInheritable::cncStatus(); } },
        { "sendQueue", [] { return MainProviderInheritable::sendQueue(); } },
        { "connection", [] { return MainProviderInheritable::connection(); } },
        { "cncGrblParams", [] { return MainProviderInheritable::cncGrblParams(); } },
        { "coordinateSystem", [] { return MainProviderInheritable::coordinateSystem(); } },
        { "workPosition", [] { return MainProviderInheritable::workPosition(); } },
    };
    for (const auto &[name, part] : parts)
        QVERIFY2(!part(), name);
    QVERIFY(!MainProviderInheritable::isControllerOnline());
    QVERIFY(!MainProviderInheritable::isControllerStatusValid());

    MainProviderInheritable holder;
    QVERIFY(!holder.isMachineAvailable());
    QVERIFY(!holder.isMachineReady());
    // Nothing is compared after this call: the test passes if binding without a controller simply
    // returns.
    QObject context;
    holder.bindMachineStateChanges(&context, [] {});
}

QTEST_GUILESS_MAIN(TestMainProviderInheritable)
#include "tst_mainproviderinheritable.moc"
