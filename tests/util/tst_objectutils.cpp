/*
 * Checks small helpers that tie the lifetime of one object to another: shared pointers with a
 * delayed delete, an event filter built from a function, a tracker that goes with the first of its
 * objects, and a holder that breaks its connection when it is destroyed. Counters, flags and
 * QPointers record when something dies. Deferred deletions take effect only when
 * support::runDeferredDeletes() is called, so the tests look both before and after that call.
 * WarningCatcher covers the cases where the outcome could be right but Qt would complain.
 */
#include "support/eventloop.h"
#include "util/autodeleteconnection.h"
#include "util/inplacefilter.h"
#include "util/objectstracker.h"
#include "util/sharedptrdelayeddelete.h"

#include <QEvent>
#include <QPointer>
#include <QtTest>

namespace {

// A sender whose signal the tests emit by hand. Its Q_OBJECT stands in a .cpp file, which is why
// the .moc file is included at the end.
class Emitter : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void ping();
};

// Counts its releases and notes whether it was still alive at each.
class ReleaseProbe : public SharedPtrDelayedDelete
{
public:
    // The results are written through pointers because they are read after the probe is gone. The
    // variables behind them must outlive it.
    ReleaseProbe(int *releases, bool *destroyed)
        : m_releases(releases)
        , m_destroyed(destroyed)
    { }
    ~ReleaseProbe() override { *m_destroyed = true; }

    void release() override
    {
        // Counts first and then leaves the deletion to the base class; an override that did not
        // pass the call on would keep the object from being deleted.
        ++*m_releases;
        SharedPtrDelayedDelete::release();
    }

private:
    int *m_releases;
    bool *m_destroyed;
};

// Records the user event types that reach it.
class EventRecorder : public QObject
{
public:
    QList<int> received;

protected:
    bool event(QEvent *event) override
    {
        // Types below QEvent::User belong to Qt and would only add noise. Each event still goes on
        // to QObject, so normal handling is unchanged.
        if (event->type() >= QEvent::User)
            received.append(event->type());
        return QObject::event(event);
    }
};

// Collects warnings while it exists; the suite must not make Qt complain.
class WarningCatcher
{
public:
    WarningCatcher()
        : m_previous(qInstallMessageHandler(&WarningCatcher::handle))
    {
        s_warnings.clear();
        s_previous = m_previous;
    }
    // Puts back the handler that was active before, so catchers must end in the reverse order of
    // their creation.
    ~WarningCatcher() { qInstallMessageHandler(m_previous); }

    QStringList warnings() const { return s_warnings; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Warnings and critical messages are kept and not printed; the rest goes on to the
        // previous handler.
        if (type == QtWarningMsg || type == QtCriticalMsg)
            s_warnings.append(message);
        else
            s_previous(type, context, message);
    }

    QtMessageHandler m_previous;
    // A Qt message handler is a plain function without an object, so what it uses has to be
    // static. Two catchers at the same time would share this list, and the second would clear it.
    static inline QStringList s_warnings;
    static inline QtMessageHandler s_previous = nullptr;
};

const int filteredType = QEvent::User + 1;
const int otherFilteredType = QEvent::User + 2;
const int unfilteredType = QEvent::User + 3;

} // namespace

class TestObjectUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lastReferenceDroppedInSlotDeletesLater();
    void overriddenReleaseIsCalledOnce();

    void inplaceFilter_data();
    void inplaceFilter();
    void inplaceFilterReplacesFunctionAndTypes();

    void trackerGoesWithFirstObject_data();
    void trackerGoesWithFirstObject();
    void trackerSkipsNullEntries();

    void autoDeleteConnectionBreaksOnlyItsConnection();
    void autoDeleteConnectionWithoutLiveConnection();
};

