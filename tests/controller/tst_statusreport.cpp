/*
 * Checks how CncStatus turns report lines such as "<Idle|MPos:1,2,3|FS:0,0>" into attributes and
 * change signals. The main table feeds each row's lines to a fresh status, compares the signals
 * line by line, and then reads attributes through probes looked up by name. The other tests cover
 * the "reported" signal and the silence count, limits on long lists, logging of damage, and number
 * parsing. A recorder or log has to exist before the lines it is to observe are handled.
 */
#include "controller/status/cncstatus.h"
#include "controller/status/extentionstatus.h"
#include "controller/status/iostate.h"
#include "support/messagelog.h"
#include "support/signalrecorder.h"

#include <QMetaEnum>
#include <QtTest>

#include <functional>

using controller::CncStatus;
using controller::DeviceStatus;

namespace {

// Prints with up to six significant digits, so 6.5 gives "6.5" and 3.0 gives "3". An empty list
// gives an empty string, which tells "no values" from a list holding one 0.
QString numbers(const QList<double> &values)
{
    QStringList texts;
    for (double value : values)
        texts.append(QString::number(value));
    return texts.join(QLatin1Char(','));
}

// Prints all six components even when a report carried three: "1,2,3" reads back as "1,2,3,0,0,0".
QString vectorText(const Vector6D &vector)
{
    return numbers({ vector[0], vector[1], vector[2], vector[3], vector[4], vector[5] });
}

// What a row of the report table can check, by name, as text.
using Probe = std::function<QVariant(const CncStatus &)>;

// The table is built on the first call and shared by all rows. A key used in a row's "values" must
// be listed here; reports() checks that before calling the probe.
const QMap<QString, Probe> &probes()
{
    static const QMap<QString, Probe> table {
        { "status",
            [](const CncStatus &s) {
                // Gives the enumerator's name, so a failed row shows "RUN" and not a bare number.
                return QVariant(QString::fromLatin1(
                    QMetaEnum::fromType<DeviceStatus::Status>().valueToKey(s.status())));
            } },
        { "valid", [](const CncStatus &s) { return QVariant(s.isValid()); } },
        { "machinePos", [](const CncStatus &s) { return QVariant(vectorText(s.machinePos())); } },
        { "workOffset", [](const CncStatus &s) { return QVariant(vectorText(s.workOffset())); } },
        { "movingAxis", [](const CncStatus &s) { return QVariant(s.movingAxis()); } },
        { "feedRate", [](const CncStatus &s) { return QVariant(s.feedRate()); } },
        { "spindleSpeed", [](const CncStatus &s) { return QVariant(s.spindleSpeed()); } },
        { "realSpindleSpeed",
            [](const CncStatus &s) {
                // "none" keeps a speed that was not measured apart from a measured 0.
                return s.realSpindleSpeed() ? QVariant(*s.realSpindleSpeed()) : QVariant("none");
            } },
        { "freeBlocks", [](const CncStatus &s) { return QVariant(s.freePlannerBlocksCount()); } },
        { "maxBlocks", [](const CncStatus &s) { return QVariant(s.maxPlannerBlocksCount()); } },
        { "bufferSize", [](const CncStatus &s) { return QVariant(s.bufferSize()); } },
        { "maxBufferSize", [](const CncStatus &s) { return QVariant(s.maxBufferSize()); } },
        { "mobileApp", [](const CncStatus &s) { return QVariant(s.isMobileAppMode()); } },
        { "desktopApp", [](const CncStatus &s) { return QVariant(s.isDesktopAppMode()); } },
        { "bluetooth", [](const CncStatus &s) { return QVariant(s.isBluetoothConfigured()); } },
        { "calibrationFlag",
            [](const CncStatus &s) { return QVariant(s.isCalibrationSysFlag()); } },
        { "homingDone", [](const CncStatus &s) { return QVariant(s.isHomingDone()); } },
        { "homedAxes",
            [](const CncStatus &s) {
                QString axes;
                // Axis 0 is X and axis 5 is C, so a mask of 5 (binary 101) gives "XZ".
                for (int axis = 0; axis < 6; ++axis) {
                    if (s.isAxisHomed(axis))
                        axes += QStringLiteral("XYZABC")[axis];
                }
                return QVariant(axes);
            } },
        { "overrides",
            [](const CncStatus &s) {
                return QVariant(numbers({ double(s.feedOverride()), double(s.rapidOverride()),
                    double(s.spindleOverride()) }));
            } },
        { "accessories", [](const CncStatus &s) { return QVariant(s.accessoryState()); } },
        { "spindleCw", [](const CncStatus &s) { return QVariant(s.isSpindleCw()); } },
        { "flood", [](const CncStatus &s) { return QVariant(s.isFlood()); } },
        { "mist", [](const CncStatus &s) { return QVariant(s.isMist()); } },
        { "toolWorking", [](const CncStatus &s) { return QVariant(s.isToolWorking()); } },
        { "thc",
            [](const CncStatus &s) {
                // The signal letters follow a comma of their own, so six values without signals
                // end in a comma: "1,2,3,4,5,6.5,".
                return QVariant(numbers({ double(s.thcRate()), double(s.thcMinFeedRate()),
                                    double(s.thcMinHeight()), double(s.thcMaxHeight()),
                                    double(s.thcAbsRate()), s.thcArcVoltage() })
                    + QLatin1Char(',') + s.thcSignals());
            } },
        { "inputs", [](const CncStatus &s) { return QVariant(s.inputs()->toString()); } },
        { "outputs", [](const CncStatus &s) { return QVariant(s.outputs()->toString()); } },
        { "adc", [](const CncStatus &s) { return QVariant(numbers(s.adcValues())); } },
        { "ain1", [](const CncStatus &s) { return s.inputs()->property("ain1"); } },
        { "ain2", [](const CncStatus &s) { return s.inputs()->property("ain2"); } },
        { "ain3", [](const CncStatus &s) { return s.inputs()->property("ain3"); } },
        { "encoders",
            [](const CncStatus &s) {
                // Positions, errors, velocities and alarm, parted by bars. An empty list leaves
                // nothing between its bars, as in "1,2|||3".
                return QVariant(numbers(s.encoderPositions()) + QLatin1Char('|')
                    + numbers(s.encoderErrors()) + QLatin1Char('|') + numbers(s.encoderVelocities())
                    + QLatin1Char('|') + QString::number(s.encoderAlarm()));
            } },
        { "tool",
            [](const CncStatus &s) {
                return QVariant(
                    numbers({ double(s.currentTool().first), double(s.currentTool().second) }));
            } },
        { "extStatus", [](const CncStatus &s) { return QVariant(s.extBoardStatus()->status()); } },
        { "extInputs",
            [](const CncStatus &s) { return QVariant(s.extBoardInputs()->toString()); } },
    };
    return table;
}

} // namespace

