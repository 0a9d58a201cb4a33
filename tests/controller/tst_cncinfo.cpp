/*
 * Checks the record of what a connected controller says about itself: versions, model, axes,
 * inputs and outputs. Setters take raw numbers or texts and bring them into range, and the getters
 * return the stored result. Validity is separate from the setters: it changes when updateValidity
 * finds the version texts complete, or when clear drops it, and stateChanged is sent only on such
 * a change. The table tests start with a fresh object per row, so no row depends on another.
 */
#include "controller/cncinfo.h"
#include "support/messagelog.h"

#include <QSignalSpy>
#include <QtTest>

using controller::CncInfo;
using controller::FirmwareVersion;
using DeviceId = CncInfo::DeviceId;
using DeviceType = CncInfo::DeviceType;

namespace {

// Everything updateValidity waits for.
void setVersionTexts(CncInfo &info)
{
    info.setGrblVersion(QStringLiteral("1.1h"));
    // 4.4.40 is the lowest version that setFirmwareVersion reports as supported.
    info.setFirmwareVersion(4, 4, 40);
    info.setFirmwareRevision(QStringLiteral("r12"));
    info.setBuildDate(QStringLiteral("2024-01-05"));
    info.setBuildTime(QStringLiteral("10:11:12"));
}

} // namespace

class TestCncInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsUnidentified();
    void validOnceAllVersionTextsAreSet();
    void clearAnnouncesOnlyALostValidity();
    void firmwareVersionAgainstMinimum_data();
    void firmwareVersionAgainstMinimum();
    void axesCountIsKeptInRange_data();
    void axesCountIsKeptInRange();
    void modelIdAndName_data();
    void modelIdAndName();
    void autosquaringMask_data();
    void autosquaringMask();
    void outputLetters();
    void inputs_data();
    void inputs();
    void uniqueIdPutsTheBoardNameFirst();
};

void TestCncInfo::startsUnidentified()
{
    const CncInfo info;
    QVERIFY(!info.isValid());
    QCOMPARE(info.modelId(), DeviceId::NOT_INITIALIZED);
    QCOMPARE(info.deviceType(), DeviceType::NOT_INITIALIZED);
    QCOMPARE(info.grblVersion(), QStringLiteral("Undefined"));
    QCOMPARE(info.boardName(), QStringLiteral("Not set"));
    QCOMPARE(info.axesCount(), 3);
    QCOMPARE(info.inputsCount(), 1);
    QCOMPARE(info.outputsCount(), 1);
    // This is false until a mask has been set. A mask of 0 that was set counts as present, as
    // autosquaringMask checks.
    QVERIFY(!info.hasAutosquaringMask());
    QCOMPARE(info.extBoardInputsCount(), 16);
    QCOMPARE(info.extBoardOutputsCount(), 16);
    // The id joins board name and serial with an underscore, and both are still at their "Not set"
    // default.
    QCOMPARE(info.uniqueId(), QStringLiteral("Not set_Not set"));
}

void TestCncInfo::validOnceAllVersionTextsAreSet()
{
    CncInfo info;
    QSignalSpy spy(&info, &CncInfo::stateChanged);
    info.setGrblVersion(QStringLiteral("1.1h"));
    info.setFirmwareVersion(4, 4, 40);
    info.setFirmwareRevision(QStringLiteral("r12"));
    info.setBuildDate(QStringLiteral("2024-01-05"));
    // Only the build time is missing here. The state stays invalid, so there is no change to
    // announce.
    QVERIFY(!info.updateValidity());
    QCOMPARE(spy.count(), 0);

    info.setBuildTime(QStringLiteral("10:11:12"));
    QVERIFY(info.updateValidity());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);

    // Valid stays valid until cleared.
    info.setBuildTime(QStringLiteral("Undefined"));
    QVERIFY(info.updateValidity());
    QCOMPARE(spy.count(), 1);
}

