/*
 * Checks the application's settings against a real ini file. For each test row init() creates a
 * temporary application directory, and cleanup() removes it again, so no file passes from one row
 * to the next. The tests write the file first where they need one, then call
 * MainSettings::create(), which loads it, and compare members, change events or the text that
 * save() leaves behind. A MainSettings or MainStates built directly starts from the defaults
 * without the file, and serves as the reference or as the object for logic that needs no storage.
 */
#include "settings/mainsettings.h"
#include "settings/windowgeometrysource.h"
#include "support/messagelog.h"
#include "support/tempapplicationdirectory.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QVector3D>
#include <QtTest>

#include <memory>

namespace {

// QVERIFY returns from this helper only: after a failed open the test is marked as failed but its
// caller carries on. The file is closed when the helper returns, so the text is on disk before
// create() reads it.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A file that cannot be opened reads as empty, which makes the caller's contains() checks fail.
// QVERIFY cannot stand here, since its bare return does not fit a function with a result.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Counts the change events of every member.
class ChangeCounter
{
public:
    // The connections have no context object and capture this, so they last as long as the members
    // do. Declare the counter after the settings it watches, don't copy it, and change no member
    // once it is gone.
    explicit ChangeCounter(const MainSettings &settings)
    {
        for (Attribute *child : settings.children())
            QObject::connect(child->events(), &AttrEvents::changed, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

// Stands in for the window geometry manager of the widget layer.
class FixedGeometries : public WindowGeometrySource
{
public:
    // The map is copied, so a caller may pass a temporary; geometries() then hands out a reference
    // that is valid as long as this object lives.
    explicit FixedGeometries(const Geometries &geometries)
        : m_geometries(geometries)
    { }
    const Geometries &geometries() const override { return m_geometries; }

private:
    Geometries m_geometries;
};

} // namespace

// Qt Test runs the private slots in the order of declaration and calls each one once per row of
// the _data slot with the same name. init() and cleanup() surround every row, not just every
// function.
class TestMainSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstStartWritesEveryDefault();
    void savedDefaults_data();
    void savedDefaults();
    void membersStandInTheFileOrder();
    void syslogOnlyFileLeavesTheOtherDefaults();
    void handWrittenValuesLoadAsTheyConvert();
    void formerZeroMovesGetAFeed_data();
    void formerZeroMovesGetAFeed();
    void statusPeriodStaysWithinBounds_data();
    void statusPeriodStaysWithinBounds();
    void colourGroupMerges();
    void assignCarriesValuesAndKeys();

    void pushRecent_data();
    void pushRecent();
    void longRecentListFromTheFileShrinksByOne();

    void safePositionCommands_data();
    void safePositionCommands();
    void kindAccessorsFollowTheMachineType();
    void rotaryAxisDirection_data();
    void rotaryAxisDirection();
    void lastFolderPath();

    void saveTakesOverChangedGeometryOnly();
    void saveWithoutGeometrySourceKeepsTheState();

private:
    std::unique_ptr<support::TemporaryApplicationDirectory> m_dir;
};

// A failed check in here makes Qt Test skip the test function, so no test runs without its
// directory.
void TestMainSettings::init()
{
    m_dir = std::make_unique<support::TemporaryApplicationDirectory>();
    QVERIFY(m_dir->isValid());
}

// Runs after a failed test too. Dropping the directory here, not in the next init(), means the old
// one is gone before a new one is set up.
void TestMainSettings::cleanup() { m_dir.reset(); }

void TestMainSettings::firstStartWritesEveryDefault()
{
    // Checked first: everything below relies on the settings file lying in the temporary
    // directory.
    QCOMPARE(MainSettings::fileName(), m_dir->filePath(QStringLiteral("settings.ini")));
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    std::unique_ptr<MainSettings> defaults(MainSettings::defaults());
    QVERIFY(settings->equals(*defaults));

    settings->save();
    QSettings file(MainSettings::fileName(), QSettings::IniFormat);
    // childKeys() lists the current level only. The 208 keys here, the three in Syslog, and one
    // member each for Colors and WindowGeometry add up to the 213 members that
    // membersStandInTheFileOrder() expects.
    QCOMPARE(file.childKeys().size(), 208);
    // WindowGeometry is a group as well, but without a stored window it has no key and so does not
    // appear.
    QCOMPARE(file.childGroups(), QStringList({ "Colors", "Syslog" }));
    file.beginGroup(QStringLiteral("Syslog"));
    QCOMPARE(file.childKeys(), QStringList({ "syslogEnable", "syslogMaxSize", "syslogSeverity" }));
    file.endGroup();
    file.beginGroup(QStringLiteral("Colors"));
    QCOMPARE(file.childKeys().size(), 23);
    file.endGroup();

    // The raw text is examined because reading through QSettings would hide how a value is quoted.
    // The line break in front of each key keeps a longer key with the same ending from matching.
    const QByteArray text = readFile(MainSettings::fileName());
    // QSettings puts a string with a semicolon in quotes, as a bare semicolon starts a comment in
    // an ini file. The list on the next line is written without quotes, its parts joined by
    // commas.
    QVERIFY(text.contains("\nsafePositionCommand=\"G21G90;G53G0Z0\"\n"));
    QVERIFY(text.contains("\njogSteps=~, 0.01, 0.1, 1, 5, 10, 100\n"));
    QVERIFY(text.contains("\nsyslogSeverity=1\n"));

    // Connected after create() and save(), so only load() is counted. Loading values equal to the
    // present ones must announce nothing.
    ChangeCounter changes(*settings);
    settings->load();
    QCOMPARE(changes.count(), 0);
    std::unique_ptr<MainSettings> reloaded(MainSettings::create());
    QVERIFY(reloaded->equals(*defaults));
}

// The values that decide how the machine moves, as the first save writes them.
void TestMainSettings::savedDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("status poll") << "queryStateTime"
                                 << "40";
    QTest::newRow("lathe safe position") << "safePositionLatheCommand"
                                         << "G21G90;G53G0X0";
    QTest::newRow("work zero") << "axisReturnCommand"
                               << "$J=G21G90X0Y0F3000";
    QTest::newRow("lathe work zero") << "axisReturnLatheCommand"
                                     << "$J=G21G90X0Z0F3000";
    QTest::newRow("safe position on abort") << "safePositionOnGcodeAbort"
                                            << "false";
    QTest::newRow("home limits") << "useHomePositionLimits"
                                 << "true";
    QTest::newRow("probe search rate") << "probeSearchRate"
                                       << "150";
    QTest::newRow("probe search distance") << "probeSearchDistance"
                                           << "50";
    QTest::newRow("probe pull-off") << "probePulloffDistance"
                                    << "0.7";
    QTest::newRow("probe locate rate") << "probeLocateRate"
                                       << "10";
    QTest::newRow("plate thickness") << "probePlateThickness"
                                     << "19.35";
    QTest::newRow("height-map feed") << "heightmapProbingFeed"
                                     << "50";
    QTest::newRow("serial speed") << "baud"
                                  << "115200";
    QTest::newRow("TCP port") << "tcpPort"
                              << "1030";
    QTest::newRow("machine type") << "machineType"
                                  << "0";
    QTest::newRow("axis B") << "bAxisType"
                            << "4";
    // The odd spelling is part of the file format: with another key, values that users have stored
    // would no longer be found. handWrittenValuesLoadAsTheyConvert() shows that the usual spelling
    // is ignored.
    QTest::newRow("misspelt mill angle") << "toolMIllAngle"
                                         << "19";
    QTest::newRow("jog feed Z") << "jogFeedZ"
                                << "2000";
    QTest::newRow("jog feed A") << "jogFeedA"
                                << "360";
    QTest::newRow("jog feed X") << "jogFeedX"
                                << "12000";
    QTest::newRow("jog step C") << "jogStepC"
                                << "~";
    QTest::newRow("THC minimum height") << "thcMinHeightValue"
                                        << "-10";
    QTest::newRow("grid Z bottom") << "heightmapGridZBottom"
                                   << "-1";
    // The slash leads into a group, so this reads inputLblCollor below [Colors].
    QTest::newRow("label colour") << "Colors/inputLblCollor"
                                  << "#0000ff";
    QTest::newRow("log size") << "Syslog/syslogMaxSize"
                              << "50";
}

void TestMainSettings::savedDefaults()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    settings->save();
    QSettings file(MainSettings::fileName(), QSettings::IniFormat);
    // Compared as text, so one column serves numbers, booleans and commands. A missing key gives
    // an empty string and fails, as no row expects one.
    QCOMPARE(file.value(key).toString(), text);
}

