/*
 * Checks how a program's text becomes lines and goes back to disk: splitting, character encodings,
 * loading, saving, editing, swapping, feed overrides and conversion of drawings. The tests fill a
 * program from a string or a temporary file, act on it, then compare its lines as plain strings,
 * the saved bytes, or the signals it sent. Qt Test calls each function named with _data first and
 * runs its partner once per row. The text codec for the locale is shared by the whole process, so
 * it is set to UTF-8 before the first test and put back after any test that changes it.
 */
#include "dxf/fileconverter.h"
#include "gcode/gcodeprogramdata.h"
#include "gcode/programdata.h"
#include "gcode/programline.h"
#include "gcode/tableprogramdata.h"
#include "support/allocationlimit.h"
#include "support/dxfwriter.h"
#include "support/filesizelimit.h"
#include "support/programlines.h"

#include <QMetaMethod>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// Every signal that the watched object declares above QObject, by name, in
// emission order.
class AllSignals : public QObject
{
    Q_OBJECT

public:
    // Connects by meta-object, since the signals are known only at run time. A signal added to the
    // watched class later is recorded too, and the tests that compare the whole list then fail
    // until they name it.
    explicit AllSignals(QObject *watched)
    {
        const QMetaObject *meta = watched->metaObject();
        // The slot is looked up by its text, so renaming record() or giving it a parameter needs
        // the same change here; otherwise no connection is made and the lists stay empty.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Method indexes count inherited methods first. Starting at QObject's own count leaves out
        // destroyed and objectNameChanged but keeps the signals of classes between QObject and the
        // watched one.
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(watched, meta->method(i), this, slot);
        }
    }

    // Empties the list while returning it, so each check sees just the signals sent since the
    // check before.
    QStringList take() { return std::exchange(names, {}); }

    // Open to the tests so that they can search it without emptying it.
    QStringList names;

private Q_SLOTS:
    // Takes no arguments, which lets it be connected to signals of any signature.
    void record()
    {
        // The sender and its signal index are known only while the slot runs from a direct
        // connection, so the object must be watched from its own thread.
        names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }
};

// Turns lines of either width into strings, so the comparisons do not depend on how a line is
// held.
QStringList linesOf(const ProgramData &data)
{
    QStringList lines;
    for (int i = 0; i < data.lineCount(); ++i)
        lines << data.lineAt(i)->toString();
    return lines;
}

// The marker for a file that can't be opened keeps it apart from an empty file, so a missing file
// fails the comparison visibly.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed check returns from this helper only; the calling test goes on but is still marked as
// failed. The file is closed on return, so the bytes are on disk before the caller loads it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Programs are read and written in the locale's encoding; the cases are
// written in UTF-8.
void useUtf8Locale() { QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8")); }

// Each line lies in one text, right after the line end (CR LF, LF or CR) of
// the one before: the lines are views into it, not copies.
void verifyViewsIntoOneText(const ProgramData &data, const QString &text)
{
    // Needs at least one line, so callers leave out empty programs. Addresses are measured from
    // the first line, in bytes, hence the width of one or two bytes per character.
    const ProgramLine *first = data.lineAt(0);
    const int width = first->isLatin1() ? 1 : 2;
    qsizetype start = 0;
    for (int i = 0; i < data.lineCount(); ++i) {
        const ProgramLine *line = data.lineAt(i);
        QCOMPARE(line->isLatin1(), first->isLatin1());
        // For "G0 X1\r\nG1 Y2" the second line starts at character 5 + 2 = 7: byte 7 in the 8-bit
        // form, byte 14 in the 16-bit one. A line copied elsewhere would not fit this distance.
        QCOMPARE(static_cast<const char *>(line->data()) - static_cast<const char *>(first->data()),
            start * width);
        start += line->length();
        // Two characters are skipped only for CR LF. In "a\n\rb" the LF and the CR each end a
        // line, so the empty line lies at 2 and "b" at 3.
        start += text.mid(start, 2) == QLatin1String("\r\n") ? 2 : 1;
    }
}

} // namespace