void TestCncInfo::clearAnnouncesOnlyALostValidity()
{
    support::MessageLog quiet;
    CncInfo info;
    QSignalSpy spy(&info, &CncInfo::stateChanged);
    // The object was never valid, so clearing it loses nothing and sends no signal.
    info.clear();
    QCOMPARE(spy.count(), 0);

    // Each value is moved off its default first; otherwise the checks after clear() would pass
    // even if clear() did nothing.
    setVersionTexts(info);
    info.setModelId(12);
    info.setDeviceType(12);
    info.setSerialNumber(77);
    info.setAxesCount(5);
    info.setAutosquaringMask(QStringLiteral("X"));
    info.setInputNames(QStringLiteral("I1I2"));
    info.setControllerId(9);
    QVERIFY(info.updateValidity());
    // Drops the signal sent by updateValidity, so that the count below covers clear() alone.
    spy.clear();

    info.clear();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QVERIFY(!info.isValid());
    QCOMPARE(info.modelId(), DeviceId::NOT_INITIALIZED);
    QCOMPARE(info.deviceType(), DeviceType::NOT_INITIALIZED);
    QCOMPARE(info.serialNumber(), 0u);
    QCOMPARE(info.axesCount(), 3);
    QCOMPARE(info.firmwareVersionText(), QStringLiteral("Undefined"));
    QCOMPARE(info.firmwareVersion().major(), 0);
    QCOMPARE(info.inputNames(), QStringList());
    QCOMPARE(info.controllerId(), 0);
    for (int axis = 0; axis < 6; ++axis)
        QVERIFY(!info.isAutosquared(axis));

    // The first clear() already took the validity away, so a second one stays silent.
    info.clear();
    QCOMPARE(spy.count(), 1);
}

void TestCncInfo::firmwareVersionAgainstMinimum_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("micro");
    QTest::addColumn<bool>("supported");
    QTest::addColumn<QString>("text");
    // The parts are compared from the left, and the first difference decides: 4.5.0 is newer than
    // 4.4.40 although its micro part is lower, and 3.99.99 is older in spite of its high minor and
    // micro parts.
    QTest::newRow("the minimum") << 4 << 4 << 40 << true << "4.4.40";
    QTest::newRow("newer minor") << 4 << 5 << 0 << true << "4.5.0";
    QTest::newRow("older micro") << 4 << 4 << 39 << false << "4.4.39";
    QTest::newRow("older major") << 3 << 99 << 99 << false << "3.99.99";
}

void TestCncInfo::firmwareVersionAgainstMinimum()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, micro);
    QFETCH(bool, supported);
    QFETCH(QString, text);
    CncInfo info;
    // The result only says whether the version is supported. An older version is stored all the
    // same, as the two checks below show.
    QCOMPARE(info.setFirmwareVersion(major, minor, micro), supported);
    QCOMPARE(info.firmwareVersionText(), text);
    QCOMPARE(info.firmwareVersion().compare(FirmwareVersion(major, minor, micro)), 0);
}

void TestCncInfo::axesCountIsKeptInRange_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("extraAxes");
    // Counts are clamped to 1 through 6, so 0 and -2 become 1 and 9 becomes 6. Extra axes begin
    // with the fourth.
    QTest::newRow("zero") << 0 << 1 << false;
    QTest::newRow("negative") << -2 << 1 << false;
    QTest::newRow("three") << 3 << 3 << false;
    QTest::newRow("four") << 4 << 4 << true;
    QTest::newRow("nine") << 9 << 6 << true;
}

void TestCncInfo::axesCountIsKeptInRange()
{
    QFETCH(int, count);
    QFETCH(int, stored);
    QFETCH(bool, extraAxes);
    CncInfo info;
    info.setAxesCount(count);
    QCOMPARE(info.axesCount(), stored);
    QCOMPARE(info.hasExtraAxes(), extraAxes);
}