// QtTest calls each function with the _data ending first and then runs its partner once per row.
// Each test that needs a status makes its own, so no test leans on another having run.
class TestStatusReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reports_data();
    void reports();
    void everyReportTakenInSaysSo_data();
    void everyReportTakenInSaysSo();
    void validLineCountsAsConsumed();
    void anUnreadableReportLeavesTheSilenceRunning();
    void eachReportIsToldAndOverridesAreKnownOnceReported_data();
    void eachReportIsToldAndOverridesAreKnownOnceReported();
    void longListsKeepOnlyWhatTheBoardHas();
    void damageIsLoggedOncePerKind();
    void numbersReadAsTextConversionReadsThem_data();
    void numbersReadAsTextConversionReadsThem();
    void parseVector6D_data();
    void parseVector6D();
    void parseDoubleList();
};

// Each row feeds its lines to a fresh status; "emitted" holds, per line, the
// signals that line gives in order, blank-separated; "values" are read after
// the last line.
void TestStatusReport::reports_data()
{
    QTest::addColumn<QStringList>("lines");
    // Needs one entry per line, with "" for a line that must give no signal.
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QVariantMap>("values");

    // A fresh status is UNKNOWN and invalid, so the first report it accepts gives these two ahead
    // of all others. Later lines give statusChanged only when the state differs.
    const QString valid = QStringLiteral("statusChanged validityChanged");
    // Appears even for a first "Ov:100,100,100", so the values before any report are not 100.
    const QString overrides
        = QStringLiteral("feedOverrideChanged rapidOverrideChanged spindleOverrideChanged");
    // In the order of the six numbers in the field. The signal letters have a signal of their own,
    // which each row adds where it is due.
    const QString thcNumbers = QStringLiteral(
        "thcRateChanged thcMinFeedRateChanged thcMinHeightChanged thcMaxHeightChanged"
        " thcAbsRateChanged thcArcVoltageChanged");

    // The state word.
    for (const char *state : { "Idle", "Hold:1", "Jog", "Door:4", "Disconected", "Sleep" }) {
        // The expected state comes from fromReportText, so these rows check that a report uses
        // that conversion, not which state a word stands for. The position equals the starting one
        // and so gives no signal.
        QTest::addRow("state %s", state)
            << QStringList { QStringLiteral("<%1|MPos:0,0,0>").arg(QLatin1String(state)) }
            << QStringList { valid }
            << QVariantMap { { "status",
                                 QMetaEnum::fromType<DeviceStatus::Status>().valueToKey(
                                     DeviceStatus::fromReportText(QLatin1String(state))) },
                   { "valid", true } };
    }
    // A state that cannot be read makes the whole report noise: nothing of
    // it is taken, and the last readable report stands.
    for (const char *state : { "Hold", "idle", "Door:5", "Disconnected", "", "R]n", "Unknown" }) {
        // Words must match in case, sub-number and spelling: "Hold" without its number and "idle"
        // are refused, and "Disconnected" is too, although "Disconected" is read above. The second
        // line differs in every field, so anything taken before the state was refused would show
        // up in position or feed.
        QTest::addRow("no state: '%s'", state)
            << QStringList { QStringLiteral("<Idle|MPos:1,2,3>"),
                   QStringLiteral("<%1|MPos:9,9,9|FS:500,0>").arg(QLatin1String(state)) }
            << QStringList { valid + " machinePosChanged", "" }
            << QVariantMap { { "status", "IDLE" }, { "valid", true },
                   { "machinePos", "1,2,3,0,0,0" }, { "feedRate", 0 } };
    }
    // With no earlier report to fall back on, the starting values stand and the status stays
    // invalid.
    QTest::newRow("unknown state from the start stays silent")
        << QStringList { "<Hold|MPos:0,0,0>" } << QStringList { "" }
        << QVariantMap { { "status", "UNKNOWN" }, { "valid", false },
               { "machinePos", "0,0,0,0,0,0" } };
    // Only "Door:1" is looked up as the state; what follows the comma is ignored.
    QTest::newRow("state ends at a comma")
        << QStringList { "<Door:1,extra|MPos:0,0,0>" } << QStringList { valid }
        << QVariantMap { { "status", "DOOR1" } };

    // Positions.
    QTest::newRow("moving axis")
        << QStringList { "<Idle|MPos:1,2,4>", "<Idle|MPos:1,2,3>", "<Idle|MPos:1,2,3>" }
        << QStringList { valid + " machinePosChanged", "machinePosChanged", "" }
        << QVariantMap { { "machinePos", "1,2,3,0,0,0" }, { "movingAxis", 2 }, { "valid", true } };
    // movingAxis is the zero-based index of the coordinate that moved. Here only C goes from 6 to
    // 6.5, which gives 5; in the row above Z goes from 4 to 3, and the repeated report leaves that
    // 2 standing.
    QTest::newRow("six axes, C moves")
        << QStringList { "<Run|MPos:1,2,3,4,5,6>", "<Run|MPos:1,2,3,4,5,6.5>" }
        << QStringList { valid + " machinePosChanged", "machinePosChanged" }
        << QVariantMap { { "machinePos", "1,2,3,4,5,6.5" }, { "movingAxis", 5 } };
    // Positions are read at float precision, where the steps just above 1 are about 1.2e-7, so
    // 1.00000001 is the same position as 1.
    QTest::newRow("move below tolerance")
        << QStringList { "<Idle|MPos:1,2,3>", "<Idle|MPos:1.00000001,2,3>" }
        << QStringList { valid + " machinePosChanged", "" }
        << QVariantMap { { "machinePos", "1,2,3,0,0,0" }, { "movingAxis", 0 } };
    // A position needs at least three coordinates. With two, the field is dropped whole; it must
    // not give a mix such as 5,6,3.
    QTest::newRow("two coordinates keep the position")
        << QStringList { "<Idle|MPos:1,2,3>", "<Idle|MPos:5,6>" }
        << QStringList { valid + " machinePosChanged", "" }
        << QVariantMap { { "machinePos", "1,2,3,0,0,0" }, { "movingAxis", 0 } };
    // A report without WCO says nothing about the offset, so the old one stays, unlike the pins
    // and THC values below, which go off with their field.
    QTest::newRow("work offset") << QStringList { "<Idle|WCO:1,-2,3.5>", "<Idle>" }
                                 << QStringList { valid + " workOffsetChanged", "" }
                                 << QVariantMap { { "workOffset", "1,-2,3.5,0,0,0" },
                                        { "movingAxis", 0 } };

    // Feed and speed.
    QTest::newRow("measured speed comes and goes")
        << QStringList { "<Run|FS:500,12000,11980>", "<Run|FS:500,12000>" }
        << QStringList { valid + " feedRateChanged spindleSpeedChanged realSpindleSpeedChanged",
               "realSpindleSpeedChanged" }
        << QVariantMap { { "feedRate", 500 }, { "spindleSpeed", 12000 },
               { "realSpindleSpeed", "none" } };
    // Compare the row above: leaving the third value out clears the measured speed, while a third
    // value that cannot be read keeps 11980. The feed in the same field is still taken.
    QTest::newRow("measured speed that is no number is kept")
        << QStringList { "<Run|FS:500,12000,11980>", "<Run|FS:600,12000,abc>" }
        << QStringList { valid + " feedRateChanged spindleSpeedChanged realSpindleSpeedChanged",
               "feedRateChanged" }
        << QVariantMap { { "feedRate", 600 }, { "realSpindleSpeed", 11980 } };
    // "nan" does parse as a number and is stored, and since NaN is unequal to itself, each report
    // counts as a change. The value is left out of the checks for that reason.
    QTest::newRow("NaN measured speed changes every time")
        << QStringList { "<Run|FS:500,12000,nan>", "<Run|FS:500,12000,nan>" }
        << QStringList { valid + " feedRateChanged spindleSpeedChanged realSpindleSpeedChanged",
               "realSpindleSpeedChanged" }
        << QVariantMap { { "feedRate", 500 } };

    // Buffer state, read only when idle.
    QTest::newRow("buffer ignored while running")
        << QStringList { "<Run>", "<Run|Bf:10,50>" } << QStringList { valid, "" }
        << QVariantMap { { "freeBlocks", 0 }, { "bufferSize", 0 }, { "maxBlocks", 15 },
               { "maxBufferSize", 0 } };
    // The block maximum starts at 15, so 10 free blocks do not raise it. The buffer maximum starts
    // at 0, so 50 raises it, and its signal comes before the one for the size.
    QTest::newRow("buffer while idle")
        << QStringList { "<Idle>", "<Idle|Bf:10,50>" }
        << QStringList { valid,
               "freePlannerBlocksCountChanged maxBufferSizeChanged bufferSizeChanged" }
        << QVariantMap { { "freeBlocks", 10 }, { "bufferSize", 50 }, { "maxBlocks", 15 },
               { "maxBufferSize", 50 } };
    // 20 free blocks exceed the starting 15, so the maximum is raised to 20 before the free count
    // is told; a listener comparing the two does not meet more free blocks than the maximum. The
    // second line lowers only the current values.
    QTest::newRow("maxima rise first and never fall")
        << QStringList { "<Idle|Bf:20,100>", "<Idle|Bf:5,30>" }
        << QStringList { valid
                   + " maxPlannerBlocksCountChanged freePlannerBlocksCountChanged"
                     " maxBufferSizeChanged bufferSizeChanged",
               "freePlannerBlocksCountChanged bufferSizeChanged" }
        << QVariantMap { { "freeBlocks", 5 }, { "bufferSize", 30 }, { "maxBlocks", 20 },
               { "maxBufferSize", 100 } };

    // Control, uptime, system flags, homing.
    QTest::newRow("mobile app, uptime, Bluetooth and calibration flags")
        << QStringList { "<Idle|MPG:1|UPTIME:12345|Sys:33024>" }
        << QStringList { valid + " mpgChanged uptimeChanged sysFlagsChanged" }
        << QVariantMap { { "mobileApp", true }, { "bluetooth", true },
               { "calibrationFlag", true } };
    // The value is stored and signalled, yet neither mode applies: desktop is not simply "not
    // mobile".
    QTest::newRow("control value beyond the two known")
        << QStringList { "<Idle|MPG:2>" } << QStringList { valid + " mpgChanged" }
        << QVariantMap { { "mobileApp", false }, { "desktopApp", false } };
    // Without a mask no axis counts as homed, even though homing as a whole is done.
    QTest::newRow("homing without axis mask")
        << QStringList { "<Idle|H:1>", "<Idle|H:1>" }
        << QStringList { valid + " homingChanged", "" }
        << QVariantMap { { "homingDone", true }, { "homedAxes", "" } };
    // The flag and the mask are read independently: 0 means not done, while 5 is bits 0 and 2, so
    // X and Z are homed.
    QTest::newRow("homing with axis mask")
        << QStringList { "<Idle|H:0,5>" } << QStringList { valid + " homingChanged" }
        << QVariantMap { { "homingDone", false }, { "homedAxes", "XZ" } };

    // Overrides and accessories.
    QTest::newRow("accessories S and F")
        << QStringList { "<Idle|Ov:100,90,80|A:SF>" }
        << QStringList { valid + " " + overrides + " accessoryStateChanged toolWorkingChanged" }
        << QVariantMap { { "overrides", "100,90,80" }, { "accessories", "SF" },
               { "spindleCw", true }, { "flood", true }, { "mist", false },
               { "toolWorking", true } };
    // Letter C stands for the spindle turning the other way. isSpindleCw is then false, yet the
    // tool is working all the same.
    QTest::newRow("counter-clockwise spindle works the tool")
        << QStringList { "<Idle|Ov:100,100,100|A:CM>" }
        << QStringList { valid + " " + overrides + " accessoryStateChanged toolWorkingChanged" }
        << QVariantMap { { "spindleCw", false }, { "mist", true }, { "toolWorking", true } };
    // The A field counts only in a report that also has Ov. "A:M" alone is ignored and SF stays;
    // Ov without A means that all accessories are off, so the third line clears them.
    QTest::newRow("accessories kept without Ov, cleared by Ov alone")
        << QStringList { "<Idle|Ov:100,100,100|A:SF>", "<Idle|A:M>", "<Idle|Ov:100,100,100>" }
        << QStringList { valid + " " + overrides + " accessoryStateChanged toolWorkingChanged", "",
               "accessoryStateChanged toolWorkingChanged" }
        << QVariantMap { { "accessories", "" }, { "spindleCw", false }, { "flood", false },
               { "toolWorking", false } };

    // Torch-height control.
    QTest::newRow("THC values, then none")
        << QStringList { "<Idle|THC:1,2,3,4,5,6.5,AB|MPos:0,0,0>", "<Idle|MPos:0,0,0>" }
        << QStringList { valid + " " + thcNumbers + " thcSignalsChanged",
               thcNumbers + " thcSignalsChanged" }
        << QVariantMap { { "thc", "0,0,0,0,0,0," } };
    // Here the signal letters end at the closing '>' and not at a '|'; the bracket must not become
    // part of "AB".
    QTest::newRow("THC last in the report, with signals")
        << QStringList { "<Idle|THC:1,2,3,4,5,6.5,AB>" }
        << QStringList { valid + " " + thcNumbers + " thcSignalsChanged" }
        << QVariantMap { { "thc", "1,2,3,4,5,6.5,AB" } };
    // Signals were empty and stay empty, so only the six numbers are told.
    QTest::newRow("THC last in the report, without signals")
        << QStringList { "<Idle|THC:1,2,3,4,5,6.5>" } << QStringList { valid + " " + thcNumbers }
        << QVariantMap { { "thc", "1,2,3,4,5,6.5," } };

    // Pins and analog inputs.
    QTest::newRow("inputs go off with the field")
        << QStringList { "<Idle|Pn:XP>", "<Idle>", "<Idle>" }
        << QStringList { valid + " inputsChanged", "inputsChanged", "" }
        << QVariantMap { { "inputs", "" } };
    // The position is told first although Pn comes first in the line: signals follow a fixed
    // order, not the order of the fields. Names are case-sensitive, so "x" sets no pin.
    QTest::newRow("input field before the end")
        << QStringList { "<Idle|Pn:xZ|MPos:1,0,0>" }
        << QStringList { valid + " machinePosChanged inputsChanged" }
        << QVariantMap { { "inputs", "Z" } };
    // Names are looked up with their number: I40 and O16 exist, as the long-list test shows, but
    // I41 and O17 do not. Unknown names are skipped, and with nothing switched on there is no
    // signal.
    QTest::newRow("pins the controller does not have")
        << QStringList { "<Idle|Pn:Z9QI41|Op:O17T>" } << QStringList { valid }
        << QVariantMap { { "inputs", "" }, { "outputs", "" } };
    // The same outputs twice are told once, and a report without the field switches them off.
    QTest::newRow("outputs") << QStringList { "<Idle|Op:SM>", "<Idle|Op:SM>", "<Idle>" }
                             << QStringList { valid + " outputsChanged", "", "outputsChanged" }
                             << QVariantMap { { "outputs", "" } };
    // Small readings count as zero, so 0.02 is kept as 0 while 1.5 stands. The first list is still
    // told as a change although both of its values are noise.
    QTest::newRow("analog inputs above noise only")
        << QStringList { "<Idle|Adc:0.01,0.02>", "<Idle|Adc:0.02,1.5>" }
        << QStringList { valid + " adcValuesChanged", "inputsChanged adcValuesChanged" }
        << QVariantMap { { "adc", "0,1.5" }, { "ain1", 0 }, { "ain2", 1.5 } };
    // The board has two analog inputs.
    QTest::newRow("analog values beyond the board's are cut")
        << QStringList { "<Idle|Adc:0.5,1.5,2.5,3.5>" }
        << QStringList { valid + " adcValuesChanged" }
        << QVariantMap { { "adc", "0.5,1.5" }, { "ain2", 1.5 }, { "ain3", QVariant() } };
    // A list that follows another gives inputsChanged even when its values are the same. A report
    // without the field empties the list.
    QTest::newRow("analog inputs renew the input pins")
        << QStringList { "<Idle|Adc:1,2>", "<Idle|Adc:1,2>", "<Idle>" }
        << QStringList { valid + " adcValuesChanged", "inputsChanged",
               "inputsChanged adcValuesChanged" }
        << QVariantMap { { "adc", "" } };

    // Encoders and tool.
    QTest::newRow("encoders")
        << QStringList { "<Idle|EncPos:1,2|EncErr:0.5,|EncVel:3|EncAlm:4>", "<Idle>",
               "<Idle|EncPos:1,2|EncErr:0.5,|EncVel:3|EncAlm:4>" }
        << QStringList { valid + " encoderChanged encoderChanged encoderChanged encoderChanged", "",
               "" }
        << QVariantMap { { "encoders", "1,2|0.5,0|3|4" } };
    // A tool number without a holder is taken with holder 0.
    QTest::newRow("tool number alone")
        << QStringList { "<Idle|T:7>" } << QStringList { valid + " currentToolNumberChanged" }
        << QVariantMap { { "tool", "7,0" } };
    // The signal covers the pair: the number stays 7, but the holder going from 0 to 2 counts as a
    // change.
    QTest::newRow("tool number and holder")
        << QStringList { "<Idle|T:7>", "<Idle|T:7,2>" }
        << QStringList { valid + " currentToolNumberChanged", "currentToolNumberChanged" }
        << QVariantMap { { "tool", "7,2" } };

    // Extension board.
    QTest::newRow("extension board")
        << QStringList { "<Idle|Xs:Idle|Xi:A1I2>" }
        << QStringList { valid + " extBoardInputsChanged extBoardStatusChanged" }
        << QVariantMap { { "extStatus", int(DeviceStatus::IDLE) }, { "extInputs", "I2" } };

    // Damaged reports: a broken frame drops the line, a value that does not
    // parse keeps what its attribute held.
    const QString first = QStringLiteral("<Idle|MPos:1.000,2.000,3.000|FS:0,0>");
    // FS:0,0 equals the starting feed and speed, so only the position is told.
    const QString firstSignals = valid + " machinePosChanged";
    // The line may have been cut anywhere, even within a number, so no part of it can be used.
    QTest::newRow("report without its '>'")
        << QStringList { first, "<Idle|MPos:5.000,6.000" } << QStringList { firstSignals, "" }
        << QVariantMap { { "machinePos", "1,2,3,0,0,0" } };
    // State and position both read well here, and still neither is taken: the opening bracket is
    // as necessary as the closing one.
    QTest::newRow("report without its '<'")
        << QStringList { first, "Alarm|MPos:5.000,6.000,7.000>" }
        << QStringList { firstSignals, "" }
        << QVariantMap { { "machinePos", "1,2,3,0,0,0" }, { "status", "IDLE" } };
    // The frame is whole, so the report itself is taken in; only the position field is dropped.
    QTest::newRow("position with two numbers")
        << QStringList { first, "<Idle|MPos:5.000,6.000|FS:0,0>" }
        << QStringList { firstSignals, "" } << QVariantMap { { "machinePos", "1,2,3,0,0,0" } };
    QTest::newRow("position with text")
        << QStringList { first, "<Idle|MPos:abc,2.000,3.000|FS:0,0>" }
        << QStringList { firstSignals, "" } << QVariantMap { { "machinePos", "1,2,3,0,0,0" } };
    // Reading "3x" as 0 would show here as a second workOffsetChanged.
    QTest::newRow("work offset with text")
        << QStringList { "<Idle|WCO:1,2,3>", "<Idle|WCO:1,2,3x>" }
        << QStringList { valid + " workOffsetChanged", "" }
        << QVariantMap { { "workOffset", "1,2,3,0,0,0" } };
    // Feed and speed stand alone: "x5" keeps the feed at 500 while the speed beside it goes to
    // 8000. A position, by contrast, is taken whole or not at all.
    QTest::newRow("feed with text, speed read")
        << QStringList { "<Run|FS:500,12000>", "<Run|FS:x5,8000>" }
        << QStringList { valid + " feedRateChanged spindleSpeedChanged", "spindleSpeedChanged" }
        << QVariantMap { { "feedRate", 500 }, { "spindleSpeed", 8000 } };
    // In "1x,60" the block count keeps 10 while the size rises to 60 and takes its maximum along.
    // A single value is too few, so "Bf:5" changes nothing.
    QTest::newRow("buffer with text")
        << QStringList { "<Idle|Bf:10,50>", "<Idle|Bf:1x,60>", "<Idle|Bf:5>" }
        << QStringList { valid
                   + " freePlannerBlocksCountChanged maxBufferSizeChanged bufferSizeChanged",
               "maxBufferSizeChanged bufferSizeChanged", "" }
        << QVariantMap { { "freeBlocks", 10 }, { "bufferSize", 60 } };
    // These are read as whole numbers: "-5" is no uptime, and "1e3" is refused although it would
    // pass as a double. Bluetooth stays on from the earlier 256.
    QTest::newRow("counters and flags with text")
        << QStringList { "<Idle|MPG:1|UPTIME:5|Sys:256>", "<Idle|MPG:0x|UPTIME:-5|Sys:1e3>" }
        << QStringList { valid + " mpgChanged uptimeChanged sysFlagsChanged", "" }
        << QVariantMap { { "mobileApp", true }, { "bluetooth", true } };
    // A mask that cannot be read drops the whole field, so the 0 before it does not undo homing.
    // An empty field changes nothing either.
    QTest::newRow("homing with text")
        << QStringList { "<Idle|H:1,5>", "<Idle|H:0,x>", "<Idle|H:>" }
        << QStringList { valid + " homingChanged", "", "" }
        << QVariantMap { { "homingDone", true }, { "homedAxes", "XZ" } };
    // Each override is read by itself: the rapid one keeps 90 while the spindle goes to 70. All
    // three values are there, so the accessories are read too; S is unchanged and gives no signal.
    QTest::newRow("override with text, others read")
        << QStringList { "<Idle|Ov:100,90,80|A:S>", "<Idle|Ov:100,x,70|A:S>" }
        << QStringList { valid + " " + overrides + " accessoryStateChanged toolWorkingChanged",
               "spindleOverrideChanged" }
        << QVariantMap { { "overrides", "100,90,70" }, { "toolWorking", true } };
    // Two overrides do not make a full field, so here the absence of A must not be taken as
    // "accessories off".
    QTest::newRow("overrides too few to clear the accessories")
        << QStringList { "<Idle|Ov:100,90,80|A:S>", "<Idle|Ov:100,90>" }
        << QStringList { valid + " " + overrides + " accessoryStateChanged toolWorkingChanged", "" }
        << QVariantMap { { "accessories", "S" }, { "toolWorking", true } };
    // A damaged field keeps the values, whereas leaving the field out sets them to zero. In the
    // third line only the "x" is dropped: the arc voltage stays 6.5 and the signals become CD.
    QTest::newRow("THC with too few values or text")
        << QStringList { "<Idle|THC:1,2,3,4,5,6.5,AB>", "<Idle|THC:1,2>",
               "<Idle|THC:1,2,3,4,5,x,CD>" }
        << QStringList { valid + " " + thcNumbers + " thcSignalsChanged", "", "thcSignalsChanged" }
        << QVariantMap { { "thc", "1,2,3,4,5,6.5,CD" } };
    // One bad entry keeps the whole old list, not just its own value. The input pins are still
    // told as renewed.
    QTest::newRow("analog value with text keeps the values")
        << QStringList { "<Idle|Adc:1,2>", "<Idle|Adc:1,x>" }
        << QStringList { valid + " adcValuesChanged", "inputsChanged" }
        << QVariantMap { { "adc", "1,2" }, { "ain1", 1 }, { "ain2", 2 } };
    // Text refuses the whole list, although an empty entry, as in "0.5," of the encoder row above,
    // is read as 0.
    QTest::newRow("encoder list with text")
        << QStringList { "<Idle|EncPos:1,2|EncAlm:3>", "<Idle|EncPos:1,x|EncAlm:y>" }
        << QStringList { valid + " encoderChanged encoderChanged", "" }
        << QVariantMap { { "encoders", "1,2|||3" } };
    // Number and holder go together: the 8 is readable, but with "y" beside it the tool stays 7,2.
    QTest::newRow("tool with text") << QStringList { "<Idle|T:7,2>", "<Idle|T:x>", "<Idle|T:8,y>" }
                                    << QStringList { valid + " currentToolNumberChanged", "", "" }
                                    << QVariantMap { { "tool", "7,2" } };

    // A typical poll answer, whole.
    QTest::newRow("typical report")
        << QStringList { "<Idle|MPos:10.000,20.000,-5.000|FS:0,0|Ov:100,100,100|Bf:15,128>",
               "<Run|MPos:10.500,20.000,-5.000|FS:1200,8000|Ov:100,100,100|A:S>" }
        << QStringList { valid
                   + " machinePosChanged freePlannerBlocksCountChanged"
                     " maxBufferSizeChanged bufferSizeChanged "
                   + overrides,
               "statusChanged machinePosChanged feedRateChanged spindleSpeedChanged"
               " accessoryStateChanged toolWorkingChanged" }
        << QVariantMap { { "status", "RUN" }, { "movingAxis", 0 }, { "maxBufferSize", 128 },
               { "feedRate", 1200 }, { "toolWorking", true } };
}

