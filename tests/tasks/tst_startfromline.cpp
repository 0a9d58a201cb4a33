#include "gcode/programs/gcodeprogram.h"
#include "support/gantryprogram.h"
#include "tasks/visualizerdataaccess.h"

#include <QTest>

// The set-up lines before a later start line, read off the program's tool
// path: the reference move, the formats and the feed fallback.
class TestStartFromLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs the slots by name: the one ending in _data fills a table, and its partner then
    // runs once for each row.
    void setUpCommands_data();
    void setUpCommands();
    void approachWithoutAMove();
    void retractToTheProgramsHeight_data();
    void retractToTheProgramsHeight();
};

void TestStartFromLine::setUpCommands_data()
{
    // Each row must stream its values in this column order and with exactly these types. That is
    // why the tool enum is cast to int and the feeds are written as 1000.0, not 1000.
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("toolMode");
    QTest::addColumn<double>("laserHeight");
    QTest::addColumn<double>("fallbackFeed");
    QTest::addColumn<QStringList>("expected");
    const int milling = controller::Tool::Milling;
    const QString cut = QStringLiteral("G17 G21 G90\nM7\nM3 S12000\nG0 X10 Y20\nG1 Z-1 F500\n"
                                       "(finish)\nG1 X30\nM30");
    QTest::newRow("milling, comment at the start line")
        << cut << 5 << milling << -1.0 << 1000.0
        << QStringList { "G17 SAFE1", "SAFE2", "M7", "G21 G90 G0 X10.0000 Y20.0000", "M3 S12000",
               "G1 Z-1.0000 F500", "G21 G90 G1 F500" };
    // With the safe position left out, M7 joins G17 on the first line.
    QTest::newRow("tangential blade: no safe position")
        << cut << 6 << int(controller::Tool::TangentialBlade) << -1.0 << 1000.0
        << QStringList { "G17 M7", "G21 G90 G0 X10.0000 Y20.0000", "M3 S12000", "G1 Z-1.0000 F500",
               "G21 G90 G1 F500" };
    // The height 12.5 replaces the program's Z-1 in the plunge, while the feed stays the program's
    // F500.
    QTest::newRow("laser at the task's height")
        << cut << 6 << int(controller::Tool::Laser) << 12.5 << 1000.0
        << QStringList { "G17 M7", "G21 G90 G0 X10.0000 Y20.0000", "M3 S12000", "G1 Z12.5000 F500",
               "G21 G90 G1 F500" };
    QTest::newRow("lathe: Z first, X plunge")
        << QStringLiteral("G18 G21 G90\nG0 X5 Z2\nG1 X4 Z-3 F200\nG1 Z-10") << 3
        << int(controller::Tool::Lathe) << -1.0 << 1000.0
        << QStringList { "G18 SAFE1", "SAFE2", "G21 G90 G0 Z-3.0000", "G1 X4.0000 F200",
               "G21 G90 G1 F200" };
    // The modal line keeps the program's inches; the plunge follows the
    // approach's G21 and its millimetres.
    QTest::newRow("inches") << QStringLiteral("G17 G20 G90\nG0 X1 Y1\nG1 Z-0.1 F10\nG1 X2") << 3
                            << milling << -1.0 << 1000.0
                            << QStringList { "G17 SAFE1", "SAFE2", "G21 G90 G0 X25.4000 Y25.4000",
                                   "G1 Z-2.5400 F254", "G20 G90 G1 F10" };
    // The plunge goes at the program's own plunge feed, not at the feed of
    // the XY cut it starts in: 10 in/min, not 60.
    QTest::newRow("plunge at the last Z feed")
        << QStringLiteral("G17 G20 G90\nG0 X1 Y1\nG1 Z-0.1 F10\nG1 X2 F60\nG1 X3") << 4 << milling
        << -1.0 << 1000.0
        << QStringList { "G17 SAFE1", "SAFE2", "G21 G90 G0 X50.8000 Y25.4000", "G1 Z-2.5400 F254",
               "G20 G90 G1 F60" };
    // A rapid move of Z is no plunge to copy.
    QTest::newRow("only a rapid Z before: the start line's feed")
        << QStringLiteral("G17 G21 G90\nG0 X1 Y1\nG0 Z-1\nG1 X5 F800\nG1 X6") << 4 << milling
        << -1.0 << 1000.0
        << QStringList { "G17 SAFE1", "SAFE2", "G21 G90 G0 X5.0000 Y1.0000", "G1 Z-1.0000 F800",
               "G21 G90 G1 F800" };
    // The program has neither a Z nor an F, so there is no plunge line and 1500 comes from the
    // fallback.
    QTest::newRow("no feed: fallback")
        << QStringLiteral("G17 G21 G90\nG0 X1 Y1\nG1 X2") << 2 << milling << -1.0 << 1500.0
        << QStringList { "G17 SAFE1", "SAFE2", "G21 G90 G0 X1.0000 Y1.0000", "G21 G90 G1 F1500" };
    // Speeds leave without the exponent form the controller misreads.
    QTest::newRow("big speed, fraction")
        << QStringLiteral("G17 G21 G90\nM4 S1500000\nG0 X1 Y1\nG1 X2 F333.3333") << 3 << milling
        << -1.0 << 1000.0
        << QStringList { "G17 SAFE1", "SAFE2", "G21 G90 G0 X1.0000 Y1.0000", "M4 S1500000",
               "G21 G90 G1 F333.333" };
    QTest::newRow("nothing after the start line") << QStringLiteral("G0 X1\nG1 X2 F100\nM30") << 2
                                                  << milling << -1.0 << 1000.0 << QStringList();
}

