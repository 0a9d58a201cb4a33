/*
 * Checks how work profiles, which hold rates and accelerations per axis and a junction deviation,
 * are stored in a table and written to the controller as numbered settings. The cases work on the
 * one WorkProfileManager, the work_profile table and the station's configuration, all shared, so
 * init() puts them back to a known state. Applying a profile compares it with the configuration
 * and sends the differing values, which a test board receives. Settings merged through
 * takeFromController change the configuration without sending, which lets a case set up a
 * difference first.
 */
#include "app/application.h"
#include "app/managers.h"
#include "controller/cncinfo.h"
#include "controller/config/config.h"
#include "livedatabase.h"
#include "machine/imainexecutor.h"
#include "nodetestboard.h"
#include "services/advancedmode.h"
#include "services/workprofilemanager.h"
#include "settings/mainsettings.h"
#include "settings/records/workprofile.h"
#include "ui/mainwindow/frmmain.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <memory>

using AxisValues = WorkProfile::AxisValues;
using Lines = QList<QByteArray>;
using controller::config::Config;

namespace {

// The rates of a 3-axis board as its "$$" reports them.
const Lines boardRates { "$11=0.010", "$110=5000.000", "$111=5000.000", "$112=5000.000",
    "$120=500.000", "$121=500.000", "$122=500.000" };

WorkProfileManager *profiles() { return WorkProfileManager::instance(); }

AxisValues axisValues(std::initializer_list<double> values)
{
    // Axes are numbered from 0 in list order, so { 3000, 2000, 500 } gives 0: 3000, 1: 2000, 2:
    // 500. Later axes get no entry at all, which applying treats differently from a value of zero.
    AxisValues map;
    int axis = 0;
    for (const double value : values)
        map.insert(axis++, value);
    return map;
}

WorkProfile profile(const QString &name, const AxisValues &rates, const AxisValues &accelerations,
    bool removable = true)
{
    // The deviation 0.01 equals the board's $11, so $11 stays out of the sent lines unless a case
    // changes it. Passing removable as false makes a base profile.
    return WorkProfile(name, 0, rates, accelerations, false, 0.01, 1000, removable);
}

// Every key a profile is filled from, with fractions, less the one skipped.
QStringList configLines(int skipped = 0)
{
    // Every axis gets its own numbers, so a mixed-up axis or a lost fraction shows: axis 2 gives
    // $112=4002.900 and $122=302.500.
    QStringList lines { QStringLiteral("$11=0.015") };
    for (int axis = 0; axis < 6; ++axis) {
        lines << QStringLiteral("$%1=%2.900").arg(110 + axis).arg(4000 + axis);
        lines << QStringLiteral("$%1=%2.500").arg(120 + axis).arg(300 + axis);
    }
    // For 121 the filter finds "$121=301.500" and that line is dropped. The default 0 finds no
    // "$0=", so value(0) yields a null string that equals no line and all 13 stay.
    lines.removeAll(lines.filter(QStringLiteral("$%1=").arg(skipped)).value(0));
    return lines;
}

// As the controller reported them, so nothing is sent.
void takeFromController(const QStringList &lines)
{
    // The parsed configuration only carries the values and is freed on return. Keys not among the
    // lines keep what the station already holds.
    const std::unique_ptr<Config> reply(Config::fromLines(lines));
    Managers::config()->merge(*reply, false);
}

void takeFromController(const Lines &lines)
{
    QStringList texts;
    for (const QByteArray &line : lines)
        texts << QString::fromLatin1(line);
    takeFromController(texts);
}

// The settings a profile writes among the lines.
Lines profileSettings(const Lines &lines)
{
    // exactMatch needs the whole line to fit: $11, $110 to $119 and $120 to $129 with a value
    // pass, while a line such as "$30=24000" does not.
    static const QRegExp setting(QStringLiteral("\\$(11|11\\d|12\\d)=.*"));
    Lines settings;
    for (const QByteArray &line : lines) {
        if (setting.exactMatch(QString::fromLatin1(line)))
            settings << line;
    }
    return settings;
}

int controllerId() { return Managers::cncInfo()->controllerId(); }

} // namespace