void TestStatusReport::everyReportTakenInSaysSo_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("reported");
    // The test body has already sent this same report, so this row and the next one change no
    // value and must still be told.
    QTest::newRow("a report") << "<Idle|MPos:1.000,2.000,3.000>" << 1;
    QTest::newRow("the same report again") << "<Idle|MPos:1.000,2.000,3.000>" << 1;
    // A state without any field is a whole report.
    QTest::newRow("a state alone") << "<Run>" << 1;
    QTest::newRow("a broken frame") << "<Idle|MPos:1.000,2.000,3.000" << 0;
    QTest::newRow("a state that cannot be read") << "<R]n|MPos:1.000,2.000,3.000>" << 0;
}

// What waits for a report taken after some event (the answer to the last
// line sent) learns of each one, whether it changed anything or not.
void TestStatusReport::everyReportTakenInSaysSo()
{
    QFETCH(QString, line);
    QFETCH(int, reported);
    CncStatus status;
    status.handleResponseLine(QStringLiteral("<Idle|MPos:1.000,2.000,3.000>"));
    // Attached after the first report, so that only the signals of the row's own line are
    // recorded.
    support::SignalRecorder recorder(&status);
    status.handleResponseLine(line);
    const QStringList names = recorder.take();
    QCOMPARE(names.count(QStringLiteral("reported")), reported);
    // Coming last, it finds every attribute already updated, so a listener can read the complete
    // new state from it.
    if (reported)
        QCOMPARE(names.last(), QStringLiteral("reported"));
}