void TestMainSettings::membersStandInTheFileOrder()
{
    MainSettings settings;
    const QList<Attribute *> &children = settings.children();
    // A new member has to raise this number, and, if it is saved at the top level, the 208 keys
    // expected elsewhere as well.
    QCOMPARE(children.size(), 213);
    // The positions are samples across the list. A member inserted between places 7 and 89, say,
    // pushes taskList to 90 and fails here even if the total was adapted.
    QCOMPARE(children.at(0), &settings.executorActiveOffset);
    QCOMPARE(children.at(7), &settings.WindowGeometry);
    QCOMPARE(children.at(89), &settings.taskList);
    QCOMPARE(children.at(90), &settings.connProtocol);
    // Places 109 to 111 hold three members, as many as the Syslog group has keys, before
    // queryStateTime follows at 112.
    QCOMPARE(children.at(109), &settings.syslogEnable);
    QCOMPARE(children.at(112), &settings.queryStateTime);
    QCOMPARE(children.at(212), &settings.moveBordersFeedRate);
}

void TestMainSettings::syslogOnlyFileLeavesTheOtherDefaults()
{
    writeFile(MainSettings::fileName(), "[Syslog]\nsyslogMaxSize=10\n");
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    // Built directly, so the file written above does not reach it.
    MainSettings defaults;
    QCOMPARE(settings->syslogMaxSize.value(), 10);
    // Both lists have the same order, so equal indexes mean the same member. The one that the file
    // sets is skipped by its address, and a failure reports the index, which can be looked up in
    // children().
    for (int i = 0; i < defaults.children().size(); ++i) {
        if (settings->children().at(i) != &settings->syslogMaxSize)
            QVERIFY2(settings->children().at(i)->equals(*defaults.children().at(i)),
                qPrintable(QStringLiteral("member %1").arg(i)));
    }
}

