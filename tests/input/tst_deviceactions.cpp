/*
 * Checks how key presses and releases turn into triggered sequences, how actions are looked up by
 * kind, and how display data crosses threads. A detector keeps the held keys in the order pressed;
 * a release compares them, the released key included, with the registered sequences, and a match
 * disarms it until the next press. The key tests run without an event loop, as the signals arrive
 * directly. The display test has a second thread and needs the loop of the test's own thread to
 * receive data.
 */
#include "input/remote_control/akeysequencedetector.h"
#include "input/remote_control/deviceactions.h"
#include "input/remote_control/keysequence.h"
#include "input/remote_control/rcdisplay.h"
#include "util/postable.h"

#include "support/eventloop.h"

#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace remote_control;

namespace {

// Codes must be distinct and above zero, because the step lists write a release as the negated
// code.
enum TestKey { FN = 13, MACRO1 = 3, KEY_A = 20, KEY_B = 21 };

// The order of the keys is part of the sequence. The result has no parent, and the tests hand it
// straight to addSequence().
KeySequence *sequenceOf(std::initializer_list<int> keys)
{
    auto *sequence = new KeySequence;
    for (int key : keys)
        sequence->addKey(key);
    return sequence;
}

// A display that notes the thread its data arrives in.
class RecordingDisplay : public RCDisplay
{
public:
    QList<QThread *> threads;
    QList<float> firstValues;

protected:
    // Appends without a lock, which relies on the data being delivered in the thread that reads
    // the lists.
    void onNewDisplayData(const RCDisplayData &data) override
    {
        threads.append(QThread::currentThread());
        firstValues.append(data.values[0]);
    }
};

} // namespace

class TestDeviceActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequencesFireOnRelease_data();
    void sequencesFireOnRelease();
    void firstOfEqualSequencesWins();
    void emptySequenceIsDeleted();
    void releaseOfKeyNotHeldTestsWhenArmed();
    void actionRegisteredTwiceKeepsTheOlderAsChild();
    void displayDataArrivesInTheEventsThread();
};

void TestDeviceActions::sequencesFireOnRelease_data()
{
    // Steps: +key presses, -key releases. Sequences registered: [FN, MACRO1]
    // (reported as "chord") and [MACRO1] ("single"), or [A, B] ("ab").
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<QStringList>("fired");
    // At the release of MACRO1 the held keys are [FN, MACRO1], which fires "chord". That disarms
    // the detector, so the release of FN adds nothing.
    QTest::newRow("modifier first, chord once")
        << QList<int> { FN, MACRO1, -MACRO1, -FN } << QStringList { "chord" };
    // Held is [MACRO1, FN], which is not [FN, MACRO1], so the same two keys in the other order do
    // not match.
    QTest::newRow("other order, nothing") << QList<int> { MACRO1, FN, -FN } << QStringList {};
    // Still armed: the keys left held form a sequence of their own.
    QTest::newRow("other order, the key left alone")
        << QList<int> { MACRO1, FN, -FN, -MACRO1 } << QStringList { "single" };
    // Releasing MACRO1 tests [MACRO1, FN] and finds nothing; what is left is [FN], for which no
    // sequence is registered.
    QTest::newRow("other order, release the key")
        << QList<int> { MACRO1, FN, -MACRO1, -FN } << QStringList {};
    QTest::newRow("single key") << QList<int> { MACRO1, -MACRO1 } << QStringList { "single" };
    // The second press of B arms the detector again while A is still held, so [A, B] fires twice.
    // The last release, of A, finds it disarmed.
    QTest::newRow("pressed again, fired again")
        << QList<int> { KEY_A, KEY_B, -KEY_B, KEY_B, -KEY_B, -KEY_A } << QStringList { "ab", "ab" };
}

void TestDeviceActions::sequencesFireOnRelease()
{
    QFETCH(QList<int>, steps);
    QFETCH(QStringList, fired);

    DeviceActions actions;
    AKeySequenceDetector *detector = actions.detector();
    QStringList seen;
    // addSequence() returns the registered sequence, so it can be connected at once. The name is
    // copied into the slot because the parameter is gone by the time the signal comes.
    const auto add = [&](std::initializer_list<int> keys, const QString &name) {
        connect(detector->addSequence(sequenceOf(keys)), &KeySequence::triggered, this,
            [&seen, name] { seen.append(name); });
    };
    add({ FN, MACRO1 }, "chord");
    add({ MACRO1 }, "single");
    add({ KEY_A, KEY_B }, "ab");

    // The sign tells press from release: 3 presses MACRO1, -3 releases it.
    for (int step : steps) {
        if (step > 0)
            detector->keyPressed(step);
        else
            detector->keyReleased(-step);
    }
    QCOMPARE(seen, fired);
}

