/*
 * Tests the height map's data model: its grid of heights, the settings that shape it, its file
 * format and its saved state. Changes to the settings take effect only in later turns of the event
 * loop, so tests call settle() before they look at the results. Saving and loading go through the
 * same text that toText() returns, and that text also decides whether the content counts as saved.
 * Failure tests compare grid, text, file name and signals before and after, because a failed load
 * must leave the map as it was.
 */
#include "machine/heightmapdata.h"
#include "machine/heightmapsettings.h"
#include "machine/selectedpoints.h"

#include "support/allocationlimit.h"
#include "support/eventloop.h"
#include "support/filesizelimit.h"
#include "support/signalrecorder.h"
#include "util/doubletable.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

const QByteArray exampleText = "123.457;0;100;50\r\n"
                               "3;2;-1.25;1;1;0.5;0\r\n"
                               "0;10;10\r\n"
                               "0.25;nan;nan\r\n"
                               "nan;-1e-05;nan\r\n";

// Lets the grouped settings change and the posted checks run.
void settle() { support::runTurns(3); }

// Both counts are set before the event loop runs, so they are applied together in one reset.
void setGrid(HeightMapData &map, double columns, double rows)
{
    map.probeSettings().gridX.setValue(columns);
    map.probeSettings().gridY.setValue(rows);
    settle();
}

// The heights are set last, after setGrid() has settled, because changes to the border, zTop or
// the coordinate type empty the grid. Indexes are row first, then column: (1, 1) is the middle
// height of the second row.
void makeExample(HeightMapData &map)
{
    ProbeSettings &probe = map.probeSettings();
    probe.border.setValue(QRectF(123.4567, 0, 100, 50));
    probe.zBottom.setValue(-1.25);
    probe.zTop.setValue(1);
    probe.coordType.setValue(1);
    probe.refPointX.setValue(0.5);
    map.drawSettings().interpolationStepX.setValue(10);
    map.drawSettings().interpolationStepY.setValue(10);
    setGrid(map, 3, 2);
    map.setValue(0, 0, 0.25);
    map.setValue(1, 1, -0.00001);
    settle();
}

// The placeholder tells a file that cannot be opened from one that is empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A failing QVERIFY returns from this helper only; the failure is recorded but the calling test
// goes on. The file is flushed and closed when the QFile goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestHeightMapData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gridFollowsTheSettings();
    void gridSettingChangesEmptyHeights_data();
    void gridSettingChangesEmptyHeights();
    void savesTheFileTextAndReadsItBack();
    void failedSaveKeepsFileNameAndState();
    void badFilesChangeNothing_data();
    void badFilesChangeNothing();
    void fileTooLargeForMemoryChangesNothing();
    void contentSavedFollowsTheText();
    void assignLeavesThePointSets();

private:
    // One directory serves the whole run and is removed with the test object. Tests use different
    // file names in it so that they do not meet each other's files.
    QTemporaryDir m_dir;
};

void TestHeightMapData::gridFollowsTheSettings()
{
    HeightMapData map;
    QCOMPARE(map.fileName(), QString());
    QVERIFY(map.isContentSaved());
    QVERIFY(!map.isUntitled());
    support::SignalRecorder recorder(&map);

    // A fractional count is cut, not rounded: 3.9 gives 3 columns.
    setGrid(map, 3.9, 2);

    QCOMPARE(recorder.take(), (QStringList { "resetStart", "resetEnd" }));
    // Size is rows before columns, the reverse of the order in setGrid(). The point sets must take
    // on the new size as well.
    QVERIFY(map.grid().hasSize(2, 3));
    QVERIFY(!map.grid().hasValues());
    QCOMPARE(map.skippedPoints().rowCount(), 2);
    QCOMPARE(map.selection().columnCount(), 3);
}

void TestHeightMapData::gridSettingChangesEmptyHeights_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("emptied");
    QTest::newRow("zTop") << "zTop" << true;
    QTest::newRow("border") << "border" << true;
    QTest::newRow("coordinates") << "coordType" << true;
    // The feed does not affect where or how deep points are probed, so the measured heights stay.
    QTest::newRow("feed") << "feed" << false;
}

void TestHeightMapData::gridSettingChangesEmptyHeights()
{
    QFETCH(QString, setting);
    QFETCH(bool, emptied);
    HeightMapData map;
    setGrid(map, 3, 2);
    // A height in the last cell and a skipped point in the first are the two kinds of data a reset
    // has to drop.
    map.setValue(1, 2, 0.5);
    map.skippedPoints().set(0, 0, true);
    ProbeSettings &probe = map.probeSettings();

    if (setting == "zTop")
        probe.zTop.setValue(5);
    else if (setting == "border")
        probe.border.setValue(QRectF(0, 0, 10, 10));
    else if (setting == "coordType")
        probe.coordType.setValue(1);
    else
        probe.feed.setValue(300);
    settle();

    QCOMPARE(map.grid().isSet(1, 2), !emptied);
    QCOMPARE(map.skippedPoints().contains(0, 0), !emptied);
    QVERIFY(map.grid().hasSize(2, 3));
}

