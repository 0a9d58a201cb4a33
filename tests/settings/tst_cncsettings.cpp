/*
 * Checks how CncSettings keeps the tool changer and tool table settings of several controllers in
 * one INI file, with a section per controller such as "M_77". A test prepares the file or fills in
 * a settings object, then reads the result back through QSettings, as raw bytes or with a second
 * CncSettings. The file is read when a CncSettings is constructed and written by save() and again
 * by the destructor. That is why keys are written before construction, and why many tests close a
 * block before they look at the file.
 */
#include "settings/cncsettings.h"
#include "support/messagelog.h"
#include "support/tempapplicationdirectory.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Raw bytes, for checks on the exact text that QSettings would hide by converting it. A file that
// cannot be opened reads as empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The text of one INI section, from its header to the next one.
QByteArray sectionText(const QByteArray &file, const QByteArray &name)
{
    const int start = file.indexOf("[" + name + "]");
    if (start < 0)
        return {};
    // The last section has no header after it and runs to the end of the file. QSettings separates
    // sections with an empty line, and the cut falls before that line's break, so a section reads
    // the same whether or not another one follows.
    const int end = file.indexOf("\n[", start);
    return file.mid(start, end < 0 ? -1 : end - start);
}

// Writes keys of the file as a hand would, through QSettings.
void writeKeys(const QString &path, const QVariantMap &values)
{
    // The first part of a key becomes the INI section, so "M_1/AtcSettings/atcEnable" lands under
    // [M_1]. The file is written when this object is destroyed, before the function returns.
    QSettings file(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        file.setValue(it.key(), it.value());
}

} // namespace

// init() and cleanup() also run around each data row, so no INI file carries over from one row to
// the next.
class TestCncSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstControllerGetsEveryDefaultKey();
    void recordsExistOnlyOnceUsedUnderAKey();
    void macroIdsRoundTripBraced();
    void rotaryAxisText_data();
    void rotaryAxisText();
    void storedTextConverts_data();
    void storedTextConverts();
    void toolTableRowsFollowTheSize();
    void toolTableSizeIsCapped_data();
    void toolTableSizeIsCapped();
    void positionsAreSinglePrecision();
    void secondControllerKeepsTheFirstSection();

private:
    // The folder must outlive each CncSettings of a test, since their destructors still write to
    // it. They are locals of the test, gone by the time cleanup() runs.
    std::unique_ptr<support::TemporaryApplicationDirectory> m_dir;
    QString m_path;
};

void TestCncSettings::init()
{
    m_dir = std::make_unique<support::TemporaryApplicationDirectory>();
    m_path = m_dir->filePath(QStringLiteral("cnc_cfg.ini"));
    // Makes sure that CncSettings resolves to the temporary folder, so that no test reads or
    // writes a real configuration.
    QCOMPARE(CncSettings::configFilePath(), m_path);
}

void TestCncSettings::cleanup() { m_dir.reset(); }

// A controller not yet in the file starts with the defaults, and saving writes them all out.
void TestCncSettings::firstControllerGetsEveryDefaultKey()
{
    {
        CncSettings settings;
        // Created after the settings, so the log holds just what setKey() reports.
        support::MessageLog log;
        settings.setKey(QStringLiteral("M"), QStringLiteral("77"));
        QCOMPARE(log.messages(), QStringList { "debug: [cnc_cfg] CNC key is \"M_77\"" });
        // The first call of current() under the new key creates the record that save() writes.
        const CncConfig &config = settings.current();
        QCOMPARE(config.atcSettings.atcRotaryAxis, QStringLiteral("A"));
        QCOMPARE(config.atcSettings.atcFastRateXY, 1200.0);
        QCOMPARE(config.atcSettings.atcReleaseToolCommands, QStringLiteral("M9;G4P1"));
        QVERIFY(config.atcSettings.atcMacroId.isNull());
        QCOMPARE(config.atcToolMeasure.atcToolMeasureAxis, 2);
        QCOMPARE(config.atcToolMeasure.atcToolMeasureMacroName, QStringLiteral("M421"));
        QCOMPARE(config.toolsTable.toolTableSize, 0);
        settings.save();
    }
    QSettings file(m_path, QSettings::IniFormat);
    QCOMPARE(file.childGroups(), QStringList { "M_77" });
    file.beginGroup(QStringLiteral("M_77"));
    // Counts the keys of all subgroups below M_77. The two macro ids are not among them, because a
    // null id is left out of the file. A new setting with a default changes this number.
    QCOMPARE(file.allKeys().size(), 26);
    QVERIFY(!file.contains(QStringLiteral("AtcSettings/atcMacroId")));
    QVERIFY(!file.contains(QStringLiteral("AtcToolMeasure/atcToolMeasureMacroId")));
    // Compared as text: the speed must be written as "2000", without a decimal point.
    QCOMPARE(file.value(QStringLiteral("AtcToolMeasure/atcToolMeasureProbeXYSpeed")).toString(),
        QStringLiteral("2000"));
}