// Private slots are the test functions, run in the order declared here; initTestCase and
// cleanupTestCase run once, before and after all the others.
class TestProgramData : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void splitsAtLineEnds_data();
    void splitsAtLineEnds();
    void keepsEveryCharacter_data();
    void keepsEveryCharacter();
    void editedLinesKeepEveryCharacter_data();
    void editedLinesKeepEveryCharacter();
    void loadsAFile();
    void missingFileFailsTheLoad();
    void programTooLargeForMemoryFailsTheLoad();
    void reloadRestoresALoadedText();
    void loadingLoadedDataDoesNothing();
    void savesWithCrLfAfterEveryLine();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void editsAnnounceAndMarkUnsaved();
    void editsWhileLoadingAreSilent();
    void blockerKeepsTheSavedFlag();
    void clearEmptiesTheProgram();
    void swapDataExchangesContents();
    void overrideFeeds_data();
    void overrideFeeds();
    void dxfIsNeverReadAsText_data();
    void dxfIsNeverReadAsText();
};

// A line end closes a line and does not open a new one, so text that ends in a line end gains no
// empty last line.
void TestProgramData::splitsAtLineEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("CR LF") << "G0 X1\r\nG1 Y2" << QStringList { "G0 X1", "G1 Y2" };
    QTest::newRow("empty line") << "a\n\nb" << QStringList { "a", "", "b" };
    QTest::newRow("CR alone") << "G0 X1\rG1 Y2\r" << QStringList { "G0 X1", "G1 Y2" };
    QTest::newRow("lone CR") << "a\rb" << QStringList { "a", "b" };
    QTest::newRow("LF CR") << "a\n\rb" << QStringList { "a", "", "b" };
    QTest::newRow("trailing LF") << "x\n" << QStringList { "x" };
    QTest::newRow("trailing CR LF") << "a\r\nb\r\n" << QStringList { "a", "b" };
    QTest::newRow("only CR LF") << "\r\n" << QStringList { "" };
    // The first CR ends "a" and the CR LF after it ends an empty line; pairing must not take the
    // two CRs as one end.
    QTest::newRow("CR before CR LF") << "a\r\r\n" << QStringList { "a", "" };
    // Empty text gives no line at all, while a single line end gives one empty line.
    QTest::newRow("empty") << "" << QStringList {};
}

// Loading returns an optional error text, so nullopt means success, also for the empty program.
void TestProgramData::splitsAtLineEnds()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    ProgramData data;
    QCOMPARE(data.loadText(text), std::nullopt);
    QCOMPARE(linesOf(data), lines);
    QCOMPARE(data.hasLoadedLines(), !lines.isEmpty());
    if (!lines.isEmpty())
        verifyViewsIntoOneText(data, text);
}

void TestProgramData::initTestCase() { useUtf8Locale(); }

// A null codec makes Qt go back to its default choice for the locale.
void TestProgramData::cleanupTestCase() { QTextCodec::setCodecForLocale(nullptr); }