void TestHeightMapData::savesTheFileTextAndReadsItBack()
{
    HeightMapData map;
    makeExample(map);
    const QString path = m_dir.filePath("example.map");
    QSignalSpy nameChanged(&map, &HeightMapData::fileNameChanged);

    QVERIFY(map.saveToFile(path));

    QCOMPARE(readFile(path), exampleText);
    QCOMPARE(map.toText().toLatin1(), exampleText);
    QCOMPARE(map.fileName(), path);
    QCOMPARE(nameChanged.count(), 1);

    HeightMapData loaded;
    // The file has no feed, so a value set beforehand must survive the load; the check for 250
    // below relies on this.
    loaded.probeSettings().feed.setValue(250);
    settle();
    support::SignalRecorder recorder(&loaded);
    QCOMPARE(loaded.loadFromFile(path), std::nullopt);
    settle();

    // Although a load changes many settings, it shows up as a single reset followed by the new
    // name.
    QCOMPARE(recorder.take(), (QStringList { "resetStart", "resetEnd", "fileNameChanged" }));
    QVERIFY(loaded.grid() == map.grid());
    // The loaded border has the rounded value from the file, not the 123.4567 of the source map.
    // Saving it again gives the same text.
    QCOMPARE(loaded.probeSettings().border.value().x(), 123.457);
    QCOMPARE(loaded.probeSettings().zBottom.value(), -1.25);
    QCOMPARE(loaded.probeSettings().coordType.value(), 1);
    QCOMPARE(loaded.probeSettings().feed.value(), 250);
    QCOMPARE(loaded.skippedPoints().rowCount(), 2);
    QVERIFY(loaded.isContentSaved());
    QCOMPARE(loaded.toText().toLatin1(), exampleText);
}

void TestHeightMapData::failedSaveKeepsFileNameAndState()
{
    HeightMapData map;
    makeExample(map);
    const QString path = m_dir.filePath("kept.map");
    QVERIFY(map.saveToFile(path));
    map.setValue(0, 1, 2.0);
    settle();
    QVERIFY(!map.isContentSaved());
    const QString otherPath = m_dir.filePath("other.map");

    {
        // Sixteen bytes are fewer than the text needs, so the write fails partway. The limit ends
        // with the block, before the files are checked.
        const support::FileSizeLimit limit(16);
        QVERIFY(!map.saveToFile(path));
        QVERIFY(!map.saveToFile(otherPath));
    }
    settle();

    // The earlier file must be intact and the new path must not exist, so a failed save leaves no
    // partial file behind.
    QCOMPARE(readFile(path), exampleText);
    QVERIFY(!QFile::exists(otherPath));
    QCOMPARE(map.fileName(), path);
    QVERIFY(!map.isContentSaved());
    QVERIFY(!map.saveToFile(QString()));
}

void TestHeightMapData::badFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("line");
    const QByteArray head = "0;0;100;50\r\n";
    const QByteArray tail = ";-1;1;0;0;0\r\n0;10;10\r\n";
    const QByteArray rows = "1;2;3\r\n4;5;6\r\n";
    QTest::newRow("fractional count") << head + "3.5;2" + tail + rows << 2;
    QTest::newRow("one count zero") << head + "0;2" + tail + rows << 2;
    QTest::newRow("count too large") << head + "1001;2" + tail + rows << 2;
    QTest::newRow("six fields in line 2") << head + "3;2;-1;1;0;0\r\n0;10;10\r\n" + rows << 2;
    QTest::newRow("text in a header") << "0;x;100;50\r\n3;2" + tail + rows << 1;
    QTest::newRow("short row") << head + "3;2" + tail + "1;2;3\r\n4;5\r\n" << 5;
    // The absent row is reported at the line where it should have been.
    QTest::newRow("missing row") << head + "3;2" + tail + "1;2;3\r\n" << 5;
    QTest::newRow("text height") << head + "3;2" + tail + "1;abc;3\r\n4;5;6\r\n" << 4;
    // A decimal comma is not accepted, whatever the locale of the user.
    QTest::newRow("comma height") << head + "3;2" + tail + "1;2;3\r\n4;1,5;6\r\n" << 5;
    QTest::newRow("empty file") << QByteArray() << 1;
    const QByteArray line2 = "3;2;-1;1;0;0;0\r\n";
    QTest::newRow("millions of interpolation points")
        << head + line2 + "0;2000000;10\r\n" + rows << 3;
    QTest::newRow("fractional interpolation count") << head + line2 + "0;10;2.5\r\n" + rows << 3;
    QTest::newRow("negative interpolation count") << head + line2 + "0;-10;10\r\n" + rows << 3;
}