void TestObjectUtils::lastReferenceDroppedInSlotDeletesLater()
{
    // With this deleter the last reference does not delete the object directly but asks for a
    // deferred delete.
    QSharedPointer<SharedPtrDelayedDelete> holder(
        new SharedPtrDelayedDelete, &SharedPtrDelayedDelete::deleter);
    bool destroyed = false;
    connect(holder.data(), &QObject::destroyed, this, [&destroyed] { destroyed = true; });

    Emitter emitter;
    // Starts as true so that the test also fails if the slot never runs.
    bool destroyedInSlot = true;
    connect(&emitter, &Emitter::ping, this, [&] {
        // The slot runs inside the emit, in the same thread. Dropping the last reference here must
        // leave the object alive until control is back in the event loop.
        holder.reset();
        destroyedInSlot = destroyed;
    });
    Q_EMIT emitter.ping();

    QVERIFY(holder.isNull());
    QCOMPARE(destroyedInSlot, false);
    QCOMPARE(destroyed, false);
    support::runDeferredDeletes();
    QCOMPARE(destroyed, true);
}

void TestObjectUtils::overriddenReleaseIsCalledOnce()
{
    int releases = 0;
    bool destroyed = false;
    {
        const auto first = SharedPtrDelayedDelete::makeShared<ReleaseProbe>(&releases, &destroyed);
        // Shares the count with first, so the end of the block drops two references, but only the
        // last one may call release().
        const QSharedPointer<ReleaseProbe> second = first;
        Q_UNUSED(second)
    }
    QCOMPARE(releases, 1);
    QCOMPARE(destroyed, false);

    support::runDeferredDeletes();
    QCOMPARE(destroyed, true);
    // The deferred delete itself must not lead to a second release.
    QCOMPARE(releases, 1);
}

void TestObjectUtils::inplaceFilter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("filterResult");
    QTest::addColumn<bool>("reachesFunction");
    QTest::addColumn<bool>("reachesObject");

    // As with Qt's own event filters, true means that the event stops here and the object does not
    // get it.
    QTest::newRow("listed type, function consumes") << filteredType << true << true << false;
    QTest::newRow("listed type, function passes") << filteredType << false << true << true;
    QTest::newRow("second listed type") << otherFilteredType << true << true << false;
    // The function would return true, but it is not asked about this type, so the event still
    // reaches the object.
    QTest::newRow("type not listed") << unfilteredType << true << false << true;
}

void TestObjectUtils::inplaceFilter()
{
    QFETCH(int, type);
    QFETCH(bool, filterResult);
    QFETCH(bool, reachesFunction);
    QFETCH(bool, reachesObject);

    EventRecorder watched;
    QList<int> seenByFunction;
    // The watched object becomes the parent, so the filter is deleted with it and the test does
    // not delete it.
    InplaceFilter *filter = InplaceFilter::create(&watched);
    QCOMPARE(filter->parent(), &watched);
    filter->setFilter(
        [&](QEvent *event) {
            seenByFunction.append(event->type());
            return filterResult;
        },
        { filteredType, otherFilteredType });

    QEvent event(static_cast<QEvent::Type>(type));
    // sendEvent delivers before it returns, so both lists are complete on the next line and the
    // event can live on the stack.
    QCoreApplication::sendEvent(&watched, &event);

    QCOMPARE(seenByFunction, reachesFunction ? QList<int> { type } : QList<int>());
    QCOMPARE(watched.received, reachesObject ? QList<int> { type } : QList<int>());
}

void TestObjectUtils::inplaceFilterReplacesFunctionAndTypes()
{
    EventRecorder watched;
    int firstCalls = 0;
    int secondCalls = 0;
    InplaceFilter *filter = InplaceFilter::create(&watched);
    filter->setFilter(
        [&firstCalls](QEvent *) {
            ++firstCalls;
            return true;
        },
        { filteredType });
    filter->setFilter(
        [&secondCalls](QEvent *) {
            ++secondCalls;
            return true;
        },
        { otherFilteredType });

    QEvent formerType(static_cast<QEvent::Type>(filteredType));
    QCoreApplication::sendEvent(&watched, &formerType);
    QEvent newType(static_cast<QEvent::Type>(otherFilteredType));
    QCoreApplication::sendEvent(&watched, &newType);

    QCOMPARE(firstCalls, 0);
    // Once: installing a second time must not filter twice.
    QCOMPARE(secondCalls, 1);
    // The former type is no longer listed and passes through to the object, while the new type is
    // consumed by the second function.
    QCOMPARE(watched.received, QList<int> { filteredType });
}