// The latin1 column is expected of every line in the file, not just of those with unusual
// characters. The saved column differs from the file where saving normalizes: line ends become CR
// LF, the last line gets one, and a byte-order mark is dropped.
void TestProgramData::keepsEveryCharacter_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<QByteArray>("saved");
    const QByteArray utf8 = "UTF-8";
    QTest::newRow("ASCII") << utf8 << QByteArray("G21\r\nG0 X1 Y-2.5 (start)\r\n")
                           << QStringList { "G21", "G0 X1 Y-2.5 (start)" } << true
                           << QByteArray("G21\r\nG0 X1 Y-2.5 (start)\r\n");
    QTest::newRow("Latin-1 accents")
        << utf8 << QByteArray("(caf\xC3\xA9 \xC2\xB5m \xC3\xBF)\r\nG1 X1\r\n")
        << QStringList { QString::fromUtf8("(café µm ÿ)"), "G1 X1" } << true
        << QByteArray("(caf\xC3\xA9 \xC2\xB5m \xC3\xBF)\r\nG1 X1\r\n");
    // One character above U+00FF anywhere keeps the whole text in 16 bits.
    QTest::newRow("Cyrillic comment on the last line")
        << utf8 << QByteArray("G0 X1 (caf\xC3\xA9)\r\n(\xD0\x9F\xD1\x80\xD0\xB8)\r\n")
        << QStringList { QString::fromUtf8("G0 X1 (café)"), QString::fromUtf8("(При)") } << false
        << QByteArray("G0 X1 (caf\xC3\xA9)\r\n(\xD0\x9F\xD1\x80\xD0\xB8)\r\n");
    QTest::newRow("euro sign") << utf8 << QByteArray("(\xE2\x82\xAC)\r\n")
                               << QStringList { QString::fromUtf8("(€)") } << false
                               << QByteArray("(\xE2\x82\xAC)\r\n");
    QTest::newRow("empty lines") << utf8 << QByteArray("G0\r\n\r\n\r\nG1\r\n")
                                 << QStringList { "G0", "", "", "G1" } << true
                                 << QByteArray("G0\r\n\r\n\r\nG1\r\n");
    QTest::newRow("LF only") << utf8 << QByteArray("G0\nG1\n") << QStringList { "G0", "G1" } << true
                             << QByteArray("G0\r\nG1\r\n");
    QTest::newRow("last line without a line end")
        << utf8 << QByteArray("G0\r\nM30") << QStringList { "G0", "M30" } << true
        << QByteArray("G0\r\nM30\r\n");
    QTest::newRow("byte-order mark") << utf8 << QByteArray("\xEF\xBB\xBFG21\r\n")
                                     << QStringList { "G21" } << true << QByteArray("G21\r\n");
    // The literal is split after \x00 because the digit 1 would otherwise be read as part of the
    // hex escape. The length of 10 is given since the zero bytes would end a plain C string early.
    QTest::newRow("UTF-16 by its byte-order mark")
        << utf8
        << QByteArray("\xFF\xFEG\x00"
                      "1\x00\r\x00\n\x00",
               10)
        << QStringList { "G1" } << true << QByteArray("G1\r\n");
    // The bad byte becomes U+FFFD, which lies above U+00FF and so needs 16 bits. Saving writes
    // that character's three UTF-8 bytes; the byte FF does not come back.
    QTest::newRow("malformed UTF-8")
        << utf8 << QByteArray("G0 \xFF\r\n") << QStringList { QString::fromUtf8("G0 \uFFFD") }
        << false << QByteArray("G0 \xEF\xBF\xBD\r\n");
    // The byte E9 alone is an accented letter here but malformed in UTF-8, so this row shows that
    // both loading and saving use the locale's codec.
    QTest::newRow("Latin-1 locale") << QByteArray("ISO-8859-1") << QByteArray("(caf\xE9)\r\nG1\r\n")
                                    << QStringList { QString::fromUtf8("(café)"), "G1" } << true
                                    << QByteArray("(caf\xE9)\r\nG1\r\n");
}

// Runs each case by two ways in, from a file and from a decoded string, and expects the same
// lines, width and saved bytes from both.
void TestProgramData::keepsEveryCharacter()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, lines);
    QFETCH(bool, latin1);
    QFETCH(QByteArray, saved);
    QTextCodec *codec = QTextCodec::codecForName(encoding);
    QTextCodec::setCodecForLocale(codec);
    // A failed check leaves the function at once, so a guard puts UTF-8 back; without it the
    // Latin-1 row could upset the tests after it.
    const auto restore = qScopeGuard(useUtf8Locale);
    QTemporaryDir dir;
    const QString path = dir.filePath("in.nc");
    writeFile(path, file);

    ProgramData fromFile;
    QCOMPARE(fromFile.loadFile(path), std::nullopt);
    QCOMPARE(linesOf(fromFile), lines);
    for (int i = 0; i < fromFile.lineCount(); ++i)
        QCOMPARE(fromFile.lineAt(i)->isLatin1(), latin1);
    const QString out = dir.filePath("out.nc");
    QVERIFY(fromFile.save(out));
    QCOMPARE(readFile(out), saved);

    // A text handed over is held the same way.
    ProgramData fromText;
    // Picks the codec by the byte-order mark if there is one and by the row's encoding otherwise,
    // so the UTF-16 row decodes properly although its encoding column says UTF-8.
    const QString text = QTextCodec::codecForUtfText(file, codec)->toUnicode(file);
    QCOMPARE(fromText.loadText(text), std::nullopt);
    QCOMPARE(linesOf(fromText), lines);
    QCOMPARE(fromText.lineAt(0)->isLatin1(), latin1);
    verifyViewsIntoOneText(fromText, text);
    QVERIFY(fromText.save(out));
    QCOMPARE(readFile(out), saved);
}

