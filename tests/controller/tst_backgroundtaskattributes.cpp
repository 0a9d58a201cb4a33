/*
 * Checks that background task attributes behave as plain values although they are built from
 * attribute objects with their own signals. Copies must be equal but independent, equality must
 * cover all five attributes, and a task list must signal a change only when its tasks really
 * differ. The tests build their input with task(), so two calls with the same arguments give equal
 * tasks.
 */
#include "controller/backgroundtaskattributes.h"

#include <QSignalSpy>
#include <QtTest>

using controller::BackgroundTaskAttributes;
using controller::BackgroundTaskList;
using controller::BackgroundTasksAttribute;

namespace {

// The uuid and the description are derived from the id, so tasks with different ids differ in
// three attributes.
BackgroundTaskAttributes task(int id, int frequency, bool enabled = true)
{
    BackgroundTaskAttributes attributes;
    attributes.id.setValue(id);
    attributes.uuid.setValue(QStringLiteral("{macro-%1}").arg(id));
    attributes.frequency.setValue(frequency);
    attributes.enabled.setValue(enabled);
    attributes.description.setValue(QStringLiteral("task %1").arg(id));
    return attributes;
}

} // namespace

class TestBackgroundTaskAttributes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesCarryEveryValue();
    void equalityCoversEveryAttribute_data();
    void equalityCoversEveryAttribute();
    void listChangesOnlyWhenATaskDiffers();
    void heldListSharesNoTaskWithTheCaller();
};

void TestBackgroundTaskAttributes::copiesCarryEveryValue()
{
    const BackgroundTaskAttributes original = task(7, 5, true);
    const BackgroundTaskAttributes copy(original);
    QCOMPARE(copy.id.value(), 7);
    QCOMPARE(copy.uuid.value(), QStringLiteral("{macro-7}"));
    QCOMPARE(copy.frequency.value(), 5);
    QCOMPARE(copy.enabled.value(), true);
    QCOMPARE(copy.description.value(), QStringLiteral("task 7"));
    // The copy has five attributes of its own, neither losing any nor gaining duplicates.
    QCOMPARE(copy.children().size(), 5);
    QVERIFY(copy == original);

    BackgroundTaskAttributes assigned;
    assigned = original;
    QVERIFY(assigned == original);
    // Separate attributes, not shared ones.
    assigned.frequency.setValue(9);
    QCOMPARE(original.frequency.value(), 5);
}

void TestBackgroundTaskAttributes::equalityCoversEveryAttribute_data()
{
    // The number is an index into children(), so the rows must cover as many attributes as
    // copiesCarryEveryValue counts.
    QTest::addColumn<int>("member");
    for (int i = 0; i < 5; ++i)
        QTest::addRow("attribute %d", i) << i;
}

void TestBackgroundTaskAttributes::equalityCoversEveryAttribute()
{
    QFETCH(int, member);
    const BackgroundTaskAttributes base = task(1, 2, true);
    BackgroundTaskAttributes other = base;
    // Resetting makes a difference only if the value in base is not the attribute's default. A
    // base task holding a default would make its row fail.
    other.children().at(member)->reset();
    QVERIFY(other != base);
}

void TestBackgroundTaskAttributes::listChangesOnlyWhenATaskDiffers()
{
    BackgroundTasksAttribute tasks;
    QSignalSpy spy(tasks.events(), &AttrEvents::changed);

    tasks.setValue({ task(1, 2), task(2, 10) });
    QCOMPARE(spy.count(), 1);

    // A list built anew but equal task by task.
    tasks.setValue({ task(1, 2), task(2, 10) });
    QCOMPARE(spy.count(), 1);

    // Differs from the held list in one flag, the enabled state of the second task.
    const BackgroundTaskList changed { task(1, 2), task(2, 10, false) };
    BackgroundTasksAttribute source(nullptr, changed);
    // assign returns whether the value changed, in step with the signal: true and a signal here,
    // false and none when repeated below.
    QVERIFY(tasks.assign(source));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(tasks.value().at(1).enabled.value(), false);
    QVERIFY(!tasks.assign(source));
    QCOMPARE(spy.count(), 2);

    // Resetting leaves an empty list, which differs from the held one and so signals a third time.
    tasks.reset();
    QCOMPARE(spy.count(), 3);
    QVERIFY(tasks.value().isEmpty());
}

void TestBackgroundTaskAttributes::heldListSharesNoTaskWithTheCaller()
{
    const BackgroundTaskList given { task(1, 2) };
    BackgroundTasksAttribute tasks;
    tasks.setValue(given);
    // A plain QList copy shares its storage, so both lists would give the same address here.
    // Different addresses show that the tasks themselves were copied.
    QVERIFY(&tasks.value().at(0) != &given.at(0));
    QVERIFY(tasks.value().at(0).events() != given.at(0).events());

    BackgroundTasksAttribute source(nullptr, { task(2, 5) });
    tasks.assign(source);
    // The same must hold for a list taken over from another attribute.
    QVERIFY(&tasks.value().at(0) != &source.value().at(0));
}

QTEST_GUILESS_MAIN(TestBackgroundTaskAttributes)
#include "tst_backgroundtaskattributes.moc"