void TestCncInfo::modelIdAndName_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<DeviceId>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<DeviceType>("type");
    QTest::addColumn<bool>("notKvt");
    QTest::newRow("extension board")
        << 12 << DeviceId::ZOR_Q << "ZOR-Q" << DeviceType::EXTENSION_BOARD << true;
    // Underscores of a model's identifier become dashes in its name, so PLN_A1_W reads "PLN-A1-W".
    // The NOT_INITIALIZED placeholder keeps its underscore.
    QTest::newRow("two underscores")
        << 5 << DeviceId::PLN_A1_W << "PLN-A1-W" << DeviceType::CONTROLLER << true;
    QTest::newRow("kvt") << 7 << DeviceId::KVT_A2 << "KVT-A2" << DeviceType::CONTROLLER << false;
    // A number without a model is stored as NOT_INITIALIZED. The device type derived from that is
    // CONTROLLER, not the NOT_INITIALIZED type of a fresh object.
    QTest::newRow("gap in the numbers")
        << 8 << DeviceId::NOT_INITIALIZED << "NOT_INITIALIZED" << DeviceType::CONTROLLER << true;
    QTest::newRow("negative") << -1 << DeviceId::NOT_INITIALIZED << "NOT_INITIALIZED"
                              << DeviceType::CONTROLLER << true;
}

void TestCncInfo::modelIdAndName()
{
    QFETCH(int, id);
    QFETCH(DeviceId, stored);
    QFETCH(QString, name);
    QFETCH(DeviceType, type);
    QFETCH(bool, notKvt);
    support::MessageLog log;
    CncInfo info;
    info.setModelId(id);
    // The type is taken from the stored model and not from the raw id, so 8 and -1 both arrive
    // here as NOT_INITIALIZED.
    info.setDeviceType(static_cast<int>(info.modelId()));
    QCOMPARE(info.modelId(), stored);
    QCOMPARE(info.modelName(), name);
    QCOMPARE(info.deviceType(), type);
    QCOMPARE(info.isNotKvtModel(), notKvt);
    // The log must hold this one message and nothing else. It shows the id as received, even where
    // the stored model differs from it.
    QCOMPARE(log.messages(), QStringList(QStringLiteral("debug: [cnc_info] Model ID: %1").arg(id)));
}