// The latin1 column speaks of the edited line alone: it gets the width its own text needs,
// whatever the width of the program around it.
void TestProgramData::editedLinesKeepEveryCharacter_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("latin1");
    QTest::newRow("ASCII into 8 bits") << "G0\nG1"
                                       << "G2 X1" << true;
    QTest::newRow("accent into 8 bits") << "G0\nG1" << QString::fromUtf8("(é)") << true;
    QTest::newRow("Cyrillic into 8 bits") << "G0\nG1" << QString::fromUtf8("(При)") << false;
    QTest::newRow("ASCII into 16 bits") << QString::fromUtf8("G0\n(При)") << "G2 X1" << true;
    QTest::newRow("Cyrillic into 16 bits")
        << QString::fromUtf8("G0\n(При)") << QString::fromUtf8("(Да)") << false;
}

// After the edit, lines of different widths can stand side by side, and saving must still join
// them into one correct UTF-8 file.
void TestProgramData::editedLinesKeepEveryCharacter()
{
    QFETCH(QString, program);
    QFETCH(QString, edit);
    QFETCH(bool, latin1);
    ProgramData data;
    QCOMPARE(data.loadText(program), std::nullopt);
    QStringList expected = linesOf(data);
    data.setLine(0, edit);
    expected[0] = edit;
    QCOMPARE(linesOf(data), expected);
    QCOMPARE(data.lineAt(0)->isLatin1(), latin1);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.nc");
    QVERIFY(data.save(path));
    QCOMPARE(
        readFile(path), (expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// The single fileNameChanged shows that the name is set once, not cleared and set again with a
// second signal.
void TestProgramData::loadsAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("part.nc");
    writeFile(path, "\xEF\xBB\xBFG21\r\nG0 X1\r\n");
    ProgramData data;
    QSignalSpy fileName(&data, &ProgramData::fileNameChanged);
    QCOMPARE(data.loadFile(path), std::nullopt);
    QCOMPARE(linesOf(data), (QStringList { "G21", "G0 X1" }));
    QCOMPARE(data.fileName(), path);
    QCOMPARE(fileName.count(), 1);
    QVERIFY(data.isContentSaved());
}

// The error is one line with the path followed by the reason. The reason's wording varies between
// systems, so only its presence is checked, by the length. The one loadEnd carries false, which
// tells listeners that the load failed.
void TestProgramData::missingFileFailsTheLoad()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.nc");
    ProgramData data;
    QSignalSpy loadEnd(&data, &AProgramData::loadEnd);
    const auto error = data.loadFile(path);
    QVERIFY(error);
    QVERIFY2(
        error->startsWith(QStringLiteral("Can't open file: %1\n").arg(path)), qPrintable(*error));
    QVERIFY(error->size() > QStringLiteral("Can't open file: %1\n").arg(path).size());
    QVERIFY(data.isUnloaded());
    QCOMPARE(data.lineCount(), 0);
    QCOMPARE(loadEnd.count(), 1);
    QCOMPARE(loadEnd.at(0).at(0).toBool(), false);
}

// Running out of memory must come back as an error text like other load failures and leave the
// program unloaded, not end the process. The small program loaded first must keep its lines and
// its name.
void TestProgramData::programTooLargeForMemoryFailsTheLoad()
{
    CNC_RUN_UNDER_ALLOCATION_LIMIT(256);
    QTemporaryDir dir;
    const QString oldPath = dir.filePath("old.nc");
    writeFile(oldPath, "G0 X1\nG1 Y2\n");
    ProgramData old;
    QVERIFY(!old.loadFile(oldPath));
    // A gigabyte that takes no room and no memory until read.
    const QString hugePath = dir.filePath("huge.nc");
    QVERIFY(support::AllocationLimit::createSparseFile(hugePath, qint64(1) << 30));
    ProgramData data;
    QSignalSpy loadEnd(&data, &AProgramData::loadEnd);
    const auto error = data.loadFile(hugePath);
    QCOMPARE(error, std::optional<QString>(QStringLiteral("Not enough memory to load it")));
    QVERIFY(data.isUnloaded());
    QCOMPARE(data.lineCount(), 0);
    QCOMPARE(loadEnd.count(), 1);
    QCOMPARE(loadEnd.at(0).at(0).toBool(), false);
    QVERIFY(old.isLoaded());
    QCOMPARE(old.lineCount(), 2);
    QCOMPARE(old.fileName(), oldPath);
}

// Text that was handed over has no file to read again, so the program has to keep it: both reload
// and unload followed by load bring back the same lines.
void TestProgramData::reloadRestoresALoadedText()
{
    ProgramData data;
    data.loadText(QStringLiteral("G0 X1\nG1 Y2"));
    data.reload(true);
    QCOMPARE(linesOf(data), (QStringList { "G0 X1", "G1 Y2" }));
    data.unload();
    QCOMPARE(data.load(), std::nullopt);
    QCOMPARE(linesOf(data), (QStringList { "G0 X1", "G1 Y2" }));
}

// The second load reports success although its text is ignored. A caller that wants to replace the
// program can't tell this from the return value.
void TestProgramData::loadingLoadedDataDoesNothing()
{
    ProgramData data;
    data.loadText(QStringLiteral("a"));
    QCOMPARE(data.loadText(QStringLiteral("b\nc")), std::nullopt);
    QCOMPARE(linesOf(data), QStringList { "a" });
}

// The old file is longer than the new program, so bytes left over from it would show in the
// comparison. The text mixes LF and CR LF and has no final line end.
void TestProgramData::savesWithCrLfAfterEveryLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.nc");
    writeFile(path, "an older and longer program\r\n");
    ProgramData data;
    data.loadText(QStringLiteral("a\nB\r\nc"));
    // The edit comes before the spy is set up, so the one counted change is the save's own, from
    // unsaved to saved.
    data.setLine(1, QStringLiteral("b"));
    QSignalSpy saved(&data, &ProgramData::contentSavedChanged);
    QVERIFY(data.save(path));
    QCOMPARE(readFile(path), QByteArray("a\r\nb\r\nc\r\n"));
    QCOMPARE(data.fileName(), path);
    QVERIFY(data.isContentSaved());
    QCOMPARE(saved.count(), 1);
}

