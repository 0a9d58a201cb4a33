/*
 * Tests the application base through a QApplication subclass that counts its own init and show
 * calls. Constructing the object only registers it; the services appear once the event loop turns,
 * so tests that need them wait on started() first. From there a chosen machine type travels
 * through the machine descriptor to the octant view's axis signs and, over a TCP link to a fake
 * board, to the tool mode setting. The base and several services are reached through process-wide
 * instance pointers, so a test must destroy its application before another one is built.
 */
#include "controller/config/config.h"
#include "controller/config/configkeys.h"
#include "controller/controller.h"
#include "controller/machinetype.h"
#include "gcode/programs/programsorchestrator.h"
#include "machine/aapplication.h"
#include "machine/machinedescriptor.h"
#include "machine/octantview.h"
#include "support/boardscript.h"
#include "support/fakecontroller.h"
#include "support/waitbound.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// QApplication takes argc by reference and needs argc and argv to stay valid for its whole life,
// so they sit at namespace scope and outlast each application a test builds. The name is a
// writable array because argv is a char **.
int appArgc = 1;
char appName[] = "tst_aapplication";
char *appArgv[] = { appName, nullptr };

// The application object as the shell builds it: a QApplication that is also
// the application base, whose init selects a machine.
class TestApplication : public QApplication, public AApplication
{
public:
    // Bases are built in the order declared, so the QApplication part is complete when
    // AApplication receives this object, and on destruction AApplication goes first. The machine
    // type is only stored here, since there is no descriptor to give it to until init.
    explicit TestApplication(int machineType = machine::Gantry)
        : QApplication(appArgc, appArgv)
        , AApplication(this)
        , m_machineType(machineType)
    { }

    // The base's init must run first: it makes the descriptor that the last statement writes to.
    // The counters and flags let a test check afterwards how often and in which phase the hook
    // ran.
    void init() override
    {
        AApplication::init();
        ++initCalls;
        initializingInInit = isInitializing();
        // The services in the order the base made them, among its own objects.
        if (controller()) {
            // QObject::children() keeps insertion order, so filtering the siblings of the
            // controller yields the order of creation. This relies on the four services sharing
            // one parent; other children are skipped.
            for (QObject *child : controller()->parent()->children()) {
                if (child == machineDescriptor() || child == controller() || child == octantView()
                    || child == programsOrchestrator())
                    madeInOrder.append(child);
            }
        }
        machineDescriptor()->setMachineType(m_machineType);
    }

    void show() override
    {
        // The flag is read after the base's show has returned, so it records whether
        // initialization was over by then.
        AApplication::show();
        ++showCalls;
        initializingInShow = isInitializing();
    }

    // Runs the event loop until the base has shown the application.
    bool started()
    {
        // Returns false when the bound runs out first, so callers wrap it in QVERIFY rather than
        // go on with null services.
        return QTest::qWaitFor([this] { return showCalls > 0; }, support::waitBoundMs);
    }

    int initCalls = 0;
    int showCalls = 0;
    // Both flags start at the opposite of the value the tests expect, so a hook that never ran
    // cannot pass for one that did.
    bool initializingInInit = false;
    bool initializingInShow = true;
    QObjectList madeInOrder;

private:
    int m_machineType;
};

using Signs = OctantView::Signs;

} // namespace

// Lets Signs travel in a QVariant, which the test data columns need. The macro specializes a
// global template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(OctantView::Signs)

class TestAApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buildTexts_data();
    void buildTexts();
    void startsOnTheFirstTurnInOrder();
    void servicesGoBeforeTheirPointersAreRead();
    void machineAxisSigns_data();
    void machineAxisSigns();
    void toolModeFollowsTheMachine_data();
    void toolModeFollowsTheMachine();
};

void TestAApplication::buildTexts_data()
{
    QTest::addColumn<QString>("describe");
    QTest::addColumn<QString>("compilerDate");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("date");

    // The text splits at its dashes into 12 and gabcdef012; the g is dropped and abcdef012 is cut
    // to abcdef0. The date has two spaces before a one-digit day, as __DATE__ writes it, and comes
    // out padded as 06.
    QTest::newRow("long abbreviation cut to seven") << "v4.4-12-gabcdef012"
                                                    << "Nov  6 2026"
                                                    << "12"
                                                    << "abcdef0"
                                                    << "2026-11-06";
    // Without the commit part the 12 is not taken as a build number either: both texts become
    // Undefined, while the date is still converted.
    QTest::newRow("no commit part") << "v4.4-12"
                                    << "Dec 12 2026"
                                    << "Undefined"
                                    << "Undefined"
                                    << "2026-12-12";
    QTest::newRow("no description") << "Undefined"
                                    << "Jan 31 2027"
                                    << "Undefined"
                                    << "Undefined"
                                    << "2027-01-31";
}

