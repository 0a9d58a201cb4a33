/*
 * Checks when attributes announce changes, both alone and grouped in storages. A lone attribute
 * emits changed from within setValue, so the first tests set a value and read the spy count
 * straight away. A storage announces its members' changes later, from the event loop, so those
 * tests change members first, then run turns with the support helpers and count. A spy has to be
 * connected before the change it is meant to count.
 */
#include "support/eventloop.h"
#include "util/attribute.h"
#include "util/attributestorage.h"
#include "util/vector.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace {

// NaN is unequal even to itself, so a plain comparison would take each NaN assignment for a
// change.
const double quietNan = std::numeric_limits<double>::quiet_NaN();

// A group as the status and the settings declare theirs: members are data
// members registered with the storage at construction.
class Group : public AttributeStorage
{
public:
    explicit Group(AttributeStorage *parent = nullptr)
        : AttributeStorage(parent)
    { }

    // The base class is constructed before these members and destroyed after them, so handing them
    // this is valid. The initial values double as the defaults that reset() restores.
    BaseAttribute<int> number { this, 1 };
    BaseAttribute<double> feed { this, 100.0 };
    BaseAttribute<QString> state { this, QStringLiteral("Idle") };
};

// Puts one storage inside another, so a change of inner.number has two levels to climb before
// Outer announces it.
class Outer : public AttributeStorage
{
public:
    Group inner { this };
    BaseAttribute<bool> flag { this, false };
};

} // namespace

class TestAttribute : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doubleChangesOnlyBeyondTolerance_data();
    void doubleChangesOnlyBeyondTolerance();
    void optionalNanAlwaysChanges();
    void vectorComparesTolerantly();
    void resetEmitsOnlyWhenAwayFromDefault();
    void assignCopiesOnlyTheValue();

    void burstOfMemberChangesGivesOneStorageChange();
    void changeAfterDeliveryAnnouncesAgain();
    void changeByAListenerOfTheStorageAnnouncesAgain();
    void nestedStorageAnnouncesTurnByTurn();
    void storageDestroyedFirstAnnouncesNothing();
    void storageResetReachesNestedMembers();
    void storageAssignAndEquals();
    void storageOverAList();
};

// Qt Test pairs this slot with the test of the same name by its _data suffix and runs that test
// once per row.
void TestAttribute::doubleChangesOnlyBeyondTolerance_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("changes");
    QTest::newRow("same value") << 1.0 << 1.0 << 0;
    // The step here is 5e-8 and in the next row 2e-7, so around 1.0 the tolerance has to lie
    // between the two.
    QTest::newRow("below tolerance") << 1.0 << 1.00000005 << 0;
    QTest::newRow("beyond tolerance") << 1.0 << 1.0000002 << 1;
    // A plain double treats NaN as equal to NaN, unlike the optional tested below.
    QTest::newRow("NaN to NaN") << quietNan << quietNan << 0;
    QTest::newRow("NaN to number") << quietNan << 0.0 << 1;
}

void TestAttribute::doubleChangesOnlyBeyondTolerance()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, changes);
    BaseAttribute<double> attribute(nullptr, from);
    QSignalSpy spy(attribute.events(), &AttrEvents::changed);
    attribute.setValue(to);
    QCOMPARE(spy.count(), changes);
}

// With an optional, setting NaN over NaN counts as a change: nullopt to nullopt gives 0, the two
// NaN calls bring the count to 2, and the first 2.0 makes it 3 while its repeat adds nothing.
void TestAttribute::optionalNanAlwaysChanges()
{
    BaseAttribute<std::optional<double>> attribute(nullptr, std::nullopt);
    QSignalSpy spy(attribute.events(), &AttrEvents::changed);
    attribute.setValue(std::nullopt);
    QCOMPARE(spy.count(), 0);
    attribute.setValue(quietNan);
    attribute.setValue(quietNan);
    QCOMPARE(spy.count(), 2);
    attribute.setValue(2.0);
    attribute.setValue(2.0);
    QCOMPARE(spy.count(), 3);
}