// A key without current() makes no section, and a record made before any
// controller was named belongs to none.
void TestCncSettings::recordsExistOnlyOnceUsedUnderAKey()
{
    {
        CncSettings settings;
        // No key is set yet, so this record is filed under the empty key.
        settings.current().atcSettings.atcEnable = true;
        settings.setKey(QStringLiteral("M"), QStringLiteral("1"));
        support::MessageLog log;
        settings.save();
        // The empty key is the only one listed: setKey() alone has added no record for M_1. On a
        // failure the whole log is printed.
        QVERIFY2(log.messages().contains(QStringLiteral("debug: [cnc_cfg] Keys: (\"\")")),
            qPrintable(log.messages().join(QLatin1Char('\n'))));
    }
    QSettings file(m_path, QSettings::IniFormat);
    // Neither save() nor the destructor may have written the record without a controller.
    QCOMPARE(file.allKeys(), QStringList());
}

void TestCncSettings::macroIdsRoundTripBraced()
{
    const QUuid id = QUuid::createUuid();
    {
        // There is no save() here: leaving the block has to write the id.
        CncSettings settings;
        settings.setKey(QStringLiteral("M"), QStringLiteral("5"));
        settings.current().atcSettings.atcMacroId = id;
    }
    // QUuid::toString() includes the braces, so this pins the form "{...}" in the file, unquoted
    // and ended by a line break.
    QVERIFY(readFile(m_path).contains("atcMacroId=" + id.toString().toLatin1() + "\n"));
    CncSettings settings;
    settings.setKey(QStringLiteral("M"), QStringLiteral("5"));
    QCOMPARE(settings.current().atcSettings.atcMacroId, id);
    // This id was never set and has no key in the file, which must load as null.
    QVERIFY(settings.current().atcToolMeasure.atcToolMeasureMacroId.isNull());
}

// Only an upper-case axis letter is accepted. Any other text, a lower-case letter included, loads
// as the default "A".
void TestCncSettings::rotaryAxisText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("B kept") << "B"
                            << "B";
    QTest::newRow("lower case") << "b"
                                << "A";
    QTest::newRow("EMPTY") << "EMPTY"
                           << "A";
    QTest::newRow("unknown letter") << "Q"
                                    << "A";
    QTest::newRow("empty") << ""
                           << "A";
}

void TestCncSettings::rotaryAxisText()
{
    QFETCH(QString, stored);
    QFETCH(QString, loaded);
    writeKeys(m_path, { { "M_1/AtcSettings/atcRotaryAxis", stored } });
    CncSettings settings;
    settings.setKey(QStringLiteral("M"), QStringLiteral("1"));
    QCOMPARE(settings.current().atcSettings.atcRotaryAxis, loaded);

    // A text that is no axis letter is saved as "EMPTY".
    settings.current().atcSettings.atcRotaryAxis = stored;
    settings.save();
    QSettings file(m_path, QSettings::IniFormat);
    // "B" loads as itself and is saved as "B". For "b" the loaded "A" differs from the stored
    // text, so "EMPTY" is expected.
    QCOMPARE(file.value(QStringLiteral("M_1/AtcSettings/atcRotaryAxis")).toString(),
        loaded == stored ? stored : QStringLiteral("EMPTY"));
}

void TestCncSettings::storedTextConverts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");
    // The default of 1200 applies only when the key is missing. A key with unreadable text counts
    // as present and converts to 0.
    QTest::newRow("number not a number gives 0, not the default") << "AtcSettings/atcFastRateXY"
                                                                  << "abc" << QVariant(0.0);
    QTest::newRow("integer not a number") << "AtcToolMeasure/atcToolMeasureAxis"
                                          << "abc" << QVariant(0);
    QTest::newRow("FALSE") << "AtcSettings/atcEnable"
                           << "FALSE" << QVariant(false);
    QTest::newRow("0 is false") << "AtcSettings/atcEnable"
                                << "0" << QVariant(false);
    // Text turns into a bool by QVariant's rule: empty, "0" and "false" in any case are false,
    // everything else is true.
    QTest::newRow("other text is true") << "AtcSettings/atcEnable"
                                        << "yes" << QVariant(true);
    QTest::newRow("malformed uuid is null") << "AtcSettings/atcMacroId"
                                            << "not-a-uuid" << QVariant(QUuid());
}