void TestAApplication::buildTexts()
{
    QFETCH(QString, describe);
    QFETCH(QString, compilerDate);

    // The time is handed in as __TIME__ would give it and must come back unchanged, so it needs no
    // column of its own.
    const BuildInfo info = BuildInfo::read(describe, compilerDate, QStringLiteral("08:30:05"));

    QTEST(info.build, "build");
    QTEST(info.revision, "revision");
    QTEST(info.date, "date");
    QCOMPARE(info.time, QStringLiteral("08:30:05"));
}

void TestAApplication::startsOnTheFirstTurnInOrder()
{
    TestApplication app;
    QCOMPARE(AApplication::instance(), &app);
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Tolvarn CNC Varneo"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("4.4"));
    // No event has been processed yet, so the accessors must return null even though the instance
    // pointer is already set.
    QVERIFY(app.isInitializing());
    QVERIFY(!app.controller());
    QVERIFY(!app.machineDescriptor());
    QVERIFY(!app.octantView());
    QVERIFY(!app.programsOrchestrator());
    QVERIFY(!app.userInterface());

    QVERIFY(app.started());
    QCOMPARE(app.initCalls, 1);
    QVERIFY(app.initializingInInit);
    // Comparing whole lists checks more than order: a service that was missing or had a different
    // parent would shorten the recorded list and fail too.
    const QObjectList expected { app.machineDescriptor(), app.controller(), app.octantView(),
        app.programsOrchestrator() };
    QCOMPARE(app.madeInOrder, expected);
    QVERIFY(!app.initializingInShow);
    QVERIFY(!app.isInitializing());
    QCOMPARE(app.showCalls, 1);
    QCOMPARE(OctantView::instance(), app.octantView());
    QCOMPARE(ProgramsOrchestrator::instance(), app.programsOrchestrator());
}

// Whoever reads the base while it tears down, or after, finds null, never a
// deleted object; the next base and descriptor take over the process-wide
// pointers.
void TestAApplication::servicesGoBeforeTheirPointersAreRead()
{
    // Declared outside the block because the lambdas write to it while the application is being
    // destroyed.
    QList<bool> seenDuringTeardown;
    {
        TestApplication app;
        QVERIFY(app.started());
        QCOMPARE(machine::MachineDescriptor::instance(), app.machineDescriptor());
        // Read through the base: the rest of the object is gone by then.
        const AApplication *base = &app;
        // QObject emits destroyed from its own destructor, when the derived part of the descriptor
        // is already gone. The pointers must be cleared before that moment, or a reader would get
        // a half-destroyed object.
        QObject::connect(app.machineDescriptor(), &QObject::destroyed, [base, &seenDuringTeardown] {
            seenDuringTeardown << (base->controller() == nullptr)
                               << (base->machineDescriptor() == nullptr)
                               << (machine::MachineDescriptor::instance() == nullptr);
        });
        QObject::connect(app.octantView(), &QObject::destroyed,
            [&seenDuringTeardown] { seenDuringTeardown << (OctantView::instance() == nullptr); });
    }
    // Three entries come from the descriptor and one from the octant view. A signal that never
    // fired would leave the list short, so the comparison also proves that both objects were
    // deleted.
    QCOMPARE(seenDuringTeardown, QList<bool>({ true, true, true, true }));
    QVERIFY(!AApplication::instance());
    QVERIFY(!machine::MachineDescriptor::instance());
    QVERIFY(!OctantView::instance());

    // The type differs from the default gantry, so the last check shows that the value comes from
    // the new descriptor and not from the first one.
    TestApplication second(machine::Lathe);
    QCOMPARE(AApplication::instance(), &second);
    QVERIFY(second.started());
    QCOMPARE(machine::MachineDescriptor::instance(), second.machineDescriptor());
    QCOMPARE(second.machineDescriptor()->machineType(), int(machine::Lathe));
}