void TestAttribute::vectorComparesTolerantly()
{
    BaseAttribute<Vector3D> position(nullptr, Vector3D(1, 2, 3));
    QSignalSpy spy(position.events(), &AttrEvents::changed);
    position.setValue(Vector3D(1.0f, 2.0f, 3.0f));
    QCOMPARE(spy.count(), 0);
    // A difference in one component, here 3 to 3.5, is enough to count as a change.
    position.setValue(Vector3D(1.0f, 2.0f, 3.5f));
    QCOMPARE(spy.count(), 1);
}

void TestAttribute::resetEmitsOnlyWhenAwayFromDefault()
{
    BaseAttribute<int> attribute(nullptr, 5);
    QSignalSpy spy(attribute.events(), &AttrEvents::changed);
    attribute.reset();
    QCOMPARE(spy.count(), 0);
    attribute.setValue(7);
    // Going 5 to 7 and back to 5 emits twice, whereas the reset above found the default already in
    // place and stayed silent.
    attribute.reset();
    QCOMPARE(attribute.value(), 5);
    QCOMPARE(spy.count(), 2);
}

void TestAttribute::assignCopiesOnlyTheValue()
{
    BaseAttribute<QString> target(nullptr, QStringLiteral("a"));
    BaseAttribute<QString> source(nullptr, QStringLiteral("b"));
    // Moves the source away from its own default "b", so the checks can tell a copied value from a
    // copied default.
    source.setValue(QStringLiteral("c"));
    QSignalSpy spy(target.events(), &AttrEvents::changed);

    QVERIFY(!target.equals(source));
    QVERIFY(target.assign(source));
    QCOMPARE(target.value(), QStringLiteral("c"));
    QCOMPARE(target.defaultValue(), QStringLiteral("a"));
    QVERIFY(target.equals(source));
    // The return value of assign() tells whether the value changed, so repeating it yields false
    // and the spy stays at 1.
    QVERIFY(!target.assign(source));
    QCOMPARE(spy.count(), 1);
}

void TestAttribute::burstOfMemberChangesGivesOneStorageChange()
{
    // Declared before the storage, so the attributes outlive the group that holds their raw
    // pointers. Owning each through a unique_ptr keeps its address stable while the vector grows.
    std::vector<std::unique_ptr<BaseAttribute<int>>> members;
    QList<Attribute *> list;
    for (int i = 0; i < 10; ++i) {
        members.push_back(std::make_unique<BaseAttribute<int>>(nullptr, 0));
        list.append(members.back().get());
    }
    AttributeStorage group(list);
    QSignalSpy groupSpy(group.events(), &AttrEvents::changed);
    int memberChanges = 0;
    for (auto &member : members)
        QObject::connect(
            member->events(), &AttrEvents::changed, [&memberChanges] { ++memberChanges; });

    for (auto &member : members)
        member->setValue(1);
    QCOMPARE(memberChanges, 10); // members speak at once
    QCOMPARE(groupSpy.count(), 0); // the group waits for the event loop
    support::runOneTurn();
    QCOMPARE(groupSpy.count(), 1);
    // Further turns would expose a second announcement queued by the same burst.
    support::runTurns(3);
    QCOMPARE(groupSpy.count(), 1);
}

void TestAttribute::changeAfterDeliveryAnnouncesAgain()
{
    Group group;
    QSignalSpy spy(group.events(), &AttrEvents::changed);
    group.feed.setValue(200.0);
    support::runOneTurn();
    // This change falls after the first delivery, so it needs an announcement of its own; made
    // before that turn, it would have been folded into the first.
    group.state.setValue(QStringLiteral("Run"));
    support::runOneTurn();
    QCOMPARE(spy.count(), 2);
}

// The storage posts once for a burst; a member changed while that one
// announcement is delivered starts the next one.
void TestAttribute::changeByAListenerOfTheStorageAnnouncesAgain()
{
    Group group;
    QSignalSpy spy(group.events(), &AttrEvents::changed);
    // The limit ends the chain: the first delivery sees 2 and sets 3, which queues a second
    // delivery; that one sees 3 and sets nothing, so the count stops at 2.
    QObject::connect(group.events(), &AttrEvents::changed, [&group] {
        if (group.number.value() < 3)
            group.number.setValue(group.number.value() + 1);
    });
    group.number.setValue(2);
    support::runOneTurn();
    QCOMPARE(spy.count(), 1);
    support::runOneTurn();
    QCOMPARE(spy.count(), 2);
    support::runTurns(2);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(group.number.value(), 3);
}