void TestHeightMapData::badFilesChangeNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(int, line);
    const QString path = m_dir.filePath("bad.map");
    writeFile(path, content);
    HeightMapData map;
    // The map starts with content, so a load that cleared it before finding the error would be
    // noticed.
    makeExample(map);
    const DoubleTable grid = map.grid();
    const QString text = map.toText();
    // Created after the example has settled, so it records only signals that come from the load.
    support::SignalRecorder recorder(&map);

    const auto error = map.loadFromFile(path);
    settle();

    QVERIFY(error.has_value());
    QVERIFY2(error->contains(path) && error->contains(QString::number(line)), qPrintable(*error));
    QCOMPARE(recorder.names(), QStringList());
    QVERIFY(map.grid() == grid);
    QCOMPARE(map.toText(), text);
    QCOMPARE(map.fileName(), QString());
}

void TestHeightMapData::fileTooLargeForMemoryChangesNothing()
{
    CNC_RUN_UNDER_ALLOCATION_LIMIT(256);
    const QString oldPath = m_dir.filePath("old.map");
    writeFile(oldPath, exampleText);
    HeightMapData map;
    // An empty optional means success, so the negation checks that the load worked.
    QVERIFY(!map.loadFromFile(oldPath));
    settle();
    const DoubleTable grid = map.grid();
    const QString text = map.toText();
    // A gigabyte that takes no room and no memory until read.
    const QString hugePath = m_dir.filePath("huge.map");
    // 1 << 30 is 1073741824 bytes, which cannot be read into memory under the allocation limit set
    // above.
    QVERIFY(support::AllocationLimit::createSparseFile(hugePath, qint64(1) << 30));
    support::SignalRecorder recorder(&map);

    const auto error = map.loadFromFile(hugePath);
    settle();

    QCOMPARE(error,
        std::optional<QString>(
            QStringLiteral("Not enough memory to read the height map file %1").arg(hugePath)));
    QCOMPARE(recorder.names(), QStringList());
    QVERIFY(map.grid() == grid);
    // Without this check, two empty grids would also compare equal and the test would prove
    // little.
    QVERIFY(grid.hasValues());
    QCOMPARE(map.toText(), text);
    QCOMPARE(map.fileName(), oldPath);
}

void TestHeightMapData::contentSavedFollowsTheText()
{
    HeightMapData map;
    setGrid(map, 2, 2);
    map.setValue(0, 0, 1.5);
    // Takes the present settings as the new saved text and drops the heights; the steps below are
    // measured against it.
    map.newMap();
    settle();
    QVERIFY(map.isUntitled());
    QVERIFY(!map.grid().hasValues());
    QVERIFY(map.isContentSaved());
    QSignalSpy savedChanged(&map, &HeightMapData::contentSavedChanged);

    map.setValue(1, 1, 0.1234561);
    settle();
    QVERIFY(!map.isContentSaved());
    // NaN unsets the height, which brings the text back to the saved one. Saved state is thus a
    // comparison of texts and not a flag set by edits.
    map.setValue(1, 1, std::nan(""));
    settle();
    QVERIFY(map.isContentSaved());
    map.drawSettings().interpolationStepX.setValue(7);
    settle();
    QVERIFY(!map.isContentSaved());
    // Unsaved, saved and unsaved again make three changes.
    QCOMPARE(savedChanged.count(), 3);

    // After clear() a height that is set does not make the content unsaved, unlike after newMap().
    map.clear();
    map.setValue(0, 1, 3);
    settle();
    QVERIFY(map.isContentSaved());
    QCOMPARE(map.fileName(), QString());

    const QString missing = m_dir.filePath("missing.map");
    // A file that cannot be opened gives a message without a line number, unlike one with bad
    // content.
    QCOMPARE(map.loadFromFile(missing), QString("Can't open file:\n" + missing));
}

void TestHeightMapData::assignLeavesThePointSets()
{
    HeightMapData source;
    makeExample(source);
    // Marked after the example has settled, since a grid reset would clear the mark again.
    source.skippedPoints().set(0, 2, true);
    HeightMapData copy;
    copy.assign(source);
    settle();

    QCOMPARE(copy.toText(), source.toText());
    QVERIFY(copy.grid() == source.grid());
    // The skipped point at (0, 2) must not have come along with the heights and settings.
    QVERIFY(copy.skippedPoints() != source.skippedPoints());

    HeightMapData other;
    other.swap(copy);
    settle();
    QCOMPARE(other.toText(), source.toText());
    QVERIFY(other.grid() == source.grid());
    // The swap works both ways: copy now holds the empty grid that other had.
    QVERIFY(!copy.grid().hasValues());
}

// No widgets are involved, so a QCoreApplication is enough; it supplies the event loop that
// settle() needs.
QTEST_GUILESS_MAIN(TestHeightMapData)
#include "tst_heightmapdata.moc"