void TestAApplication::machineAxisSigns_data()
{
    QTest::addColumn<int>("machineType");
    QTest::addColumn<int>("miscSettings");
    // The machine is selected after $457 is written, through the descriptor's
    // change, rather than before it, through the configuration's.
    QTest::addColumn<bool>("selectLast");
    QTest::addColumn<int>("octant");
    QTest::addColumn<Signs>("axisSigns");

    const Signs plain { 1, 1, 1 };
    const Signs mirrored { 1, -1, 1 };
    // The value 2 has bit 1 set, which mirrors Y on a lathe in octant 0. With 3 bit 1 is still set
    // and the result is the same, while 1 and 0 leave the signs plain.
    QTest::newRow("lathe, arcs inverted") << int(machine::Lathe) << 2 << false << 0 << mirrored;
    QTest::newRow("lathe, arcs inverted, bit 0")
        << int(machine::Lathe) << 3 << false << 0 << mirrored;
    QTest::newRow("lathe, bit 0 only") << int(machine::Lathe) << 1 << false << 0 << plain;
    QTest::newRow("lathe, none") << int(machine::Lathe) << 0 << false << 0 << plain;
    QTest::newRow("lathe selected after") << int(machine::Lathe) << 2 << true << 0 << mirrored;
    QTest::newRow("gantry") << int(machine::Gantry) << 2 << false << 0 << plain;
    QTest::newRow("gantry selected after") << int(machine::Gantry) << 3 << true << 0 << plain;
    // Same machine and setting as the first row, so the octant alone accounts for the plain signs.
    QTest::newRow("lathe in octant 2") << int(machine::Lathe) << 2 << false << 2 << plain;
}

// Choosing the other kind as 1 - machineType relies on the two type values adding up to 1; a third
// machine type would need another way to pick the starting kind.
void TestAApplication::machineAxisSigns()
{
    QFETCH(int, machineType);
    QFETCH(int, miscSettings);
    QFETCH(bool, selectLast);
    QFETCH(int, octant);

    // Starts as the other kind, so that selecting the row's kind is a change.
    TestApplication app(selectLast ? 1 - machineType : machineType);
    QVERIFY(app.started());
    app.octantView()->setOctant(octant);
    // Written through the configuration, so the view has to react to the change there; with
    // selectLast the later machine change has to bring the same outcome.
    app.controller()->config->set(controller::config::ConfigKeys::MISC_SETTINGS, miscSettings);
    if (selectLast)
        app.machineDescriptor()->setMachineType(machineType);

    QTEST(app.octantView()->axisSigns(), "axisSigns");
}

void TestAApplication::toolModeFollowsTheMachine_data()
{
    QTest::addColumn<int>("machineType");
    QTest::addColumn<QByteArray>("reportedToolMode");
    QTest::addColumn<QByteArray>("written");

    // The board reports a mode that does not suit the machine, and the controller must write a
    // replacement: 4 becomes 0 on the gantry, 0 becomes 2 on the lathe.
    QTest::newRow("gantry, plasma not available")
        << int(machine::Gantry) << QByteArray("4") << QByteArray("$32=0");
    QTest::newRow("lathe, milling")
        << int(machine::Lathe) << QByteArray("0") << QByteArray("$32=2");
}

void TestAApplication::toolModeFollowsTheMachine()
{
    QFETCH(int, machineType);
    QFETCH(QByteArray, reportedToolMode);
    QFETCH(QByteArray, written);

    TestApplication app(machineType);
    QVERIFY(app.started());
    support::FakeController peer;
    support::BoardScript board;
    // The scripted answer has to be in place before the link opens, because the controller reads
    // the settings on its own after connecting.
    board.answers.insert("$$", { "$0=10", "$32=" + reportedToolMode, "ok" });
    board.attach(peer);
    // Answers each status poll with an idle machine at the origin, since the fake needs someone to
    // reply to the realtime byte.
    QObject::connect(&peer, &support::FakeController::realtimeReceived, &peer, [&peer](char byte) {
        if (byte == '?')
            peer.sendLine("<Idle|MPos:0.000,0.000,0.000>");
    });
    controller::Controller *controller = app.controller();
    controller->setStatusPollInterval(10);
    // Created before the connection is made, so lines that arrive early are counted as well.
    QSignalSpy lines(&peer, &support::FakeController::lineReceived);
    controller->setTcpConnection(QStringLiteral("127.0.0.1"), peer.listenTcp());

    // The correction answers the read of the settings, so it follows "$$".
    const auto writtenAfterRead = [&peer, &written] {
        // The flag latches at the first "$$" and the scan keeps the order of arrival, so a
        // matching line sent before the read does not count.
        bool read = false;
        for (const support::FakeController::Line &line : peer.lines()) {
            read = read || line.text == "$$";
            if (read && line.text == written)
                return true;
        }
        return false;
    };
    // The condition is checked again after each received line. The loop ends on success or when no
    // further line comes within the bound, which starts anew with each wait.
    while (!writtenAfterRead() && lines.wait(support::waitBoundMs)) { }
    QVERIFY2(writtenAfterRead(), written.constData());
}

int main(int argc, char **argv)
{
    // Each test builds its own application object.
    TestAApplication test;
    // QTEST_MAIN is not used because it would create an application itself, and Qt allows just one
    // at a time.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_aapplication.moc"
