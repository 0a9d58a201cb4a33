/*
 * Tests the registry that keeps the address of each controller object in a slot, and the proxy
 * that reads through to another registry. Slots enter the provider's wrappers list and take their
 * position there as index, and setObject goes by that index alone. A proxy links its slots to
 * those of its source and asks them at each read, so later replacements show. The tests compare
 * addresses and never use the objects behind them.
 */
#include "controller/cncdataprovider.h"

#include <QSet>
#include <QtTest>

#include <type_traits>

using controller::CncDataProvider;
using controller::CncDataProxyProvider;

namespace {

// The registry only stores and hands back addresses, so stand-ins of any type
// serve as objects.
template <class T> T *standIn(int &storage) { return reinterpret_cast<T *>(&storage); }

// A provider with one slot more than the standard layout.
class ExtendedProvider : public CncDataProvider
{
public:
    // Passing this enters the slot into the provider's list, which makes the list one entry longer
    // than that of a plain provider.
    GenericWrapper<int> extra { this };
};

} // namespace

class TestCncDataProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySlotHoldsItsOwnObject();
    void setObjectStoresByIndex();
    void proxyReadsThroughAndSeesReplacements();
    void chainOfThreeReachesTheLast();
    void unlinkedProxyReturnsNull();
    void sourceOfOtherLayoutIsNotLinked();
};

void TestCncDataProvider::everySlotHoldsItsOwnObject()
{
    CncDataProvider owner;
    const CncDataProvider other;
    CncDataProxyProvider proxy(&owner);
    // One int per slot gives each slot an address of its own. The vector must not be resized
    // later, because the slots keep the addresses of its elements.
    QVector<int> storage(owner.wrappers().size());
    int next = 0;
    // Stored through the named slot of another provider, read back through the
    // same name of a proxy: a slot that shares its index with another, or
    // that the list does not hold, shows here.
    const auto roundTrip = [&](auto member) {
        using Object = std::remove_pointer_t<decltype((owner.*member).object())>;
        // A check that fails in here returns from the lambda only, so the test goes on with the
        // next slot.
        QVERIFY(next < storage.size());
        int *object = &storage[next++];
        QVERIFY(owner.setObject(other.*member, standIn<Object>(*object)));
        QCOMPARE(static_cast<void *>((proxy.*member).object()), static_cast<void *>(object));
    };
    // Each slot of the provider has to be named in these calls. One that is left out keeps a null
    // object and fails the last check of this test.
    roundTrip(&CncDataProvider::info);
    roundTrip(&CncDataProvider::config);
    roundTrip(&CncDataProvider::status);
    roundTrip(&CncDataProvider::sendQueue);
    roundTrip(&CncDataProvider::connection);
    roundTrip(&CncDataProvider::grblParams);
    roundTrip(&CncDataProvider::coordinateSystem);
    roundTrip(&CncDataProvider::axes);
    roundTrip(&CncDataProvider::workPosition);
    roundTrip(&CncDataProvider::parserState);

    QSet<void *> held;
    for (int i = 0; i < owner.wrappers().size(); ++i) {
        const GenericWrapperBase *slot = owner.wrappers().at(i);
        QCOMPARE(slot->index(), i);
        held.insert(slot->object());
    }
    // The set drops duplicates, so two slots with the same object make it smaller than the list. A
    // single empty slot would not change the size, which is why null is checked separately.
    QCOMPARE(held.size(), owner.wrappers().size());
    QVERIFY(!held.contains(nullptr));
}

void TestCncDataProvider::setObjectStoresByIndex()
{
    CncDataProvider owner;
    CncDataProvider other;
    int status = 0;
    // A slot of another provider names the same position in this one.
    QVERIFY(owner.setObject(other.status, standIn<controller::CncStatus>(status)));
    QCOMPARE(static_cast<void *>(owner.status.object()), static_cast<void *>(&status));
    // The other provider's slot served only as the name of a position and must not have taken the
    // object itself.
    QCOMPARE(other.status.object(), nullptr);

    // A slot made without a provider is in no list and has index -1, so setObject stores nothing
    // and returns false.
    GenericWrapper<controller::CncStatus> unregistered;
    QCOMPARE(unregistered.index(), -1);
    QVERIFY(!owner.setObject(unregistered, standIn<controller::CncStatus>(status)));
}

void TestCncDataProvider::proxyReadsThroughAndSeesReplacements()
{
    CncDataProvider source;
    int config = 0, replacement = 0, axes = 0;
    source.setObject(source.config, standIn<controller::config::Config>(config));
    source.setObject(source.axes, standIn<controller::Axes>(axes));

    CncDataProxyProvider proxy(&source);
    QCOMPARE(static_cast<void *>(proxy.config.object()), static_cast<void *>(&config));
    QCOMPARE(static_cast<void *>(proxy.axes.object()), static_cast<void *>(&axes));
    QCOMPARE(proxy.info.object(), nullptr);

    // Only the source is changed here. The proxy gives the new address because it looks it up at
    // each read and keeps no copy from the time it was linked.
    source.setObject(source.config, standIn<controller::config::Config>(replacement));
    QCOMPARE(static_cast<void *>(proxy.config.object()), static_cast<void *>(&replacement));
}

void TestCncDataProvider::chainOfThreeReachesTheLast()
{
    CncDataProvider last;
    CncDataProxyProvider middle(&last);
    CncDataProxyProvider first(&middle);
    int queue = 0;
    // The object is set after both proxies were linked, so the read has to pass through the middle
    // one to the last provider.
    last.setObject(last.sendQueue, standIn<controller::ISendQueue>(queue));
    QCOMPARE(static_cast<void *>(first.sendQueue.object()), static_cast<void *>(&queue));
}

void TestCncDataProvider::unlinkedProxyReturnsNull()
{
    CncDataProxyProvider proxy;
    // With no source there is nothing to read through to, and each slot answers with null.
    for (GenericWrapperBase *slot : proxy.wrappers())
        QCOMPARE(slot->object(), nullptr);
}

void TestCncDataProvider::sourceOfOtherLayoutIsNotLinked()
{
    ExtendedProvider extended;
    int info = 0;
    extended.setObject(extended.info, standIn<controller::CncInfo>(info));
    // The source has one slot more than the proxy, so none of the slots is linked, not even those
    // that both have. The info object set above therefore does not show through the proxy.
    CncDataProxyProvider proxy(&extended);
    for (GenericWrapperBase *slot : proxy.wrappers())
        QCOMPARE(slot->link(), nullptr);
    QCOMPARE(proxy.info.object(), nullptr);
}

QTEST_GUILESS_MAIN(TestCncDataProvider)
#include "tst_cncdataprovider.moc"