void TestObjectUtils::trackerGoesWithFirstObject_data()
{
    QTest::addColumn<int>("goesFirst");

    QTest::newRow("first object goes first") << 0;
    QTest::newRow("second object goes first") << 1;
}

void TestObjectUtils::trackerGoesWithFirstObject()
{
    QFETCH(int, goesFirst);

    QObject *objects[] = { new QObject, new QObject };
    QPointer<ObjectsTracker> tracker = new ObjectsTracker({ objects[0], objects[1] });
    int trackerDeletions = 0;
    connect(tracker, &QObject::destroyed, this, [&trackerDeletions] { ++trackerDeletions; });

    Emitter emitter;
    int pings = 0;
    // The tracker is the context object of this connection, so the connection ends when the
    // tracker does. That is the effect the second ping checks.
    connect(&emitter, &Emitter::ping, tracker, [&pings] { ++pings; });
    Q_EMIT emitter.ping();
    QCOMPARE(pings, 1);

    delete objects[goesFirst];
    // The tracker is already gone when the delete returns; no event loop turn is needed.
    QVERIFY(tracker.isNull());
    QCOMPARE(trackerDeletions, 1);
    Q_EMIT emitter.ping();
    QCOMPARE(pings, 1);

    // Picks the other index, 1 for 0 and 0 for 1. The tracker is gone by now, and the death of the
    // remaining object must not reach it again.
    delete objects[1 - goesFirst];
    QCOMPARE(trackerDeletions, 1);
}

void TestObjectUtils::trackerSkipsNullEntries()
{
    QObject *object = new QObject;
    QPointer<ObjectsTracker> tracker;
    {
        // Lives only while the tracker is built, because Qt warns when a connection is made to a
        // null sender.
        WarningCatcher catcher;
        tracker = new ObjectsTracker({ nullptr, object });
        // Comparing the joined text with an empty string puts any warning into the failure output.
        QCOMPARE(catcher.warnings().join(QLatin1Char('\n')), QString());
    }
    QVERIFY(!tracker.isNull());

    // The entry after the null one is still tracked.
    delete object;
    QVERIFY(tracker.isNull());
}

void TestObjectUtils::autoDeleteConnectionBreaksOnlyItsConnection()
{
    Emitter emitter;
    int owned = 0;
    int other = 0;
    auto *holder = new AutoDeleteConnection(&emitter);
    holder->setConnection(connect(&emitter, &Emitter::ping, this, [&owned] { ++owned; }));
    connect(&emitter, &Emitter::ping, this, [&other] { ++other; });

    Q_EMIT emitter.ping();
    QCOMPARE(owned, 1);
    QCOMPARE(other, 1);

    // Only asks for the deletion. The holder and its connection stay until the deferred deletes
    // run, so the next ping still counts.
    holder->deleteLater();
    Q_EMIT emitter.ping();
    QCOMPARE(owned, 2);

    support::runDeferredDeletes();
    Q_EMIT emitter.ping();
    QCOMPARE(owned, 2);
    // The plain connection from the same sender has seen all three pings, the held one only the
    // first two.
    QCOMPARE(other, 3);
}

void TestObjectUtils::autoDeleteConnectionWithoutLiveConnection()
{
    WarningCatcher catcher;

    // Never given a connection.
    Emitter emitter;
    delete new AutoDeleteConnection(&emitter);

    // Broken by hand before it goes.
    auto *broken = new AutoDeleteConnection(&emitter);
    // The handle is kept so that the connection can be broken from outside. The holder must then
    // cope with one that is no longer live.
    const QMetaObject::Connection connection = connect(&emitter, &Emitter::ping, this, [] {});
    broken->setConnection(connection);
    QVERIFY(disconnect(connection));
    delete broken;

    // The usual ownership: a child of the sender, which goes first and breaks the
    // connection itself.
    auto *sender = new Emitter;
    auto *child = new AutoDeleteConnection(sender);
    child->setConnection(connect(sender, &Emitter::ping, this, [] {}));
    delete sender;

    // A single check at the end covers all three cases above.
    QCOMPARE(catcher.warnings().join(QLatin1Char('\n')), QString());
}

QTEST_GUILESS_MAIN(TestObjectUtils)
#include "tst_objectutils.moc"