// A value that is present but does not convert gives the result of the conversion, not the
// default: baud=abc becomes 0 and not 115200. Only a key that is absent leaves the default, as
// toolMIllAngle shows by staying at 19.
void TestMainSettings::handWrittenValuesLoadAsTheyConvert()
{
    writeFile(MainSettings::fileName(),
        "[General]\nbaud=abc\nadvancedMode=1\nmachineType=7\ntoolMillAngle=45\n");
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    QCOMPARE(settings->baud.value(), 0);
    QCOMPARE(settings->advancedMode.value(), true);
    // The number is kept although no machine kind belongs to it; the three checks that follow show
    // it handled as a gantry.
    QCOMPARE(int(settings->machineType.value()), 7);
    QVERIFY(!settings->isLathe());
    QCOMPARE(settings->showAxis(), 7);
    QCOMPARE(settings->safePositionCommands(), QStringList({ "G21G90", "G53G0Z0" }));
    QCOMPARE(settings->toolMIllAngle.value(), 19.0);

    settings->save();
    QSettings file(MainSettings::fileName(), QSettings::IniFormat);
    // Saving removes a key that no member owns, while the unknown machine type goes back as 7 and
    // the unreadable baud as 0.
    QVERIFY(!file.contains(QStringLiteral("toolMillAngle")));
    QCOMPARE(file.value(QStringLiteral("machineType")).toInt(), 7);
    QCOMPARE(file.value(QStringLiteral("baud")).toInt(), 0);
}