class tst_WorkProfiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<NodeTestBoard> m_board;

    // Sends what the station still has to send, then forgets it.
    void settle()
    {
        m_board->peer.clearReceived();
        // Waits for what is still under way; clearing only before this would leave those lines to
        // be counted in the next comparison.
        m_board->linesUntilMarker();
        m_board->peer.clearReceived();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(Application::instance()->mainWindow());
        m_board = std::make_unique<NodeTestBoard>();
        // The settings must be in place before connecting, because the station takes over the
        // board's values when the session starts.
        m_board->setSettings(Lines { "$30=24000", "$31=0", "$32=0" } + boardRates);
        QVERIFY(m_board->connect());
        // Profiles stored with controller id 0 are shared by all controllers, so the board needs
        // an id of its own above that.
        QVERIFY(controllerId() > 0);
    }
    void cleanupTestCase()
    {
        NodeTestBoard::disconnectAll();
        QTRY_VERIFY(!Managers::controller()->session());
    }
    void init()
    {
        Sql().exec(QStringLiteral("DELETE FROM work_profile"));
        profiles()->loadProfiles();
        // Some cases raise the axis count to 6, and it would stay that way for the next one.
        Managers::cncInfo()->setAxesCount(3);
        // The station holds every axis's settings, the board reports three.
        takeFromController(boardRates
            + Lines { "$113=5000.000", "$114=5000.000", "$115=5000.000", "$123=500.000",
                "$124=500.000", "$125=500.000" });
        settle();
    }

    void recordReadsWholeNumbers()
    {
        WorkProfile rates(QString(), 0, { { 0, 3000.9 }, { 1, 2000 }, { 2, -2.5 }, { 3, 1e12 } },
            {}, false, 0.0, 0, true);
        // The integer getters cut towards zero and stay within int: 3000.9 gives 3000, -2.5 gives
        // -2 and 1e12 gives INT_MAX. An axis without a value, such as 5, reads as 0.
        QCOMPARE(rates.g0Velocity(0), 3000);
        QCOMPARE(rates.g0Velocity(2), -2);
        QCOMPARE(rates.g0Velocity(3), INT_MAX);
        QCOMPARE(rates.g0Velocity(5), 0);
        QCOMPARE(rates.g0VelocityByAxisName(QStringLiteral("Y")), 2000);
        // Axis names are matched exactly, so a lower-case letter or two letters together find no
        // axis and give 0.
        QCOMPARE(rates.g0VelocityByAxisName(QStringLiteral("x")), 0);
        QCOMPARE(rates.g0VelocityByAxisName(QStringLiteral("XY")), 0);
        // Only X and Y count: the smaller of 3000.9 and 2000, not the -2.5 of the third axis.
        QCOMPARE(rates.minXyG0Velocity(), 2000);
        // Unlike the per-axis getter this returns a double, so 1e12 is not limited to INT_MAX.
        QCOMPARE(rates.maxG0Velocity(), 1e12);
        rates.setG0Velocity(0, 800);
        QCOMPARE(rates.g0Velocities().value(0), 800.0);
        QCOMPARE(rates.g0Velocities().value(1), 2000.0);

        QCOMPARE(WorkProfile().maxG0Velocity(), 0.0);
        // The maximum never falls below zero, whether there are no rates or only a negative one.
        QCOMPARE(profile({}, { { 0, -5 } }, {}).maxG0Velocity(), 0.0);
    }

    // The configuration compares decimal settings by value: the board's
    // "$11=0.010" equals 0.01, so $11 goes out only when the value changes.
    void applySendsTheChangedKeysInOrder_data()
    {
        QTest::addColumn<int>("axes");
        QTest::addColumn<AxisValues>("rates");
        QTest::addColumn<AxisValues>("accelerations");
        QTest::addColumn<double>("junction");
        QTest::addColumn<Lines>("sent");

        const AxisValues sixRates = axisValues({ 3000, 2000, 500, 1000, 1100, 1200 });
        const AxisValues sixAccelerations = axisValues({ 100, 100, 50, 40, 41, 42 });
        // Rates come before accelerations, each group in axis order, and values are written with
        // six decimals. The profile has six values per group, yet three axes mean that only $110
        // to $112 and $120 to $122 go out.
        const Lines three { "$110=3000.000000", "$111=2000.000000", "$112=500.000000",
            "$120=100.000000", "$121=100.000000", "$122=50.000000" };
        QTest::newRow("3 axes") << 3 << sixRates << sixAccelerations << 0.01 << three;
        // A changed $11 goes ahead of the axis settings.
        QTest::newRow("junction changed")
            << 3 << sixRates << sixAccelerations << 0.0205 << Lines { "$11=0.020500" } + three;
        QTest::newRow("4 axes add A")
            << 4 << sixRates << sixAccelerations << 0.01
            << Lines { "$110=3000.000000", "$111=2000.000000", "$112=500.000000",
                   "$113=1000.000000", "$120=100.000000", "$121=100.000000", "$122=50.000000",
                   "$123=40.000000" };
        QTest::newRow("6 axes") << 6 << sixRates << sixAccelerations << 0.01
                                << Lines { "$110=3000.000000", "$111=2000.000000",
                                       "$112=500.000000", "$113=1000.000000", "$114=1100.000000",
                                       "$115=1200.000000", "$120=100.000000", "$121=100.000000",
                                       "$122=50.000000", "$123=40.000000", "$124=41.000000",
                                       "$125=42.000000" };
        // Axes 3 and 4 exist on the controller but have no value in the profile, so nothing is
        // sent for them, not even a zero.
        QTest::newRow("three values on 5 axes") << 5 << axisValues({ 3000, 2000, 500 })
                                                << axisValues({ 100, 100, 50 }) << 0.01 << three;
        QTest::newRow("fractions kept")
            << 3 << axisValues({ 3000.5, 2000, 500 }) << axisValues({ 100.25, 100, 50 }) << 0.01
            << Lines { "$110=3000.500000", "$111=2000.000000", "$112=500.000000", "$120=100.250000",
                   "$121=100.000000", "$122=50.000000" };
    }
    void applySendsTheChangedKeysInOrder()
    {
        QFETCH(int, axes);
        QFETCH(AxisValues, rates);
        QFETCH(AxisValues, accelerations);
        QFETCH(double, junction);
        QFETCH(Lines, sent);

        Managers::cncInfo()->setAxesCount(axes);
        Config *config = Managers::config();
        QStringList untouched;
        // Stored in pairs, rate then acceleration: axis 3 is at 0 and 1, axis 4 at 2 and 3, which
        // is where the index 2 * (axis - 3) below comes from.
        for (int axis = 3; axis < 6; ++axis)
            untouched << config->text(110 + axis) << config->text(120 + axis);
        WorkProfile applied = profile(QStringLiteral("p"), rates, accelerations);
        applied.setJunctionDeviation(junction);

        profiles()->applyProfile(&applied);
        QCOMPARE(m_board->linesUntilMarker(), sent);
        m_board->peer.clearReceived();
        // The first call also updated the configuration, so the same profile no longer differs
        // from it and nothing is sent.
        profiles()->applyProfile(&applied);
        QCOMPARE(m_board->linesUntilMarker(), Lines());

        // An axis the profile has no value for keeps the controller's settings.
        for (int axis = 3; axis < 6; ++axis) {
            // Only the rows with three values get past this test; the others give every axis a
            // value, and those axes may change.
            if (!rates.contains(axis)) {
                QCOMPARE(config->text(110 + axis), untouched.at(2 * (axis - 3)));
                QCOMPARE(config->text(120 + axis), untouched.at(2 * (axis - 3) + 1));
            }
        }
    }

    void applyByIdTakesTheBaseForZero()
    {
        // The table was emptied in init(), so there is no base profile yet. Both this call and a
        // null profile must do nothing.
        profiles()->setBasicConfigRates();
        profiles()->applyProfile(nullptr);
        QCOMPARE(m_board->linesUntilMarker(), Lines());

        WorkProfile base = profile(QStringLiteral("Basic"), axisValues({ 4000, 4000, 4000 }),
            axisValues({ 500, 500, 500 }), false);
        profiles()->saveProfile(base);
        WorkProfile wood = profile(QStringLiteral("Wood"), axisValues({ 5000, 5000, 1000 }),
            axisValues({ 500, 500, 500 }));
        profiles()->saveProfile(wood);
        m_board->peer.clearReceived();

        profiles()->applyProfileById(0);
        // Accelerations of 500 and the deviation already match the configuration, so only the
        // three rates, 5000 before, are sent.
        QCOMPARE(m_board->linesUntilMarker(),
            (Lines { "$110=4000.000000", "$111=4000.000000", "$112=4000.000000" }));
        m_board->peer.clearReceived();
        profiles()->applyProfileById(wood.id());
        // Compared with the base rates just applied, not with the board's first values: X and Y go
        // from 4000 back to 5000 and Z from 4000 to 1000.
        QCOMPARE(m_board->linesUntilMarker(),
            (Lines { "$110=5000.000000", "$111=5000.000000", "$112=1000.000000" }));
        m_board->peer.clearReceived();
        // An id that no profile has sends nothing; only 0 stands for the base profile.
        profiles()->applyProfileById(wood.id() + 100);
        QCOMPARE(m_board->linesUntilMarker(), Lines());
        m_board->peer.clearReceived();
        profiles()->setBasicConfigRates();
        QCOMPARE(m_board->linesUntilMarker(),
            (Lines { "$110=4000.000000", "$111=4000.000000", "$112=4000.000000" }));
    }

    void loadGivesTheOwnBaseFirstThenTheShared()
    {
        const int own = controllerId();
        // A failed QCOMPARE returns from the function at once, so the guard is what gives later
        // cases the real controller id back.
        const auto restore = qScopeGuard([own] { Managers::cncInfo()->setControllerId(own); });
        Managers::cncInfo()->setControllerId(7);
        Sql sql;
        const QString insert = QStringLiteral("INSERT INTO work_profile (name, controller_id, "
                                              "base_profile, g0_velocity, acceleration) VALUES "
                                              "('%1', %2, %3, '1,2,3', '4,5,6')");
        // exec() gives the id of the new row, used below to recognise the profiles. The base for
        // controller 7 is inserted last, so its first place in the list cannot come from the row
        // order.
        const int wood = sql.exec(insert.arg(QStringLiteral("Wood")).arg(0).arg(0));
        const int other = sql.exec(insert.arg(QStringLiteral("Basic 8")).arg(8).arg(1));
        const int metal = sql.exec(insert.arg(QStringLiteral("Metal")).arg(0).arg(0));
        const int base = sql.exec(insert.arg(QStringLiteral("Basic 7")).arg(7).arg(1));

        QSignalSpy loaded(profiles(), &WorkProfileManager::profilesLoaded);
        profiles()->loadProfiles();
        QCOMPARE(loaded.count(), 1);
        QList<int> ids;
        for (const WorkProfile &listed : profiles()->profiles())
            ids << listed.id();
        QCOMPARE(ids.size(), 3);
        QCOMPARE(ids.first(), base);
        // Compared as a set because the order of the shared profiles among themselves is not part
        // of the check.
        QCOMPARE((QSet<int> { ids.at(1), ids.at(2) }), (QSet<int> { wood, metal }));
        QCOMPARE(profiles()->baseProfile()->id(), base);
        // The base profile of controller 8 is not loaded while controller 7 is current.
        QVERIFY(!profiles()->profileById(other));
        QCOMPARE(profiles()->profileByName(QStringLiteral("Metal"))->id(), metal);
        QVERIFY(!profiles()->profileByName(QStringLiteral("metal")));
        QCOMPARE(profiles()->profileById(wood)->g0Velocities(), axisValues({ 1, 2, 3 }));
    }

    void savingANewProfileTwiceKeepsOneRow()
    {
        WorkProfile wood = profile(
            QStringLiteral("Wood"), axisValues({ 3000, 2000, 500 }), axisValues({ 100, 100, 50 }));
        QSignalSpy loaded(profiles(), &WorkProfileManager::profilesLoaded);
        // saveProfile writes the new id back into wood. That is how the second save, under another
        // name, finds the same row instead of adding one.
        profiles()->saveProfile(wood);
        const int id = wood.id();
        QVERIFY(id > 0);
        wood.setName(QStringLiteral("Oak"));
        profiles()->saveProfile(wood);
        QCOMPARE(wood.id(), id);
        // Saving updates the manager's list without a reload, so listeners of profilesLoaded are
        // not called.
        QCOMPARE(loaded.count(), 0);

        // Expects the id followed by "0 Oak 0": a removable profile is stored as shared, with
        // controller id 0, and not as a base.
        QCOMPARE(Sql().column(QStringLiteral("SELECT id || ' ' || controller_id || ' ' || name "
                                             "|| ' ' || base_profile FROM work_profile")),
            QStringList { QStringLiteral("%1 0 Oak 0").arg(id) });
        QCOMPARE(profiles()->profiles().size(), 1);
        QCOMPARE(profiles()->profileById(id)->name(), QStringLiteral("Oak"));
    }

    void deleteKeepsTheBaseAndDropsTheProfileLater()
    {
        WorkProfile base = profile(QStringLiteral("Basic"), {}, {}, false);
        profiles()->saveProfile(base);
        WorkProfile wood = profile(QStringLiteral("Wood"), {}, {});
        profiles()->saveProfile(wood);
        // Points at the manager's own object, not a copy. Nothing that runs the event loop, such
        // as QTRY_VERIFY, may come between the deletion and the last read of held.
        const WorkProfile *held = profiles()->profileById(wood.id());

        WorkProfile removableCopy = base;
        // Setting the flag on a copy must not open a way to delete the base: the copy still has
        // the base's id, and the stored profile stays.
        removableCopy.setRemovable(true);
        profiles()->deleteProfile(base);
        profiles()->deleteProfile(removableCopy);
        profiles()->deleteProfile(wood);

        QCOMPARE(Sql().column(QStringLiteral("SELECT name FROM work_profile")),
            QStringList { QStringLiteral("Basic") });
        QCOMPARE(profiles()->profiles().size(), 1);
        QVERIFY(!profiles()->profileById(wood.id()));
        // Still readable until the event loop runs again.
        QCOMPARE(held->name(), QStringLiteral("Wood"));
    }

    void ensureBaseProfileMakesItOnce()
    {
        // Gives all six axes values while the axis count is 3. The base profile takes all six, so
        // it does not depend on how many axes are in use.
        takeFromController(configLines());
        QSignalSpy loaded(profiles(), &WorkProfileManager::profilesLoaded);
        QVERIFY(profiles()->ensureBaseProfile());
        QCOMPARE(loaded.count(), 1);

        const WorkProfile *base = profiles()->baseProfile();
        QVERIFY(base);
        QCOMPARE(base->name(), QStringLiteral("Basic"));
        // As the controller holds them: a rate cut to 4000 would be written
        // back over its 4000.9.
        QCOMPARE(
            base->g0Velocities(), axisValues({ 4000.9, 4001.9, 4002.9, 4003.9, 4004.9, 4005.9 }));
        QCOMPARE(base->accelerations(), axisValues({ 300.5, 301.5, 302.5, 303.5, 304.5, 305.5 }));
        QCOMPARE(base->junctionDeviation(), 0.015);
        QCOMPARE(base->xyFeedRate(), 1000);
        // The row belongs to this controller and is marked as base. Its rates are one
        // comma-separated text, fractions included.
        QCOMPARE(Sql().column(QStringLiteral("SELECT controller_id || ' ' || name || ' ' || "
                                             "base_profile || ' ' || g0_velocity FROM "
                                             "work_profile")),
            QStringList { QStringLiteral("%1 Basic 1 4000.9,4001.9,4002.9,4003.9,4004.9,4005.9")
                              .arg(controllerId()) });

        // With a base present the call still returns true but neither stores a row nor reloads the
        // list.
        QVERIFY(profiles()->ensureBaseProfile());
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(Sql().value(QStringLiteral("SELECT count(*) FROM work_profile")).toInt(), 1);
    }

    // The station's own configuration always holds every key, so a missing
    // one comes from a configuration of the test's.
    void aMissingKeyMakesNoBaseProfile()
    {
        const std::unique_ptr<Config> without121(Config::fromLines(configLines(121)));
        QSignalSpy loaded(profiles(), &WorkProfileManager::profilesLoaded);
        QString error;
        // One missing key is enough to get no profile at all, with the reason placed in error.
        QVERIFY(!WorkProfileManager::profileFromConfig(*without121, &error));
        QCOMPARE(error, QStringLiteral("key does not exist"));

        // The steps of a session start.
        profiles()->loadProfiles();
        QVERIFY(!profiles()->ensureBaseProfile(*without121));
        profiles()->setBasicConfigRates();
        // The single signal comes from loadProfiles(); the failed attempt to make a base profile
        // adds none.
        QCOMPARE(loaded.count(), 1);
        QVERIFY(!profiles()->baseProfile());
        QCOMPARE(Sql().value(QStringLiteral("SELECT count(*) FROM work_profile")).toInt(), 0);
        QCOMPARE(m_board->linesUntilMarker(), Lines());

        // A refresh keeps what it read before the gap in memory and stores nothing.
        takeFromController(configLines());
        QVERIFY(profiles()->ensureBaseProfile());
        const std::unique_ptr<Config> changed(Config::fromLines(
            QStringList { QStringLiteral("$110=6000"), QStringLiteral("$121=1") }));
        // Merging changes $110 but does not bring in the absent $121, so the update below still
        // fails on that key.
        without121->merge(*changed, true);
        QVERIFY(!profiles()->updateBaseProfileFromConfig(*without121));
        QCOMPARE(profiles()->baseProfile()->g0Velocity(0), 6000);
        // Still the old 301.5, read as a whole number, while the rate read before the gap has
        // already become 6000.
        QCOMPARE(profiles()->baseProfile()->acceleration(1), 301);
        QCOMPARE(Sql().value(QStringLiteral("SELECT g0_velocity FROM work_profile")).toString(),
            QStringLiteral("4000.9,4001.9,4002.9,4003.9,4004.9,4005.9"));

        // The station's own configuration is complete, so this update succeeds and replaces the
        // 6000 left in memory with 4000.9, which g0Velocity reads as 4000.
        QVERIFY(profiles()->updateBaseProfileFromConfig());
        QCOMPARE(profiles()->baseProfile()->g0Velocity(0), 4000);
    }

    // The main window's steps at a new session: load, make the base profile,
    // and in advanced mode apply it; again when a run is done. Made from the
    // board's own settings, fractions kept, the base profile writes nothing
    // back at the start.
    void sessionStartAppliesTheBaseInAdvancedMode_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<Lines>("sent");

        // Only $110 is expected, as it is the one setting the case changes after the session has
        // started.
        QTest::newRow("advanced") << true << Lines { "$110=4000.900000" };
        QTest::newRow("plain") << false << Lines();
    }
    void sessionStartAppliesTheBaseInAdvancedMode()
    {
        QFETCH(bool, advanced);
        QFETCH(Lines, sent);

        // Set before the board connects, because the session start already decides by it whether
        // to apply the base profile.
        Managers::mainSettings()->advancedMode.setValue(advanced);
        NodeTestBoard board(advanced ? "10" : "4");
        Lines settings { "$30=24000", "$31=0", "$32=0" };
        for (const QString &line : configLines())
            settings << line.toLatin1();
        board.setSettings(settings);
        QVERIFY(board.connect());
        QCOMPARE(AdvancedMode::instance()->isEnabled(), advanced);

        QCOMPARE(profiles()->baseProfile()->name(), QStringLiteral("Basic"));
        QCOMPARE(Sql()
                     .value(QStringLiteral("SELECT count(*) FROM work_profile WHERE "
                                           "controller_id = %1 AND base_profile = 1")
                                .arg(controllerId()))
                     .toInt(),
            1);
        // Holds in both modes: the base profile was just made from these same settings. Lines
        // other than rates, accelerations and $11 are filtered out.
        QCOMPARE(profileSettings(board.linesUntilMarker()), Lines());

        // After a run the controller gets its own rates back, in advanced mode.
        takeFromController(QStringList { QStringLiteral("$110=3000.000") });
        board.peer.clearReceived();
        IMainExecutor *executor = Application::instance()->mainWindow()->mainExecutor();
        // Emitting the signal by hand starts the window's end-of-run steps without running a
        // program.
        Q_EMIT executor->events()->executionDone(nullptr);
        QCOMPARE(profileSettings(board.linesUntilMarker()), sent);

        Managers::mainSettings()->advancedMode.setValue(false);
        // The case used a board of its own, which is gone after it returns, so the shared one is
        // connected again for the cases that follow.
        QVERIFY(m_board->connect());
    }
};

int main(int argc, char *argv[]) { return runInApplication<tst_WorkProfiles>(argc, argv); }

#include "tst_workprofiles.moc"