// The first two rows have nowhere to write; in the third a good file exists and writing breaks off
// partway.
void TestProgramData::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("no name") << "" << false;
    QTest::newRow("missing folder") << "missing/out.nc" << false;
    QTest::newRow("disk full") << "out.nc" << true;
}

void TestProgramData::failedSaveKeepsTheOldFile()
{
    QFETCH(QString, name);
    QFETCH(bool, diskFull);
    QTemporaryDir dir;
    const QString path = name.isEmpty() ? QString() : dir.filePath(name);
    const QByteArray old = "G0 X0\r\n";
    if (diskFull)
        writeFile(path, old);
    ProgramData data;
    // The program takes about 14,000 bytes when saved, far above the limit of 100 used below, so
    // the write can't finish.
    data.loadText(QString(QStringLiteral("G1 X100 Y100\n")).repeated(1000));
    data.setLine(0, QStringLiteral("G0 Z5"));

    bool saved = true;
    {
        // The block ends the limit object before the checks. The old file is written before it,
        // and restoring or reading files afterwards does not depend on it.
        support::FileSizeLimit limit(diskFull ? 100 : RLIM_INFINITY);
        saved = data.save(path);
    }
    // After a failed save the program still counts as unsaved and has not taken the new path as
    // its name, so a later save is still due.
    QVERIFY(!saved);
    QVERIFY(!data.isContentSaved());
    QCOMPARE(data.fileName(), QString());
    if (diskFull)
        QCOMPARE(readFile(path), old);
    // Counts the files to show that no partly written or temporary file stays behind: the old one
    // alone after a full disk, none in the other rows.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), diskFull ? 1 : 0);
}

