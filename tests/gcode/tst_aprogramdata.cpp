/*
 * Checks the life cycle of AProgramData: loading, failing, reloading and unloading, how child data
 * follows its parent, and how background users are stopped before the data goes. FakeData counts
 * its loads and unloads and fails on request, while LifeRecorder turns the signals of several
 * objects into one list, so that their nesting can be compared. The tests of users and of memory
 * take real ProgramData with a table as its child, and startParsing() supplies a thread that keeps
 * reading the text.
 */
#include "gcode/aprogramdata.h"
#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/tableprogramdata.h"
#include "util/cancelexception.h"
#include "util/threadtask.h"

#include <QAtomicInt>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Data whose own load does what the test asks.
class FakeData : public AProgramData
{
    Q_OBJECT

public:
    // Message throws a string, which load() returns as the error; Cancel throws the exception that
    // load() reports as "Canceled". The choice stays in force for later loads.
    enum Failure { None, Message, Cancel };

    using AProgramData::AProgramData;

    Failure failure = None;
    int loads = 0;
    int unloads = 0;

protected:
    void doLoad() override
    {
        // Counted before a possible throw, so loads is the number of attempts, not of successes.
        ++loads;
        if (failure == Message)
            throw QStringLiteral("bad program");
        if (failure == Cancel)
            throw CancelException();
    }
    void doUnload() override { ++unloads; }
};

// A class of its own, so that a child initializer for it can be told from one for FakeData.
class FakeChild : public FakeData
{
    Q_OBJECT

public:
    explicit FakeChild(AProgramData *parentData)
        : FakeData(parentData)
    { }
};

// The load and unload signals of several data objects, in emission order,
// each as "<name>:<signal>".
class LifeRecorder
{
public:
    // Slots run in the order they were connected, so the moment of this call, before or after a
    // child is created, decides where the parent's entries fall among the child's.
    void watch(AProgramData *data, const QString &name)
    {
        // The slots run long after watch() has returned, so they hold their own copy of the name;
        // the signal names are literals and outlast any slot.
        const auto add = [this, name](const char *signal) {
            return [this, name, signal] { events << name + QLatin1Char(':') + signal; };
        };
        QObject::connect(data, &AProgramData::loadStart, add("loadStart"));
        QObject::connect(data, &AProgramData::dataLoad, add("dataLoad"));
        // This signal carries the result, so it gets its own slot and an entry such as
        // "data:loadEnd(false)".
        QObject::connect(data, &AProgramData::loadEnd, [this, name](bool success) {
            events << name
                    + (success ? QStringLiteral(":loadEnd(true)")
                               : QStringLiteral(":loadEnd(false)"));
        });
        QObject::connect(data, &AProgramData::unloadStart, add("unloadStart"));
        QObject::connect(data, &AProgramData::dataUnload, add("dataUnload"));
        QObject::connect(data, &AProgramData::unloadEnd, add("unloadEnd"));
    }

    QStringList events;
};

// A background parse that reads every line of the program over and over
// until it is cancelled.
std::unique_ptr<ThreadTask> startParsing(ProgramData *program, QAtomicInt *passes)
{
    // The caller owns the task and must keep the program until the task has finished, unless the
    // program itself stops it as one of its users.
    auto task = std::make_unique<ThreadTask>();
    task->run([program, passes](AsyncTask *self) {
        qint64 sum = 0;
        while (!self->isCancelled()) {
            // Cancelling is also checked at each line, so that whoever waits for the task does not
            // wait for a whole pass over a long program.
            for (int i = 0; i < program->lineCount() && !self->isCancelled(); ++i) {
                const ProgramLine *line = program->lineAt(i);
                const auto *bytes = static_cast<const unsigned char *>(line->data());
                // A Latin-1 line has one byte per character, any other two: 10 characters make 10
                // or 20 bytes. Reading them all touches the text itself and not just the line
                // records.
                const int size = line->length() * (line->isLatin1() ? 1 : 2);
                for (int c = 0; c < size; ++c)
                    sum += bytes[c];
            }
            // Tells the test that the thread is really reading; a pass cut short by cancelling
            // counts as well.
            passes->fetchAndAddOrdered(1);
        }
        // Keeps the reads from being optimised away.
        volatile qint64 sink = sum;
        Q_UNUSED(sink)
    });
    return task;
}

QString manyLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("G1 X%1 Y%1\n").arg(i);
    return text;
}

} // namespace

class TestAProgramData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsOnlyWhenUnloadedAndUnloadsOnlyWhenLoaded();
    void failedLoadIsReportedAndReleased_data();
    void failedLoadIsReportedAndReleased();
    void childFollowsItsParent();
    void childFailureStaysInTheChild();
    void reload_data();
    void reload();
    void reloadWhileLoadingRebuildsSilently();
    void findOrCreateChildMakesOneChild();
    void totalMemUsageCountsEveryDataOnce();
    void usersAreCancelledAndAwaited_data();
    void usersAreCancelledAndAwaited();
    void destroyedUserLeavesTheList();
};