// A report whose state cannot be read never came: it is counted, and the
// silence runs on from the last readable report as if it had been missed.
void TestStatusReport::anUnreadableReportLeavesTheSilenceRunning()
{
    CncStatus status;
    status.handleResponseLine(QStringLiteral("<Run|MPos:1.000,2.000,3.000|FS:500,0>"));
    // The number of 100 ms polls it takes until the status counts as silent.
    const int pollsToSilence = CncStatus::silenceMs(100) / 100;
    for (int poll = 1; poll < pollsToSilence; ++poll) {
        status.countPoll(100);
        // If this line restarted the count, the one poll after the loop could not bring the
        // silence about. Its position and feed differ from the good report, so that any value
        // taken from it would show.
        status.handleResponseLine(QStringLiteral("<R]n|MPos:9.000,9.000,9.000|FS:0,0>"));
    }
    QVERIFY(!status.isSilent());
    status.countPoll(100);
    QVERIFY(status.isSilent());
    QCOMPARE(status.unreadableReportCount(), quint64(pollsToSilence - 1));
    QCOMPARE(status.reportCount(), quint64(1));
    // Neither the unreadable lines nor the silence itself clears what the last good report said.
    QCOMPARE(status.status(), DeviceStatus::RUN);
    QCOMPARE(status.feedRate(), 500.0);
}