void TestMainSettings::formerZeroMovesGetAFeed_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("gantry");
    QTest::addColumn<QString>("lathe");
    // A jog without a feed is refused by the controller: the former defaults
    // give way to the present ones; lines the operator wrote stay.
    QTest::newRow("former defaults")
        << QByteArray("$J=G21G90X0Y0|$J=G21G90X0Z0") << "$J=G21G90X0Y0F3000"
        << "$J=G21G90X0Z0F3000";
    // The first line is a jog that already has a feed, the second is no jog at all; both must come
    // through unaltered.
    QTest::newRow("the operator's") << QByteArray("$J=G21G90X0Y0F500|G0X0Z0") << "$J=G21G90X0Y0F500"
                                    << "G0X0Z0";
}

void TestMainSettings::formerZeroMovesGetAFeed()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, gantry);
    QFETCH(QString, lathe);
    // One column carries both commands, parted by a bar because neither contains one.
    const QList<QByteArray> lines = stored.split('|');
    // QSettings splits a line at its first equals sign, so the one inside $J= stays in the value.
    writeFile(MainSettings::fileName(),
        "[General]\naxisReturnCommand=" + lines.at(0) + "\naxisReturnLatheCommand=" + lines.at(1)
            + "\n");
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    QCOMPARE(settings->axisReturnCommand.value(), gantry);
    QCOMPARE(settings->axisReturnLatheCommand.value(), lathe);
}

// A status period from the file outside 10 ms to 10 s is logged once and
// held to the nearer bound, as is one set later.
void TestMainSettings::statusPeriodStaysWithinBounds_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("used");
    QTest::newRow("0") << QByteArray("0") << 10;
    QTest::newRow("-5") << QByteArray("-5") << 10;
    // The text converts to 0 first and is then raised to 10, like the row with a plain 0.
    QTest::newRow("not a number") << QByteArray("abc") << 10;
    // Both bounds belong to the range: 10 and 10000 are used as they are, without a warning.
    QTest::newRow("shortest") << QByteArray("10") << 10;
    QTest::newRow("longest") << QByteArray("10000") << 10000;
    QTest::newRow("a minute") << QByteArray("60000") << 10000;
}

void TestMainSettings::statusPeriodStaysWithinBounds()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, used);
    writeFile(MainSettings::fileName(), "[General]\nqueryStateTime=" + stored + "\n");
    // Has to exist before create(), since the warning appears while the file is loaded.
    support::MessageLog log;
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    QCOMPARE(settings->queryStateTime.value(), used);
    // A row lies outside when its text differs from the period used: "60000" against "10000" does,
    // "10" against "10" does not. This needs rows in plain decimal form, without leading zeros.
    const bool outside = stored != QByteArray::number(used);
    // The message names the converted number, so "abc" is reported as 0 ms. Comparing whole lists
    // also catches a second warning.
    const QStringList expected = outside
        ? QStringList { QStringLiteral("[settings] Status query period %1 ms is outside "
                                       "10-10000 ms; %2 ms is used")
                            .arg(QString::number(stored.toInt()))
                            .arg(used) }
        : QStringList();
    QCOMPARE(log.warnings(), expected);
    // The held value replaces the stored one: after 60000 the file contains 10000.
    settings->save();
    QCOMPARE(QSettings(MainSettings::fileName(), QSettings::IniFormat)
                 .value(QStringLiteral("queryStateTime"))
                 .toInt(),
        used);

    // Forgets the warning from loading, so that the count below is 1 in every row. In rows that
    // already hold 10 the value stays the same, yet the warning is still expected.
    log.clear();
    settings->queryStateTime.setValue(-5);
    QCOMPARE(settings->queryStateTime.value(), 10);
    QCOMPARE(log.warnings().size(), 1);
}