void TestAProgramData::loadsOnlyWhenUnloadedAndUnloadsOnlyWhenLoaded()
{
    FakeData data;
    LifeRecorder recorder;
    recorder.watch(&data, "data");

    // Data starts out unloaded, so this must neither signal nor call doUnload().
    data.unload();
    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(data.load(), std::nullopt);
    QCOMPARE(
        recorder.events, (QStringList { "data:loadStart", "data:dataLoad", "data:loadEnd(true)" }));
    QVERIFY(data.isLoaded());

    recorder.events.clear();
    // Loading loaded data counts as success, since nullopt means no error, but doLoad() is not
    // called again.
    QCOMPARE(data.load(), std::nullopt);
    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(data.loads, 1);

    data.unload();
    QCOMPARE(
        recorder.events, (QStringList { "data:unloadStart", "data:dataUnload", "data:unloadEnd" }));
    QVERIFY(data.isUnloaded());
    QCOMPARE(data.unloads, 1);
}

void TestAProgramData::failedLoadIsReportedAndReleased_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("error");
    QTest::newRow("message") << int(FakeData::Message) << "bad program";
    QTest::newRow("cancelled") << int(FakeData::Cancel) << "Canceled";
}

void TestAProgramData::failedLoadIsReportedAndReleased()
{
    QFETCH(int, failure);
    QFETCH(QString, error);
    FakeData parent;
    parent.failure = FakeData::Failure(failure);
    auto *child = new FakeChild(&parent);
    LifeRecorder recorder;
    recorder.watch(&parent, "parent");
    recorder.watch(child, "child");

    QCOMPARE(parent.load(), std::optional<QString>(error));
    QCOMPARE(recorder.events, (QStringList { "parent:loadStart", "parent:loadEnd(false)" }));
    // doUnload() runs even though the load failed, so that a half-done load can be released. The
    // child is never loaded, because no dataLoad came from the parent.
    QCOMPARE(parent.unloads, 1);
    QVERIFY(parent.isUnloaded());
    QCOMPARE(child->loads, 0);
}

void TestAProgramData::childFollowsItsParent()
{
    FakeData parent;
    LifeRecorder recorder;
    // Connected before the child, as a view of the program would be.
    recorder.watch(&parent, "parent");
    auto *child = new FakeChild(&parent);
    recorder.watch(child, "child");

    QCOMPARE(parent.load(), std::nullopt);
    // The child's load lies wholly between the parent's dataLoad and loadEnd. A listener to the
    // parent's loadEnd thus finds the children loaded even if it was connected before they
    // existed.
    QCOMPARE(recorder.events,
        (QStringList { "parent:loadStart", "parent:dataLoad", "child:loadStart", "child:dataLoad",
            "child:loadEnd(true)", "parent:loadEnd(true)" }));
    recorder.events.clear();

    parent.unload();
    QCOMPARE(recorder.events,
        (QStringList { "parent:unloadStart", "parent:dataUnload", "child:unloadStart",
            "child:dataUnload", "child:unloadEnd", "parent:unloadEnd" }));
    QVERIFY(child->isUnloaded());
}

void TestAProgramData::childFailureStaysInTheChild()
{
    FakeData parent;
    auto *child = new FakeChild(&parent);
    child->failure = FakeData::Message;
    // The child's error shows neither in the parent's result nor in its state; only the child is
    // left unloaded.
    QCOMPARE(parent.load(), std::nullopt);
    QVERIFY(parent.isLoaded());
    QVERIFY(child->isUnloaded());
}

void TestAProgramData::reload_data()
{
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<bool>("onlyIfLoaded");
    QTest::addColumn<int>("loads");
    QTest::addColumn<int>("unloads");
    QTest::newRow("unloaded, only if loaded") << false << true << 0 << 0;
    QTest::newRow("unloaded") << false << false << 1 << 0;
    // The counts include the load that the test makes first: that one plus the reload gives 2
    // loads, with 1 unload.
    QTest::newRow("loaded") << true << true << 2 << 1;
}

void TestAProgramData::reload()
{
    QFETCH(bool, loadedBefore);
    QFETCH(bool, onlyIfLoaded);
    QFETCH(int, loads);
    QFETCH(int, unloads);
    FakeData data;
    if (loadedBefore)
        data.load();
    data.reload(onlyIfLoaded);
    QCOMPARE(data.loads, loads);
    QCOMPARE(data.unloads, unloads);
    QCOMPARE(data.isLoaded(), loads > 0);
}