void TestStatusReport::eachReportIsToldAndOverridesAreKnownOnceReported_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("reports");
    QTest::addColumn<bool>("overrides");
    QTest::newRow("without overrides")
        << QStringList { "<Idle|MPos:0,0,0>", "<Idle>" } << 2 << false;
    QTest::newRow("overrides in the second")
        << QStringList { "<Idle>", "<Idle|Ov:100,100,100>" } << 2 << true;
    // The report is taken in and counted, but with one value unreadable the overrides are not yet
    // known.
    QTest::newRow("damaged overrides") << QStringList { "<Idle|Ov:100,x,100>" } << 1 << false;
    QTest::newRow("broken frames") << QStringList { "Idle|Ov:100,100,100>", "<Idle" } << 0 << false;
}

// Every whole report is told once, changes or not; the overrides count as
// the controller's only once a report carried all three.
void TestStatusReport::eachReportIsToldAndOverridesAreKnownOnceReported()
{
    QFETCH(QStringList, lines);
    QFETCH(int, reports);
    QFETCH(bool, overrides);
    CncStatus status;
    QSignalSpy told(&status, &CncStatus::reported);
    for (const QString &line : lines)
        status.handleResponseLine(line);
    QCOMPARE(told.count(), reports);
    QCOMPARE(status.reportCount(), quint64(reports));
    QCOMPARE(status.hasOverrides(), overrides);
    // Overrides known before a reset must not pass for reported ones afterwards.
    status.reset();
    QVERIFY(!status.hasOverrides());
}