void TestCncSettings::storedTextConverts()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    writeKeys(m_path, { { QStringLiteral("M_1/") + key, text } });
    CncSettings settings;
    settings.setKey(QStringLiteral("M"), QStringLiteral("1"));
    const CncConfig &config = settings.current();
    // The end of the key selects the member to compare. A key without a branch ends up at the
    // macro id, so a data row for another member needs a branch of its own.
    if (key.endsWith(QLatin1String("atcFastRateXY")))
        QCOMPARE(config.atcSettings.atcFastRateXY, expected.toDouble());
    else if (key.endsWith(QLatin1String("atcToolMeasureAxis")))
        QCOMPARE(config.atcToolMeasure.atcToolMeasureAxis, expected.toInt());
    else if (key.endsWith(QLatin1String("atcEnable")))
        QCOMPARE(config.atcSettings.atcEnable, expected.toBool());
    else
        QCOMPARE(config.atcSettings.atcMacroId, expected.toUuid());
}

void TestCncSettings::toolTableRowsFollowTheSize()
{
    // Tool numbers in the file start at 1, so tool1 is row 0 and tool3 is row 2. The spelling
    // "Raduis" is part of the file format, and a changed key would leave stored radii unread. Tool
    // 2 has no keys at all.
    writeKeys(m_path,
        { { "M_1/ToolsTable/toolTableSize", 3 }, { "M_1/ToolsTable/tool1Raduis", 1.5 },
            { "M_1/ToolsTable/tool1Description", "first" },
            { "M_1/ToolsTable/tool3Length", 42.0 } });
    {
        CncSettings settings;
        settings.setKey(QStringLiteral("M"), QStringLiteral("1"));
        const ToolsTable &table = settings.current().toolsTable;
        QCOMPARE(table.rows.size(), 3);
        QCOMPARE(table.rows.at(0).radius, 1.5);
        QCOMPARE(table.rows.at(0).description, QStringLiteral("first"));
        // The gap at tool 2 still gets a row, filled with zeros and an empty text, so that tool 3
        // keeps its place.
        QCOMPARE(table.rows.at(1).length, 0.0);
        QCOMPARE(table.rows.at(1).position, Vector4D());
        QCOMPARE(table.rows.at(1).description, QString());
        QCOMPARE(table.rows.at(2).length, 42.0);

        // A table shorter than its size saves without reading past its end.
        settings.current().toolsTable.rows.removeLast();
        // One row is left while toolTableSize stays 3, and this is the state the destructor saves.
        settings.current().toolsTable.rows.removeLast();
    }
    QSettings file(m_path, QSettings::IniFormat);
    // The size is written as it stands and is not adjusted to the number of rows.
    QCOMPARE(file.value(QStringLiteral("M_1/ToolsTable/toolTableSize")).toInt(), 3);
    QCOMPARE(file.value(QStringLiteral("M_1/ToolsTable/tool1Raduis")).toDouble(), 1.5);
    QCOMPARE(file.value(QStringLiteral("M_1/ToolsTable/tool3Length")).toDouble(), 0.0);
}

void TestCncSettings::toolTableSizeIsCapped_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("warnings");
    // The limit itself is still allowed and brings no warning; the larger sizes below are cut to
    // it with one warning each.
    QTest::newRow("largest kept") << ToolsTable::MaxSize << ToolsTable::MaxSize << 0;
    QTest::newRow("hundred million") << 100000000 << ToolsTable::MaxSize << 1;
    // Counting up to it would overflow.
    QTest::newRow("largest integer") << std::numeric_limits<int>::max() << ToolsTable::MaxSize << 1;
}