void TestAProgramData::reloadWhileLoadingRebuildsSilently()
{
    FakeData data;
    LifeRecorder recorder;
    // Watching begins inside loadStart, and a slot connected during an emission is not called for
    // it. A loadStart in the list would therefore be a second one, which the reload must not send.
    connect(&data, &AProgramData::loadStart, [&] {
        recorder.watch(&data, "data");
        data.reload(true);
    });
    QCOMPARE(data.load(), std::nullopt);
    // The data is built twice and released once, yet listeners see a single dataLoad and loadEnd.
    QCOMPARE(data.loads, 2);
    QCOMPARE(data.unloads, 1);
    QCOMPARE(recorder.events, (QStringList { "data:dataLoad", "data:loadEnd(true)" }));
}

void TestAProgramData::findOrCreateChildMakesOneChild()
{
    FakeData parent;
    QList<FakeChild *> initialized;
    QVERIFY(!parent.hasChildInitializer<FakeChild>());
    parent.setChildInitializer<FakeChild>(
        [&initialized](FakeChild *child) { initialized << child; });
    QVERIFY(parent.hasChildInitializer<FakeChild>());
    // Initializers are kept by exact class: one for FakeChild does not count for its base class.
    QVERIFY(!parent.hasChildInitializer<FakeData>());
    QSignalSpy created(&parent, &AProgramData::childCreated);
    parent.load();

    FakeChild *child = parent.findOrCreateChild<FakeChild>();
    QCOMPARE(parent.findOrCreateChild<FakeChild>(), child);
    QCOMPARE(created.count(), 1);
    QCOMPARE(initialized, QList<FakeChild *> { child });
    QVERIFY(child->isLoaded());
    QCOMPARE(child->loads, 1);

    // No initializer for this class: the child comes without one.
    FakeData other;
    // The child is unloaded because its parent was never loaded; the one above had a loaded
    // parent.
    QVERIFY(other.findOrCreateChild<FakeChild>()->isUnloaded());
}

void TestAProgramData::totalMemUsageCountsEveryDataOnce()
{
    ProgramData program;
    auto *table = program.findOrCreateChild<TableProgramData>();
    program.loadText(QStringLiteral("G0 X1\nG1 Y2\n"));
    QVERIFY(table->isLoaded());
    QVERIFY(program.memUsage() > 0);
    // The total for the program covers its child too, each with its own share once.
    QCOMPARE(AProgramData::totalMemUsage(&program), program.memUsage() + table->memUsage());
    QCOMPARE(AProgramData::nestingDepth(table), 1);
    QCOMPARE(AProgramData::nestingDepth(&program), 0);
}

void TestAProgramData::usersAreCancelledAndAwaited_data()
{
    QTest::addColumn<bool>("userOfTheTable");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("unload, user of the text") << false << false;
    QTest::newRow("destroy, user of the text") << false << true;
    QTest::newRow("unload, user of the table") << true << false;
    QTest::newRow("destroy, user of the table") << true << true;
}

// A parse that still runs when the data goes would read freed text; under
// AddressSanitizer that fails the test.
void TestAProgramData::usersAreCancelledAndAwaited()
{
    QFETCH(bool, userOfTheTable);
    QFETCH(bool, destroy);
    auto *program = new ProgramData;
    auto *table = program->findOrCreateChild<TableProgramData>();
    QCOMPARE(program->loadText(manyLines(20000)), std::nullopt);

    QAtomicInt passes;
    const auto task = startParsing(program, &passes);
    // The two pointer types have no common type of their own, so one is cast for the conditional
    // to compile.
    AProgramData *used = userOfTheTable ? static_cast<AProgramData *>(table) : program;
    used->addUser(task.get());
    // Added twice on purpose: a repeated user must not upset the cancelling and waiting.
    used->addUser(task.get());
    // Without this wait the data could go before the thread has read anything, and the test would
    // prove nothing.
    QTRY_VERIFY(passes.loadAcquire() > 0);

    if (destroy)
        delete program;
    else
        program->unload();
    // Checked at once, without waiting here: the unload or delete must itself have cancelled the
    // task and waited for its end. That holds for a user of the table too, though only the program
    // was unloaded or deleted.
    QVERIFY(task->isCancelled());
    QVERIFY(task->isFinished());
    if (!destroy)
        delete program;
}

void TestAProgramData::destroyedUserLeavesTheList()
{
    FakeData data;
    data.load();
    auto task = std::make_unique<ThreadTask>();
    data.addUser(task.get());
    // The task is gone before the unload; were it still listed, unload() would cancel a destroyed
    // object.
    task.reset();
    data.unload();
    QVERIFY(data.isUnloaded());
}

// The Q_OBJECT classes are declared in this source file, so moc's output has to be included at its
// end.
QTEST_MAIN(TestAProgramData)
#include "tst_aprogramdata.moc"