void TestStatusReport::reports()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, emitted);
    QFETCH(QVariantMap, values);
    // The loop below indexes emitted by line, so a row with lists of different lengths has to fail
    // here first.
    QCOMPARE(emitted.size(), lines.size());

    CncStatus status;
    support::SignalRecorder recorder(&status);
    for (int i = 0; i < lines.size(); ++i) {
        status.handleResponseLine(lines[i]);
        // Both sides carry the line's text, so a failed comparison names the line it happened on.
        const QString expected = QStringLiteral("%1: %2").arg(lines[i], emitted[i]);
        QStringList names = recorder.take();
        // Every report taken in says so last; everyReportTakenInSaysSo pins
        // down when.
        if (names.endsWith(QStringLiteral("reported")))
            names.removeLast();
        QCOMPARE(QStringLiteral("%1: %2").arg(lines[i], names.join(QLatin1Char(' '))), expected);
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A mistyped key would otherwise fetch an empty function, and calling that throws.
        QVERIFY2(probes().contains(it.key()), qPrintable(it.key()));
        const QVariant actual = probes().value(it.key())(status);
        // Compared as text, so a row may write 500 where the attribute is a double. An invalid
        // QVariant reads as "", which is how the "ain3" row expects no such property.
        QCOMPARE(QStringLiteral("%1=%2").arg(it.key(), actual.toString()),
            QStringLiteral("%1=%2").arg(it.key(), it.value().toString()));
    }
}