void TestCncSettings::toolTableSizeIsCapped()
{
    QFETCH(int, size);
    QFETCH(int, loaded);
    QFETCH(int, warnings);
    // Tool 1000 is the last row at the current MaxSize. If the limit changes, this key and the
    // tool1001 check at the end must change with it.
    writeKeys(m_path,
        { { "M_1/ToolsTable/toolTableSize", size },
            { "M_1/ToolsTable/tool1000Description", "last" } });
    {
        // The log comes first, because the size is checked while the file is loaded in the
        // constructor, before any key is set.
        support::MessageLog log;
        CncSettings settings;
        QCOMPARE(log.warnings().size(), warnings);
        if (warnings)
            QVERIFY2(log.warnings().at(0).startsWith(QLatin1String("[cnc_cfg] toolTableSize ")),
                qPrintable(log.warnings().at(0)));
        settings.setKey(QStringLiteral("M"), QStringLiteral("1"));
        const ToolsTable &table = settings.current().toolsTable;
        QCOMPARE(table.toolTableSize, loaded);
        QCOMPARE(table.rows.size(), loaded);
        // Shows that the cut table is still read up to its very last row.
        QCOMPARE(table.rows.last().description, QStringLiteral("last"));
    }
    QSettings file(m_path, QSettings::IniFormat);
    // Saving replaces the oversized number in the file with the capped one, so the next load has
    // nothing to warn about.
    QCOMPARE(file.value(QStringLiteral("M_1/ToolsTable/toolTableSize")).toInt(), loaded);
    QVERIFY(!file.contains(QStringLiteral("M_1/ToolsTable/tool1001Length")));
}

void TestCncSettings::positionsAreSinglePrecision()
{
    {
        CncSettings settings;
        settings.setKey(QStringLiteral("M"), QStringLiteral("1"));
        ToolsTable &table = settings.current().toolsTable;
        ToolsTableRow row;
        row.position = Vector4D(0.1f, -2.5f, 0.0f, 90.0f);
        // Both the row and the size are set, since the number of tools written follows
        // toolTableSize and not the list.
        table.rows.append(row);
        table.toolTableSize = 1;
    }
    // 0.1f is not exactly 0.1; widened to double it is 0.10000000149011612, and all these digits
    // are written.
    QVERIFY(readFile(m_path).contains("tool1PositionX=0.10000000149011612\n"));
    CncSettings settings;
    settings.setKey(QStringLiteral("M"), QStringLiteral("1"));
    const Vector4D position = settings.current().toolsTable.rows.at(0).position;
    // Plain == is used because QCOMPARE treats nearly equal floats as equal, and the round trip
    // must be exact.
    QVERIFY(position[0] == 0.1f);
    QVERIFY(position[1] == -2.5f);
    QVERIFY(position[3] == 90.0f);
}

void TestCncSettings::secondControllerKeepsTheFirstSection()
{
    {
        CncSettings settings;
        settings.setKey(QStringLiteral("PLC-4"), QStringLiteral("1001"));
        AtcSettings &atc = settings.current().atcSettings;
        atc.atcEnable = true;
        // Comma, semicolon and equals sign have a meaning in INI files, so this text survives only
        // if it is quoted properly.
        atc.atcReleaseToolCommands = QStringLiteral("M9, G4P0.5; M5=1");
        atc.atcMacroId = QUuid::createUuid();
        settings.current().toolsTable.toolTableSize = 1;
        settings.current().toolsTable.rows.append({ 10.25, 3.0, Vector4D(1, 2, 3, 4), "end mill" });
    }
    // A snapshot of the first controller's section, to be compared byte for byte once the second
    // controller has saved.
    const QByteArray first = sectionText(readFile(m_path), "PLC-4_1001");
    // Without this check a missing section would read as empty both times and the comparison below
    // would pass.
    QVERIFY(!first.isEmpty());
    {
        CncSettings settings;
        settings.setKey(QStringLiteral("PLC-4"), QStringLiteral("2002"));
        settings.current().atcSettings.atcSlowRateZ = 250;
        // Saves 250 first; the 300 set afterwards must still reach the file when the block ends.
        settings.save();
        settings.current().atcSettings.atcSlowRateZ = 300;
    }
    const QByteArray file = readFile(m_path);
    // The second object never selected the first controller, yet it must write that section back
    // unchanged.
    QCOMPARE(sectionText(file, "PLC-4_1001"), first);
    QSettings written(m_path, QSettings::IniFormat);
    QCOMPARE(written.childGroups(), QStringList({ "PLC-4_1001", "PLC-4_2002" }));
    QCOMPARE(
        written.value(QStringLiteral("PLC-4_2002/AtcSettings/atcSlowRateZ")).toDouble(), 300.0);
    QCOMPARE(
        written.value(QStringLiteral("PLC-4_1001/AtcSettings/atcReleaseToolCommands")).toString(),
        QStringLiteral("M9, G4P0.5; M5=1"));
}

// No widgets are involved, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestCncSettings)
#include "tst_cncsettings.moc"