// The file names one colour of 23: that one is replaced and the other 22 stay at their defaults.
// An unknown name gives an empty string.
void TestMainSettings::colourGroupMerges()
{
    writeFile(MainSettings::fileName(), "[Colors]\nBounds=#000000\n");
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    QCOMPARE(settings->Colors.value().size(), 23);
    QCOMPARE(settings->colour(QStringLiteral("Bounds")), QStringLiteral("#000000"));
    QCOMPARE(settings->colour(QStringLiteral("VisualizerText")), QStringLiteral("#ffffff"));
    QCOMPARE(settings->colour(QStringLiteral("NoSuchColour")), QString());
}

// The settings dialog works on a copy: assigning it back carries the values,
// and the copy's keys let it save.
void TestMainSettings::assignCarriesValuesAndKeys()
{
    std::unique_ptr<MainSettings> live(MainSettings::create());
    MainSettings edited;
    // Equal values: only the persist keys travel.
    QVERIFY(!edited.assign(*live));
    edited.queryStateTime.setValue(25);
    edited.jogFeeds.setValue({ QStringLiteral("10") });
    // Two values differ now, hence true. The period of 25 lies within its bounds and arrives
    // unaltered.
    QVERIFY(live->assign(edited));
    QVERIFY(live->equals(edited));

    edited.save();
    QSettings file(MainSettings::fileName(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("queryStateTime")).toInt(), 25);
    QCOMPARE(file.value(QStringLiteral("jogFeeds")).toStringList(), QStringList { "10" });
    // The full number of keys shows that the copy can write its whole content, not just the two
    // edited members.
    QCOMPARE(file.childKeys().size(), 208);
}

// The lists run from oldest to newest and are held to five entries: A to E plus F loses A.
void TestMainSettings::pushRecent_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("changes");
    QTest::newRow("sixth drops the oldest") << QStringList { "A", "B", "C", "D", "E" } << "F"
                                            << QStringList { "B", "C", "D", "E", "F" } << 1;
    // Removing C and appending it must reach listeners as a single change, with no state in
    // between.
    QTest::newRow("used again moves to the end")
        << QStringList { "A", "B", "C", "D" } << "C" << QStringList { "A", "B", "D", "C" } << 1;
    QTest::newRow("newest again changes nothing")
        << QStringList { "A", "B", "D", "C" } << "C" << QStringList { "A", "B", "D", "C" } << 0;
    QTest::newRow("case-sensitive")
        << QStringList { "A", "b" } << "B" << QStringList { "A", "b", "B" } << 1;
    QTest::newRow("first entry") << QStringList() << "A" << QStringList { "A" } << 1;
}

void TestMainSettings::pushRecent()
{
    QFETCH(QStringList, list);
    QFETCH(QString, entry);
    QFETCH(QStringList, expected);
    QFETCH(int, changes);
    MainStates states;
    // Filled before the spy is attached, so that only addRecentFile() is counted.
    states.recentFileList.setValue(list);
    QSignalSpy spy(states.recentFileList.events(), &AttrEvents::changed);
    states.addRecentFile(entry);
    QCOMPARE(states.recentFiles(false), expected);
    QCOMPARE(spy.count(), changes);
    // The argument picks the list: true for height-maps, false for files. Adding a file must leave
    // the height-maps alone.
    QCOMPARE(states.recentFiles(true), QStringList());
}

void TestMainSettings::longRecentListFromTheFileShrinksByOne()
{
    // QSettings reads an unquoted value with commas as a list of strings.
    writeFile(MainSettings::fileName(), "[General]\nrecentHeightmaps=1, 2, 3, 4, 5, 6, 7\n");
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    // Loading does not cut the list to five. The addition then drops one oldest entry and appends
    // one, so seven entries stay seven.
    QCOMPARE(settings->recentFiles(true).size(), 7);
    settings->addRecentHeightmap(QStringLiteral("8"));
    QCOMPARE(settings->recentFiles(true), QStringList({ "2", "3", "4", "5", "6", "7", "8" }));
    QCOMPARE(settings->recentFiles(false), QStringList());
}