void TestStatusReport::validLineCountsAsConsumed()
{
    CncStatus status;
    controller::IResponseHandler &handler = status;
    QVERIFY(handler.handleResponseLine(QStringLiteral("<Idle|MPos:0,0,0>")));
    // Consumed does not mean taken in: a broken frame is claimed as a report line too, though
    // nothing in it is used.
    QVERIFY(handler.handleResponseLine(QStringLiteral("<garbage")));
}

// A controller gone wrong may send any number of pins or values; the model
// keeps what the board can have, and a reset leaves nothing of it behind.
void TestStatusReport::longListsKeepOnlyWhatTheBoardHas()
{
    // Built with room reserved: each += of a concatenation reserves exactly
    // what it needs, which copies the whole text every time.
    QString pins;
    QString values;
    // Five characters per entry are enough: 23999 / 26 is 923, so the longest pin name has four,
    // and a value such as "6.5," has four as well.
    pins.reserve(24000 * 5);
    values.reserve(24000 * 5);
    for (int i = 0; i < 24000; ++i) {
        // Runs A0 to Z0, then A1 to Z1 and so on up to the 900s, so every name has a number. X1
        // comes at i = 49 and I40 at i = 1048.
        pins += QChar('A' + i % 26) + QString::number(i / 26);
        values += QStringLiteral("%1.5,").arg(i % 7);
    }
    // A trailing comma would add one more, empty entry to the list.
    values.chop(1);
    CncStatus status;
    // Used again after the reset below, so this relies on the status keeping the same inputs
    // object.
    const controller::IOState &inputs = *status.inputs();
    // The two-argument arg() fills all places in one pass; chained calls would search the inserted
    // text again.
    status.handleResponseLine(QStringLiteral("<Idle|Pn:%1|Op:%1|Adc:%2>").arg(pins, values));

    // The analog values have entries of their own, and the properties of the
    // table pins AIN1 and AIN2.
    QCOMPARE(inputs.pinStates().size(), 72 + 2);
    QCOMPARE(inputs.dynamicPropertyNames().size(), 72);
    QCOMPARE(status.outputs()->pinStates().size(), 20);
    QCOMPARE(status.outputs()->dynamicPropertyNames().size(), 20);
    // The values run 0.5, 1.5, 2.5 and so on, and the first two are kept.
    QCOMPARE(status.adcValues(), (QList<double> { 0.5, 1.5 }));
    QCOMPARE(inputs.property("ain2"), QVariant(1.5));
    // Every pin of the table that the list names, and no other.
    QVERIFY(inputs.isActive(1)); // X1
    QVERIFY(inputs.isActive(40)); // I40
    // The list names X0, X1 and so on but not a plain "X", so a match on the letter alone would
    // show here.
    QCOMPARE(inputs.pinStates().value(QStringLiteral("X")), false);
    QCOMPARE(status.outputs()->pinStates().value(QStringLiteral("O16")), true);

    status.reset();
    // The two analog entries are gone, while the table's pins remain, all with value 0.
    QCOMPARE(inputs.pinStates().size(), 72);
    QCOMPARE(inputs.dynamicPropertyNames().size(), 72);
    QCOMPARE(inputs.property("ain1"), QVariant(0));
    QCOMPARE(inputs.property("x1"), QVariant(0));
}