// Signal order matters to views that follow the lines: a start comes before its end, and the saved
// flag changes between them on the first edit. Later edits don't repeat contentSavedChanged
// because the program is already unsaved.
void TestProgramData::editsAnnounceAndMarkUnsaved()
{
    ProgramData data;
    data.loadText(QStringLiteral("a\nb\nc"));
    AllSignals signals(&data);
    QSignalSpy inserted(&data, &AProgramDataLines::insertStart);

    data.insertLines(1, 1);
    QCOMPARE(signals.take(), (QStringList { "insertStart", "contentSavedChanged", "insertEnd" }));
    QCOMPARE(inserted.at(0), (QVariantList { 1, 1 }));
    QCOMPARE(linesOf(data), (QStringList { "a", "", "b", "c" }));

    // Setting a line to the text it already has is no edit and sends nothing.
    data.setLine(0, QStringLiteral("a"));
    QVERIFY(signals.take().isEmpty());
    data.setLine(1, QStringLiteral("G0 X5"));
    QCOMPARE(signals.take(), QStringList { "lineChanged" });
    QCOMPARE(data.lineAt(1)->toString(), QStringLiteral("G0 X5"));

    // Out of range: nothing happens.
    data.insertLines(9, 1);
    data.removeLines(3, 2);
    data.setLine(-1, QStringLiteral("x"));
    QVERIFY(signals.take().isEmpty());

    // With the last line gone, hasLoadedLinesChanged follows removeEnd, when listeners can already
    // see the empty program.
    data.removeLines(0, 4);
    QCOMPARE(signals.take(), (QStringList { "removeStart", "removeEnd", "hasLoadedLinesChanged" }));
    QVERIFY(!data.hasLoadedLines());
}

// The hook runs inside the load, before loadText returns. The lines go from a, b to an empty line,
// a, b; the first becomes G21; then removing index 1 takes out "a" and leaves G21, b.
void TestProgramData::editsWhileLoadingAreSilent()
{
    ProgramData data;
    data.setPostLoadHook([&data] {
        data.insertLines(0, 1);
        data.setLine(0, QStringLiteral("G21"));
        data.removeLines(1, 1);
    });
    AllSignals signals(&data);
    data.loadText(QStringLiteral("a\nb"));
    QCOMPARE(linesOf(data), (QStringList { "G21", "b" }));
    // The names are searched, not compared as a whole, so this test rules out the edit signals
    // without fixing what else a load sends.
    QVERIFY(!signals.names.contains("insertStart"));
    QVERIFY(!signals.names.contains("removeStart"));
    QVERIFY(!signals.names.contains("lineChanged"));
}

void TestProgramData::blockerKeepsTheSavedFlag()
{
    ProgramData data;
    data.loadText(QStringLiteral("a"));
    {
        // The blocker works for as long as it lives, so it must be held in a named variable; an
        // unnamed one would be gone before the edit. Once the block ends, the next edit marks the
        // program unsaved again.
        const DeferredCall blocker = data.contentSavedChangeBlocker();
        data.setLine(0, QStringLiteral("b"));
        QVERIFY(data.isContentSaved());
    }
    data.setLine(0, QStringLiteral("c"));
    QVERIFY(!data.isContentSaved());
}

// The program gets a file name and an unsaved edit first, so that clearing has both to change;
// each of their signals then falls between resetStart and resetEnd.
void TestProgramData::clearEmptiesTheProgram()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.nc");
    writeFile(path, "a\nb\n");
    ProgramData data;
    data.loadFile(path);
    data.setLine(0, QStringLiteral("x"));
    AllSignals signals(&data);
    data.clear();
    QCOMPARE(signals.take(),
        (QStringList { "resetStart", "fileNameChanged", "contentSavedChanged", "resetEnd",
            "hasLoadedLinesChanged" }));
    QCOMPARE(data.lineCount(), 0);
    QCOMPARE(data.fileName(), QString());
    // A cleared program counts as loaded with no lines, unlike one whose load failed, which is
    // unloaded.
    QVERIFY(data.isLoaded());
}