void TestCncInfo::autosquaringMask_data()
{
    QTest::addColumn<QString>("axes");
    QTest::addColumn<int>("mask");
    // Each axis has one bit, counted from X as bit 0. X and Y give 1 + 2 = 3, Z and A give 4 + 8 =
    // 12, and C with X gives 32 + 1 = 33. The order of the letters and other characters between
    // them do not matter.
    QTest::newRow("XY") << "XY" << 3;
    QTest::newRow("ZA") << "ZA" << 12;
    QTest::newRow("anywhere in the text") << "[C,X]" << 33;
    QTest::newRow("lower case") << "xy" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestCncInfo::autosquaringMask()
{
    QFETCH(QString, axes);
    QFETCH(int, mask);
    CncInfo info;
    info.setAutosquaringMask(axes);
    QCOMPARE(info.autosquaringMask(), mask);
    // Setting the mask is what counts, so this also holds for the rows where the mask is 0.
    QVERIFY(info.hasAutosquaringMask());
    for (int axis = 0; axis < 6; ++axis)
        QCOMPARE(info.isAutosquared(axis), bool(mask & (1 << axis)));
    // There are six axes, 0 to 5. An index outside them answers false.
    QVERIFY(!info.isAutosquared(6));
    QVERIFY(!info.isAutosquared(-1));
}

void TestCncInfo::outputLetters()
{
    CncInfo info;
    info.setOutputLetters(QStringLiteral("MF"));
    QCOMPARE(info.outputFlags(), 0xCu);
    // Case and surrounding spaces are ignored. The new letters replace the old ones: if they were
    // added to the flags from M and F, the result would be 0xF and not 0x3.
    info.setOutputLetters(QStringLiteral("  sr "));
    QCOMPARE(info.outputFlags(), 0x3u);
}

void TestCncInfo::inputs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("warnings");
    // A plain number sets the count and leaves the names alone, so the I7 that inputs() stores
    // beforehand is still there.
    QTest::newRow("a number keeps the names") << "8" << 8 << QStringList { "i7" } << 0;
    QTest::newRow("names") << "I1I2I16" << 3 << QStringList { "i1", "i2", "i16" } << 0;
    // The count goes by occurrences, while the list of names holds each name once. The two can
    // therefore differ.
    QTest::newRow("repeated name counts twice") << "I1I1" << 2 << QStringList { "i1" } << 0;
    QTest::newRow("estop letter and bare I") << "E,I,I3" << 2 << QStringList { "i", "i3" } << 0;
    // Names start at a capital I. Text without one is still taken as a list of names, an empty
    // one, so the old I7 goes.
    QTest::newRow("no capital I") << "i1,i2" << 0 << QStringList() << 0;

    // A broken reply must not grow the lists built from the inputs.
    const int bound = CncInfo::maxInputs;
    QTest::newRow("count beyond the bound") << "24000" << bound << QStringList { "i7" } << 1;
    // A negative count becomes 0 with a warning, and as with other numbers the names stay.
    QTest::newRow("negative count") << "-2" << 0 << QStringList { "i7" } << 1;
    QString allNames;
    QStringList kept;
    // Builds "I1I2...I24000" and, next to it, the names that should survive: the first ones up to
    // the bound, in lower case.
    for (int i = 1; i <= 24000; ++i) {
        allNames += QStringLiteral("I%1").arg(i);
        if (i <= bound)
            kept << QStringLiteral("i%1").arg(i);
    }
    QTest::newRow("names beyond the bound") << allNames << bound << kept << 1;
    // The first "I41" in the text is where the 41st name starts, so left() keeps I1 to I40. That
    // is exactly the bound as long as maxInputs is 40; a different bound needs a different cut
    // here.
    QTest::newRow("exactly the bound")
        << allNames.left(allNames.indexOf("I41")) << bound << kept << 0;
    // The bound applies to the count of repeats too, although the list holds a single name. The
    // overflow gives one warning, not one per repeat.
    QTest::newRow("one name repeated beyond the bound")
        << QStringLiteral("I5").repeated(24000) << bound << QStringList { "i5" } << 1;
}

void TestCncInfo::inputs()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QStringList, names);
    QFETCH(int, warnings);
    CncInfo info;
    // The name stored here lets the rows tell kept names from replaced ones. It is set before the
    // log exists, so the warnings counted below come from setInputs.
    info.setInputNames(QStringLiteral("I7"));
    support::MessageLog log;
    info.setInputs(text);
    QCOMPARE(info.inputsCount(), count);
    QCOMPARE(info.inputNames(), names);
    QCOMPARE(log.warnings().size(), warnings);
    // Names are stored in lower case but are also found when asked for in capitals.
    for (const QString &name : names)
        QVERIFY(info.hasInputName(name.toUpper()));

    // The bound holds for names added one by one too.
    for (int i = 100; i < 100 + 2 * CncInfo::maxInputs; ++i)
        info.addInputName(QStringLiteral("i%1").arg(i));
    // The loop offers twice as many names as fit. They start at i100, clear of the names the rows
    // leave behind, so the list fills up whatever it held before.
    QCOMPARE(info.inputNames().size(), CncInfo::maxInputs);
}

void TestCncInfo::uniqueIdPutsTheBoardNameFirst()
{
    CncInfo info;
    info.setBoardName(QStringLiteral("A1"));
    info.setBoardSerial(QStringLiteral("77"));
    QCOMPARE(info.uniqueId(), QStringLiteral("A1_77"));
}

QTEST_GUILESS_MAIN(TestCncInfo)
#include "tst_cncinfo.moc"