void TestDeviceActions::firstOfEqualSequencesWins()
{
    DeviceActions actions;
    AKeySequenceDetector *detector = actions.detector();
    KeySequence *first = detector->addSequence(sequenceOf({ KEY_A, KEY_B }));
    KeySequence *second = detector->addSequence(sequenceOf({ KEY_A, KEY_B }));
    QSignalSpy firstFired(first, &KeySequence::triggered);
    QSignalSpy secondFired(second, &KeySequence::triggered);
    detector->keyPressed(KEY_A);
    detector->keyPressed(KEY_B);
    // Asked while both keys are down, since the release below changes what is held.
    QCOMPARE(detector->findSequence(), first);
    detector->keyReleased(KEY_B);
    QCOMPARE(firstFired.count(), 1);
    QCOMPARE(secondFired.count(), 0);
}

// addSequence() deletes an empty sequence before it returns and answers null, so a caller must not
// go on using its pointer. With no key held there is no match either.
void TestDeviceActions::emptySequenceIsDeleted()
{
    DeviceActions actions;
    QPointer<KeySequence> empty = new KeySequence;
    QCOMPARE(actions.detector()->addSequence(empty), nullptr);
    QVERIFY(empty.isNull());
    QCOMPARE(actions.detector()->findSequence(), nullptr);
}

void TestDeviceActions::releaseOfKeyNotHeldTestsWhenArmed()
{
    DeviceActions actions;
    AKeySequenceDetector *detector = actions.detector();
    KeySequence *single = detector->addSequence(sequenceOf({ MACRO1 }));
    QSignalSpy fired(single, &KeySequence::triggered);
    detector->keyPressed(MACRO1);
    // KEY_A was never pressed, yet its release tests the held [MACRO1] and fires. MACRO1 stays
    // held, as only its own release takes it out.
    detector->keyReleased(KEY_A);
    QCOMPARE(fired.count(), 1);
    QCOMPARE(detector->held().keys(), QVector<int> { MACRO1 });
    // Disarmed now: the real release fires nothing more.
    detector->keyReleased(MACRO1);
    QCOMPARE(fired.count(), 1);
}

// The newer action takes over the lookup, but the older one stays alive as a child of the
// registry, so pointers and connections to it remain valid.
void TestDeviceActions::actionRegisteredTwiceKeepsTheOlderAsChild()
{
    DeviceActions actions;
    Action *older = actions.addAction(Action::STOP);
    QSignalSpy olderFired(older, &Action::triggered);
    Action *newer = actions.addAction(Action::STOP);
    QVERIFY(newer != older);
    QCOMPARE(actions.action(Action::STOP), newer);
    QCOMPARE(older->parent(), &actions);
    QCOMPARE(newer->value(), Action::STOP);
    // A kind that was never added gives null.
    QCOMPARE(actions.action(Action::RESET), nullptr);
    Q_EMIT older->triggered(QVariant());
    QCOMPARE(olderFired.count(), 1);
}

void TestDeviceActions::displayDataArrivesInTheEventsThread()
{
    RecordingDisplay display;
    float value = 1.5f;
    display.setDataProvider([&value] {
        RCDisplayData data;
        data.values[0] = value;
        return data;
    });

    // Started and asked from a device thread, as the USB layer does.
    QThread device;
    QObject worker;
    // Gives the worker the device thread's event loop, so what is posted to it runs there.
    worker.moveToThread(&device);
    device.start();
    postToThread(&worker, [&display] { display.startDisplay(); });
    QTRY_COMPARE(display.firstValues, QList<float> { 1.5f });
    // Changed only after the first value has arrived and before the next request is posted, so no
    // request is under way during the write.
    value = 2.5f;
    postToThread(&worker, [&display] { display.requestDisplayUpdate(); });
    QTRY_COMPARE(display.firstValues, (QList<float> { 1.5f, 2.5f }));
    // thread() is the thread of this test object. Both deliveries came there although both calls
    // were made in the device thread.
    QCOMPARE(display.threads, (QList<QThread *> { thread(), thread() }));

    // Set in the device thread and polled here, hence atomic.
    std::atomic_bool stopped { false };
    postToThread(&worker, [&display, &stopped] {
        display.stopDisplay();
        stopped = true;
    });
    QTRY_VERIFY(stopped.load());
    device.quit();
    device.wait();
    // The stop was posted to this thread before the flag was set.
    support::runOneTurn();
    // After the stop a request must bring nothing; the turn below gives a posted delivery the
    // chance to show up before the count is compared.
    display.requestDisplayUpdate();
    support::runOneTurn();
    QCOMPARE(display.firstValues.size(), 2);
}

QTEST_GUILESS_MAIN(TestDeviceActions)
#include "tst_deviceactions.moc"