void TestMainSettings::safePositionCommands_data()
{
    QTest::addColumn<int>("machineType");
    QTest::addColumn<QString>("gantry");
    QTest::addColumn<QString>("lathe");
    QTest::addColumn<QStringList>("expected");
    const QString lathe = QStringLiteral("G21G90;G53G0X0");
    QTest::newRow("gantry") << 0 << "G21G90;G53G0Z0" << lathe
                            << QStringList { "G21G90", "G53G0Z0" };
    QTest::newRow("lathe") << 1 << "G21G90;G53G0Z0" << lathe << QStringList { "G21G90", "G53G0X0" };
    QTest::newRow("unknown kind is a gantry") << 7 << "G0Z5" << lathe << QStringList { "G0Z5" };
    // Empty parts survive the split, so two semicolons in a row give three commands with an empty
    // one in the middle.
    QTest::newRow("empty part kept")
        << 0 << "G21;;G0Z0" << lathe << QStringList { "G21", "", "G0Z0" };
    // Splitting an empty text gives one empty part, not an empty list; callers have to expect an
    // empty command.
    QTest::newRow("empty text") << 0 << "" << lathe << QStringList { "" };
    QTest::newRow("parts trimmed")
        << 0 << " G21 ;\tG0Z0 " << lathe << QStringList { "G21", "G0Z0" };
}

void TestMainSettings::safePositionCommands()
{
    QFETCH(int, machineType);
    QFETCH(QString, gantry);
    QFETCH(QString, lathe);
    QFETCH(QStringList, expected);
    MainSettings settings;
    // The cast lets a row use a number outside the enumeration, such as 7.
    settings.machineType.setValue(machine::MachineType(machineType));
    settings.safePositionCommand.setValue(gantry);
    settings.safePositionLatheCommand.setValue(lathe);
    QCOMPARE(settings.safePositionCommands(), expected);
    // The switch for aborts is off by default, which gives no commands; once it is on, the list is
    // the same as for the normal call.
    QCOMPARE(settings.safePositionCommandsOnAbort(), QStringList());
    settings.safePositionOnGcodeAbort.setValue(true);
    QCOMPARE(settings.safePositionCommandsOnAbort(), expected);
}