// Swapping exchanges the lines but not the file names. The table, a child of the first program,
// must follow it to the new lines, while the other program sends no resetStart.
void TestProgramData::swapDataExchangesContents()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("part.nc");
    writeFile(path, "a\nb");
    ProgramData data;
    auto *table = data.findOrCreateChild<TableProgramData>();
    QCOMPARE(data.loadFile(path), std::nullopt);
    ProgramData other;
    other.loadText(QStringLiteral("x\ny\nz"));
    QSignalSpy otherReset(&other, &AProgramDataLines::resetStart);

    data.swapData(&other);
    QCOMPARE(linesOf(data), (QStringList { "x", "y", "z" }));
    QCOMPARE(linesOf(other), (QStringList { "a", "b" }));
    QCOMPARE(table->lineCount(), 3);
    QCOMPARE(otherReset.count(), 0);
    // The file stays with its data: saving or reloading never loses it.
    QCOMPARE(data.fileName(), path);
    QCOMPARE(other.fileName(), QString());
    // Reloading reads the file that the name still points to, so a, b return in place of the
    // swapped x, y, z.
    data.reload(true);
    QCOMPARE(linesOf(data), (QStringList { "a", "b" }));
    data.swapData(&other);
    // Each keeps working on what it now holds.
    data.setLine(0, QStringLiteral("G0"));
    // Both programs hold equal lines at this point, so an edit in one that showed up in the other
    // would reveal shared storage.
    QCOMPARE(linesOf(other), (QStringList { "a", "b" }));
}

// A feed of -1 leaves that kind of move alone. Moves with X or Y and lines with a feed but no axis
// take the first feed, moves of A take the second, and a move of Z alone keeps its own.
void TestProgramData::overrideFeeds_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("xyFeed");
    QTest::addColumn<double>("aFeed");
    QTest::addColumn<QString>("result");
    QTest::newRow("XY move") << "G1 X10 Y5 F300" << 2000.0 << 5760.0 << "G1 X10 Y5 F2000";
    QTest::newRow("A move") << "G1 A90 F300" << 2000.0 << 5760.0 << "G1 A90 F5760";
    QTest::newRow("feed alone") << "F300" << 2000.0 << 5760.0 << "F2000";
    QTest::newRow("numbered feed") << "N10 F300" << 2000.0 << 5760.0 << "N10 F2000";
    QTest::newRow("Z move") << "G1 Z-1 F300" << 2000.0 << 5760.0 << "G1 Z-1 F300";
    QTest::newRow("lower-case f") << "G1 X10 f300" << 2000.0 << 5760.0 << "G1 X10 f300";
    QTest::newRow("fraction") << "G1 X1 F300.5" << 12.5 << -1.0 << "G1 X1 F12.5";
    // The controller would read an exponent as a feed and an E word.
    QTest::newRow("large feed without exponent") << "G1 X1 F300" << 1e6 << -1.0 << "G1 X1 F1000000";
    // Qt's default number format would write this feed as 1e-05 and the one above as 1e+06.
    QTest::newRow("tiny feed without exponent")
        << "G1 A1 F300" << -1.0 << 0.00001 << "G1 A1 F0.00001";
    // A changed line also has its runs of spaces reduced to one and its end trimmed, and the gap
    // between F and its number goes.
    QTest::newRow("spaces simplified") << "G1  X1   F 300 " << 2000.0 << -1.0 << "G1 X1 F2000";
    QTest::newRow("XY not overridden") << "G1 X10 Y5 F300" << -1.0 << 5760.0 << "G1 X10 Y5 F300";
    QTest::newRow("A not overridden") << "G1 A90 F300" << 2000.0 << -1.0 << "G1 A90 F300";
    QTest::newRow("F in a comment")
        << "(FINISH) G1 X10 F300" << 2000.0 << 5760.0 << "(FINISH) G1 X10 F2000";
    QTest::newRow("F without digits") << "G1 X10 F" << 2000.0 << 5760.0 << "G1 X10 F";
    QTest::newRow("same word in a comment")
        << "G1 X1 F300 (F300)" << 2000.0 << 5760.0 << "G1 X1 F2000 (F300)";
    // The X after the semicolon must not turn this into an XY move: it gets 5760, not 2000.
    QTest::newRow("X only in a comment")
        << "G1 A90 F300 ; to X0" << 2000.0 << 5760.0 << "G1 A90 F5760 ; to X0";
    // Only the 3 is the number. A pattern in which the decimal point stood for any character would
    // take 3-5 whole and lose the "-5".
    QTest::newRow("point is literal") << "G1 X1 F3-5" << 2000.0 << 5760.0 << "G1 X1 F2000-5";
}