// Each level costs one turn. The two member changes merge into one inner announcement in the first
// turn, and only that delivery leads the outer storage to announce in the second.
void TestAttribute::nestedStorageAnnouncesTurnByTurn()
{
    Outer outer;
    QSignalSpy innerSpy(outer.inner.events(), &AttrEvents::changed);
    QSignalSpy outerSpy(outer.events(), &AttrEvents::changed);
    outer.inner.number.setValue(9);
    outer.inner.feed.setValue(5.0);
    support::runOneTurn();
    QCOMPARE(innerSpy.count(), 1);
    QCOMPARE(outerSpy.count(), 0);
    support::runOneTurn();
    QCOMPARE(outerSpy.count(), 1);
}

void TestAttribute::storageDestroyedFirstAnnouncesNothing()
{
    auto group = std::make_unique<Group>();
    int announcements = 0;
    QObject::connect(group->events(), &AttrEvents::changed, [&announcements] { ++announcements; });
    group->number.setValue(3);
    // This is the reset of unique_ptr, which destroys the group while its announcement is still
    // pending; it does not restore defaults. The turns that follow show that the pending
    // announcement goes with it.
    group.reset();
    support::runTurns(2);
    QCOMPARE(announcements, 0);
}

// Resetting the outer storage restores its own flag and descends into inner, bringing 42 back to 1
// and "Alarm" back to "Idle".
void TestAttribute::storageResetReachesNestedMembers()
{
    Outer outer;
    outer.inner.number.setValue(42);
    outer.inner.state.setValue(QStringLiteral("Alarm"));
    outer.flag.setValue(true);
    outer.reset();
    QCOMPARE(outer.inner.number.value(), 1);
    QCOMPARE(outer.inner.state.value(), QStringLiteral("Idle"));
    QCOMPARE(outer.flag.value(), false);
}

void TestAttribute::storageAssignAndEquals()
{
    Group target;
    Group source;
    QVERIFY(target.equals(source));
    QVERIFY(!target.assign(source)); // identical: nothing changes

    source.number.setValue(8);
    source.state.setValue(QStringLiteral("Hold"));
    // The spies sit on the members, which emit at once, so the counts can be read without running
    // the event loop.
    QSignalSpy numberSpy(target.number.events(), &AttrEvents::changed);
    QSignalSpy feedSpy(target.feed.events(), &AttrEvents::changed);
    QSignalSpy stateSpy(target.state.events(), &AttrEvents::changed);
    QVERIFY(!target.equals(source));
    QVERIFY(target.assign(source));
    QVERIFY(target.equals(source));
    // Every member is assigned, also after the first one changed.
    QCOMPARE(numberSpy.count(), 1);
    // Both groups hold 100.0 in feed, so assigning it changes nothing and emits nothing.
    QCOMPARE(feedSpy.count(), 0);
    QCOMPARE(stateSpy.count(), 1);
    QCOMPARE(target.state.value(), QStringLiteral("Hold"));
}

void TestAttribute::storageOverAList()
{
    BaseAttribute<int> a(nullptr, 1);
    BaseAttribute<int> b(nullptr, 2);
    AttributeStorage pair({ &a, &b });
    // The storage lists the very pointers it was given, in the same order.
    QCOMPARE(pair.children(), QList<Attribute *>({ &a, &b }));
    QSignalSpy spy(pair.events(), &AttrEvents::changed);
    a.setValue(10);
    support::runOneTurn();
    QCOMPARE(spy.count(), 1);

    // Different sizes never assign; two empty storages are equal but do not assign.
    BaseAttribute<int> c(nullptr, 10);
    // The value 10 matches that of a, so the differing number of members is what keeps the two
    // storages from being equal.
    AttributeStorage single({ &c });
    QVERIFY(!pair.assign(single));
    QVERIFY(!pair.equals(single));
    QCOMPARE(a.value(), 10);
    AttributeStorage emptyA;
    AttributeStorage emptyB;
    // With no members nothing can change, so assign() reports false, while equals() finds no pair
    // that differs.
    QVERIFY(!emptyA.assign(emptyB));
    QVERIFY(emptyA.equals(emptyB));
}

// Sets up a QCoreApplication without a GUI, which the event loop turns rely on. The moc output is
// included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestAttribute)
#include "tst_attribute.moc"