void TestStartFromLine::setUpCommands()
{
    QFETCH(QString, program);
    QFETCH(int, line);
    QFETCH(int, toolMode);
    QFETCH(double, laserHeight);
    QFETCH(double, fallbackFeed);
    QFETCH(QStringList, expected);
    GCodeProgram gcode;
    support::loadGantryProgram(&gcode, program);
    // startFromLineCommands takes no line argument, so the start index has to be set before it is
    // called.
    gcode.setStartIndex(line);
    StartLineSetup setup;
    setup.toolMode = controller::Tool::ToolType(toolMode);
    setup.safePositionCommands = QStringList { "SAFE1", "SAFE2" };
    setup.fallbackFeed = fallbackFeed;
    // A negative height in the table stands for a height that is not set.
    setup.setLaserHeight = laserHeight >= 0;
    setup.laserHeight = laserHeight;
    const VisualizerDataAccess access(&gcode);
    QCOMPARE(access.startFromLineCommands(setup), expected);
}

// Without X, Y or A there is no first move; the move-to-line action then
// gets the spindle command.
void TestStartFromLine::approachWithoutAMove()
{
    GCodeProgram gcode;
    support::loadGantryProgram(&gcode, QStringLiteral("G21 G90\nM3 S100\nG1 Z-1 F100\nM30"));
    StartLineSetup setup;
    const VisualizerDataAccess access(&gcode);
    QCOMPARE(access.moveToLineCommands(1, setup),
        (QStringList { "G21 G90 G0 X0.0000 Y0.0000", "M3 S100", "G1 Z0.0000 F100" }));
    QCOMPARE(access.firstMoveToLineCommand(1, setup), QStringList { "G21 G90 G0 X0.0000 Y0.0000" });
    QCOMPARE(access.firstMoveToLineCommand(3, setup), QStringList());
}

void TestStartFromLine::retractToTheProgramsHeight_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("line");
    QTest::addColumn<QStringList>("expected");
    const QString climbs = QStringLiteral("G21 G90\nG0 Z5\nG0 X1\nG1 Z-1 F100\nG1 X2\nG0 Z8\n"
                                          "G0 X3\nG1 Z-1\nG1 X4\nM30");
    QTest::newRow("the highest before the line")
        << climbs << 8 << QStringList { "G21 G90 G0 Z8.0000", "G21 G90 G0 X3.0000 Y0.0000" };
    QTest::newRow("not what comes after it")
        << climbs << 4 << QStringList { "G21 G90 G0 Z5.0000", "G21 G90 G0 X1.0000 Y0.0000" };
    // Below the first rapid's height only by the start's own plunge.
    QTest::newRow("at least the first rapid's height")
        << QStringLiteral("G21 G90\nG0 X1 Z3\nG1 Z-1 F100\nG1 X2\nM30") << 3
        << QStringList { "G21 G90 G0 Z3.0000", "G21 G90 G0 X1.0000 Y0.0000" };
    // 0.5 in times 25.4 gives 12.7 mm, in keeping with the G21 on the same line.
    QTest::newRow("inches: the height in millimetres")
        << QStringLiteral("G20 G90\nG0 Z0.5\nG0 X1\nG1 Z-0.1 F10\nG1 X2\nM30") << 4
        << QStringList { "G21 G90 G0 Z12.7000", "G21 G90 G0 X25.4000 Y0.0000" };
    QTest::newRow("no Z in the program: no retract")
        << QStringLiteral("G21 G90\nG0 X1\nG1 X2 F100\nG1 X3\nM30") << 3
        << QStringList { "G21 G90 G0 X2.0000 Y0.0000" };
}

// Where machine positions mean nothing, the tool rises to the program's own
// height before it moves over the start line.
void TestStartFromLine::retractToTheProgramsHeight()
{
    QFETCH(QString, program);
    QFETCH(int, line);
    QFETCH(QStringList, expected);
    GCodeProgram gcode;
    support::loadGantryProgram(&gcode, program);
    gcode.setStartIndex(line);
    StartLineSetup setup;
    // These commands are set so that the test can tell they are not used to open the list: the
    // expected lines begin with the program's height instead.
    setup.safePositionCommands = QStringList { "G21G90", "G53G0Z0" };
    setup.retractToProgramHeight = true;
    const VisualizerDataAccess access(&gcode);
    // Only the leading commands are compared; the plunge and the modal line are covered by
    // setUpCommands. A result that is too short still fails.
    QCOMPARE(access.startFromLineCommands(setup).mid(0, expected.size()), expected);
}

QTEST_MAIN(TestStartFromLine)

#include "tst_startfromline.moc"