// The G21 in front has no feed and must come through unchanged, which shows that the override
// works line by line.
void TestProgramData::overrideFeeds()
{
    QFETCH(QString, line);
    QFETCH(double, xyFeed);
    QFETCH(double, aFeed);
    QFETCH(QString, result);
    GCodeProgramData data;
    data.loadText(QStringLiteral("G21\n") + line);
    data.overrideFeeds(xyFeed, aFeed);
    QCOMPARE(linesOf(data), (QStringList { "G21", result }));
}

// A feedRate of 0 means that no settings are provided at all, while -1 provides settings whose
// feed the converter refuses. A %1 in the error stands for the path, which is not known until the
// row runs.
void TestProgramData::dxfIsNeverReadAsText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("feedRate");
    QTest::addColumn<QString>("error");
    const QString refused
        = "Can't convert the drawing: the blade's cutting feed is not set: fill in "
          "\"Feed rate, mm/min\" of the DXF to G code settings in the task's "
          "settings";
    QTest::newRow("dxf") << "part.dxf" << 1000 << QString();
    QTest::newRow("DXF") << "PART.DXF" << 1000 << QString();
    QTest::newRow("brackets") << "part(1).dxf" << 1000 << QString();
    QTest::newRow("two dots") << "sheet.final.dxf" << 1000 << QString();
    QTest::newRow("feed -1") << "part.dxf" << -1 << refused;
    QTest::newRow("Dxf without settings")
        << "Part.Dxf" << 0 << "Can't convert %1: no DXF conversion settings";
    // The same drawing under another extension loads as plain text: the name decides, not the
    // contents.
    QTest::newRow("nc") << "part.nc" << 1000 << QString();
}

// A drawing loads as the program converted from it, or fails with the
// converter's reason; it is never read as G-code text that could be
// streamed to the machine.
void TestProgramData::dxfIsNeverReadAsText()
{
    QFETCH(QString, name);
    QFETCH(int, feedRate);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QByteArray drawing = DxfWriter().line({ 10, 10 }, { 50, 10 }).bytes();
    writeFile(path, drawing);
    GCodeProgramData data;
    if (feedRate != 0) {
        // The provider hands over a new settings object on each call and copies the feed into
        // itself, so it holds no reference to this function's variables.
        data.setDxfSettingsProvider([feedRate] {
            auto settings = std::make_unique<dxf::GenerationSettings>(0, 1);
            settings->setRotaryAxis("A");
            settings->setVerticalAxis("Z");
            settings->setFeedRate(feedRate);
            settings->setTurnRate(3600);
            settings->setDivingRate(100);
            settings->setSafeZ(20);
            settings->setArcTolerance(0.05);
            return settings;
        });
    }
    const auto loadError = data.loadFile(path);
    // The path is filled in only where there is a %1, since Qt warns about an argument without a
    // place for it.
    QCOMPARE(loadError.value_or(QString()), error.contains("%1") ? error.arg(path) : error);
    QCOMPARE(data.isLoaded(), error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(data.lineCount(), 0);
        return;
    }
    const QStringList lines = linesOf(data);
    if (!dxf::FileConverter::isDxf(name)) {
        // Read as text, the drawing gives one line per LF, so no line was converted, added or
        // dropped.
        QCOMPARE(lines.size(), drawing.count('\n'));
        return;
    }
    // Round brackets in the name become square ones, because a closing bracket would end the
    // G-code comment early: part(1).dxf is written as part[1].dxf.
    QCOMPARE(lines.mid(0, 3),
        (QStringList { "%", "(Converted from " + name.replace('(', '[').replace(')', ']') + ")",
            "G17 G21 G90" }));
    // The drawn line runs from 10, 10 to 50, 10, so its cut ends at X50 Y10 with the feed from the
    // settings. The text is matched exactly, including both spaces before F.
    QVERIFY(lines.contains("G1 X50.000 Y10.000  F1000"));
    QCOMPARE(programlines::firstStrangeLine(lines.join('\n')), QString());
}

// Both Q_OBJECT classes are defined in this source file, so the generated code has to be included
// after them, at the end.
QTEST_MAIN(TestProgramData)
#include "tst_programdata.moc"