void TestStatusReport::damageIsLoggedOncePerKind()
{
    CncStatus status;
    support::MessageLog log;
    // The second round must add no warning, even though each round ends with an undamaged report:
    // a good line does not make the status warn again.
    for (int round = 0; round < 2; ++round) {
        status.handleResponseLine(QStringLiteral("<Idle|MPos:1,2"));
        status.handleResponseLine(QStringLiteral("<R]n|MPos:1,2,3>"));
        status.handleResponseLine(QStringLiteral("<Idle|MPos:1,2>"));
        // Two fields are damaged, but only one warning comes of it, and it names FS.
        status.handleResponseLine(QStringLiteral("<Idle|FS:x,1|Ov:1,2,y>"));
        status.handleResponseLine(QStringLiteral("<Idle|Adc:1,2,3>"));
        status.handleResponseLine(QStringLiteral("<Idle|MPos:1,2,3|FS:0,0>"));
    }
    const QStringList warnings = log.warnings();
    // One each for the cut frame, the unreadable state, MPos, FS and Adc, in the order in which
    // they were sent.
    QCOMPARE(warnings.size(), 5);
    for (const QString &warning : warnings)
        QVERIFY2(warning.startsWith(QLatin1String("[status] ")), qPrintable(warning));
    QVERIFY2(warnings[0].contains(QLatin1String("\"<Idle|MPos:1,2\"")), qPrintable(warnings[0]));
    QVERIFY2(warnings[1].contains(QLatin1String("\"<R]n|MPos:1,2,3>\"")), qPrintable(warnings[1]));
    QVERIFY2(warnings[2].contains(QLatin1String("MPos")), qPrintable(warnings[2]));
    QVERIFY2(warnings[3].contains(QLatin1String("FS")), qPrintable(warnings[3]));
    QVERIFY2(warnings[4].contains(QLatin1String("Adc")), qPrintable(warnings[4]));

    // A long damaged line is not copied into the log whole.
    CncStatus other;
    log.clear();
    // No closing '>' makes this a broken frame. A new status warns about it although the first one
    // already did, so what has been logged is remembered per object.
    other.handleResponseLine(QStringLiteral("<Idle|Pn:") + QString(100000, QLatin1Char('X')));
    QCOMPARE(log.warnings().size(), 1);
    QVERIFY(log.warnings().first().size() < 300);
}

// The common numbers are read by a short path of their own; every number
// must come out as the text conversion reads it, to the last bit.
void TestStatusReport::numbersReadAsTextConversionReadsThem_data()
{
    QTest::addColumn<QString>("number");
    // Goes from plain short decimals to 16 digits, exponents, a plus sign, a leading blank and
    // points with nothing on one side. The last, about 1.8e32, is beyond any 64-bit integer but
    // still fits a float.
    for (const char *number : { "0", "-0", "7", "1200", "10.000", "-5.000", "0.1", "0.3",
             "123456.789", "-0.000001", "3.14159265358979", "999999999999999", "0.000000000000001",
             "1234567890123456", "12345678.12345678", "1e3", "+1.5", " 2", "1.", ".5", "2.5E-3",
             "179769313486231570000000000000000" })
        QTest::newRow(number) << QString::fromLatin1(number);
}

void TestStatusReport::numbersReadAsTextConversionReadsThem()
{
    QFETCH(QString, number);
    bool ok = false;
    const double expected = number.toDouble(&ok);
    QVERIFY(ok);
    // Positions are compared at float precision, the feed at double precision, so each needs its
    // own expected value.
    const float expectedFloat = number.toFloat();

    CncStatus status;
    // Away from 0 first: a change below the attributes' tolerance is no change.
    status.handleResponseLine(QStringLiteral("<Run|FS:100,0|MPos:100,0,0>"));
    status.handleResponseLine(QStringLiteral("<Run|FS:%1,0|MPos:%1,0,0>").arg(number));
    // 17 significant digits tell any two doubles apart and 9 do so for floats, so equal text here
    // means equal values, not merely close ones.
    QCOMPARE(QString::number(status.feedRate(), 'g', 17), QString::number(expected, 'g', 17));
    QCOMPARE(QString::number(double(status.machinePos()[0]), 'g', 9),
        QString::number(double(expectedFloat), 'g', 9));
}

void TestStatusReport::parseVector6D_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("vector");
    QTest::newRow("three") << "1,2.5,-3"
                           << "1,2.5,-3,0,0,0";
    QTest::newRow("six") << "1,2,3,4,5,6"
                         << "1,2,3,4,5,6";
    // The seventh number is dropped, not treated as an error.
    QTest::newRow("more than six") << "1,2,3,4,5,6,7"
                                   << "1,2,3,4,5,6";
    // Below three numbers the result is all zeros, not the two that could be read.
    QTest::newRow("two") << "1,2"
                         << "0,0,0,0,0,0";
    // Called directly, the function reads an empty or unreadable part as 0. Within a report such a
    // position is refused and the old one kept.
    QTest::newRow("empty part and text") << "1,,x"
                                         << "1,0,0,0,0,0";
}

void TestStatusReport::parseVector6D()
{
    QFETCH(QString, text);
    QFETCH(QString, vector);
    QCOMPARE(vectorText(controller::parseVector6D(text)), vector);
}

void TestStatusReport::parseDoubleList()
{
    // Empty and unreadable parts become 0 and are not skipped, so the later values keep their
    // places: -2 stays fourth.
    QCOMPARE(CncStatus::parseDoubleList(QStringLiteral("1.5;;x;-2"), QStringLiteral(";")),
        (QList<double> { 1.5, 0, 0, -2 }));
    // Splitting an empty text gives one empty part, hence a list with a single 0 and not an empty
    // list.
    QCOMPARE(CncStatus::parseDoubleList(QString(), QStringLiteral(",")), QList<double> { 0 });
}

QTEST_GUILESS_MAIN(TestStatusReport)
#include "tst_statusreport.moc"