void TestMainSettings::kindAccessorsFollowTheMachineType()
{
    MainSettings settings;
    settings.machineType.setValue(machine::Lathe);
    QCOMPARE(settings.showAxis(), 5);
    // Addresses are compared, so the accessor must return the member itself and not a copy.
    // GantryKind picks the gantry's member even on a lathe, CurrentKind goes by the machine type.
    QCOMPARE(&settings.axisReturnCommandAttribute(MainSettings::GantryKind),
        &settings.axisReturnCommand);
    QCOMPARE(&settings.axisReturnCommandAttribute(MainSettings::CurrentKind),
        &settings.axisReturnLatheCommand);
    QCOMPARE(&settings.safePositionCommandAttribute(MainSettings::CurrentKind),
        &settings.safePositionLatheCommand);

    QSignalSpy spy(settings.safePositionLatheCommand.events(), &AttrEvents::changed);
    // This is the lathe's default already, so nothing is announced. The next text differs and must
    // go to the lathe's member alone, leaving the gantry's command as it was.
    settings.setSafePositionCommand(QStringLiteral("G21G90;G53G0X0"));
    QCOMPARE(spy.count(), 0);
    settings.setSafePositionCommand(QStringLiteral("G53G0X10"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(settings.safePositionCommand.value(), QStringLiteral("G21G90;G53G0Z0"));

    settings.aAxisType.setValue(MainSettings::RotaryTanBlade);
    QVERIFY(settings.isTangentialBlade());
    // The axis type alone is not enough: on a lathe the blade shows only if latheShowAxis includes
    // it. The default 5 lacks bit 8, while 5 | 8 = 13 has it.
    QVERIFY(!settings.showsTangentialBladeAxis());
    settings.latheShowAxis.setValue(5 | 8);
    QVERIFY(settings.showsTangentialBladeAxis());
}

void TestMainSettings::rotaryAxisDirection_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector3D>("expected");
    QTest::newRow("by X") << 0 << QVector3D(1, 0, 0);
    QTest::newRow("by Y") << 1 << QVector3D(0, 1, 0);
    QTest::newRow("by Z") << 2 << QVector3D(0, 0, 1);
    // From here on the type names no axis to turn about, and the direction falls back to X, also
    // for 9, which lies outside the enumeration.
    QTest::newRow("tangential blade") << 3 << QVector3D(1, 0, 0);
    QTest::newRow("no function") << 4 << QVector3D(1, 0, 0);
    QTest::newRow("out of range") << 9 << QVector3D(1, 0, 0);
}

void TestMainSettings::rotaryAxisDirection()
{
    QFETCH(int, type);
    QFETCH(QVector3D, expected);
    MainSettings settings;
    settings.aAxisType.setValue(MainSettings::RotaryAxisType(type));
    QCOMPARE(settings.rotaryAxisDirection(), expected);
}

void TestMainSettings::lastFolderPath()
{
    MainSettings settings;
    QCOMPARE(settings.lastFolder.value(), QDir::homePath());
    settings.lastFolder.setValue(QStringLiteral("/data/jobs"));
    // A name made of blanks counts as none and gives the folder without a trailing slash.
    QCOMPARE(settings.lastFolderPath(QStringLiteral("  ")), QStringLiteral("/data/jobs"));
    QCOMPARE(
        settings.lastFolderPath(QStringLiteral("part.nc")), QStringLiteral("/data/jobs/part.nc"));
}

void TestMainSettings::saveTakesOverChangedGeometryOnly()
{
    // The length is given because the fifth byte is zero; without it the array would end after
    // four bytes.
    const QByteArray block("\x01\xd9\xd0\xcb\x00\x03", 6);
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    settings->WindowGeometry.setValue({ { QStringLiteral("frmMain"), block } });
    QSignalSpy spy(settings->WindowGeometry.events(), &AttrEvents::changed);
    {
        // Nobody hands this object to save(): being alive is enough for it to be found. The block
        // ends its life before the next source is created.
        FixedGeometries same({ { QStringLiteral("frmMain"), block } });
        settings->save();
        QCOMPARE(spy.count(), 0);
    }
    QByteArray changed = block;
    // Only the last byte differs, and it lies behind the zero byte, so the comparison has to cover
    // the full length.
    changed[5] = '\x04';
    {
        FixedGeometries other({ { QStringLiteral("frmMain"), changed } });
        settings->save();
        QCOMPARE(spy.count(), 1);
    }
    // A fresh load proves that the new geometry reached the file and not just the member.
    std::unique_ptr<MainSettings> reloaded(MainSettings::create());
    QCOMPARE(reloaded->WindowGeometry.value().value(QStringLiteral("frmMain")), changed);
}

void TestMainSettings::saveWithoutGeometrySourceKeepsTheState()
{
    // A precondition: a source left alive by another test would replace the state set below.
    QVERIFY(!WindowGeometrySource::current());
    std::unique_ptr<MainSettings> settings(MainSettings::create());
    settings->WindowGeometry.setValue({ { QStringLiteral("dlg"), QByteArray("g") } });
    settings->save();
    QSettings file(MainSettings::fileName(), QSettings::IniFormat);
    // Each window is a key of its own within the WindowGeometry group.
    QCOMPARE(file.value(QStringLiteral("WindowGeometry/dlg")).toByteArray(), QByteArray("g"));
}

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestMainSettings)
#include "tst_mainsettings.moc"
