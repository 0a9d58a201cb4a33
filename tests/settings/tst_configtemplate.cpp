/*
 * Checks the SQLite database image that config() returns. One test reads header fields straight
 * from the bytes; another writes the image to a file and queries it through SQLite. The last one
 * leaves the image aside and wraps three bytes of its own in an EmbedFile. The expected sizes,
 * names and rows are literals, so a changed image needs matching changes here.
 */
#include "settings/database/embedfile.h"
#include "testdatabase.h"

#include <QFile>
#include <QtEndian>
#include <QtTest>

namespace {

// SQLite stores its header integers big-endian, so the bytes are converted rather than cast. The
// caller must keep offset + 4 within the array.
quint32 headerValue(const QByteArray &bytes, int offset)
{
    return qFromBigEndian<quint32>(bytes.constData() + offset);
}

} // namespace

class TestConfigTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void imageHasTheFixedFileProperties();
    void imageHoldsTheFiveTablesAndFourMacros();
    void textOfABadBlockReadsAsReplacementCharacters();
};

void TestConfigTemplate::imageHasTheFixedFileProperties()
{
    const QByteArray bytes = config().toByteArray();
    QCOMPARE(bytes.size(), 147456);
    QCOMPARE(config().size(), 147456);
    // The literal has 15 characters; the length 16 takes in its closing NUL, which is part of the
    // signature.
    QCOMPARE(bytes.left(16), QByteArray("SQLite format 3", 16));
    // Page size in bytes. With the page count below it gives the file size: 4096 * 36 = 147456.
    QCOMPARE(qFromBigEndian<quint16>(bytes.constData() + 16), quint16(4096));
    // Write and read versions 1: rollback journal, not WAL.
    QCOMPARE(int(bytes.at(18)), 1);
    QCOMPARE(int(bytes.at(19)), 1);
    QCOMPARE(headerValue(bytes, 28), 36u); // pages
    QCOMPARE(headerValue(bytes, 52), 0u); // auto-vacuum off
    QCOMPARE(headerValue(bytes, 56), 1u); // UTF-8
    QCOMPARE(headerValue(bytes, 60), 0u); // user version
    QCOMPARE(headerValue(bytes, 68), 0u); // application id

    // Copies borrow the same block.
    const EmbedFile copy = config();
    QCOMPARE(copy.data(), config().data());
}

void TestConfigTemplate::imageHoldsTheFiveTablesAndFourMacros()
{
    TestDatabase db;
    QFile file(db.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The image becomes the whole database file, and closing it flushes the buffered bytes before
    // the first query reads them.
    file.write(config().toByteArray());
    file.close();

    // Without a type filter or ORDER BY this also pins the order of the entries and the absence of
    // named indexes, views and triggers.
    QCOMPARE(db.column(QStringLiteral("SELECT name FROM sqlite_master")),
        QStringList({ "controllers", "sqlite_sequence", "work_profile", "executive_node",
            "macrocalls", "macros" }));
    QCOMPARE(db.rows(QStringLiteral("SELECT name, seq FROM sqlite_sequence")),
        QList<QVariantList>({ { "macros", 4 } }));
    QCOMPARE(db.columnNames(QStringLiteral("macros")),
        QStringList({ "id", "controller_id", "uuid", "name", "index", "description", "script",
            "hidden", "show", "hot_key" }));
    QCOMPARE(db.columnNames(QStringLiteral("executive_node")).last(),
        QStringLiteral("gcode_tool_number"));
    // The count and the last name together catch a column added or dropped without listing all 19.
    QCOMPARE(db.columnNames(QStringLiteral("executive_node")).size(), 19);
    for (const char *table : { "controllers", "work_profile", "executive_node", "macrocalls" })
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(), 0);

    // The second value is typeof(controller_id): it shows that the owner is stored as empty text,
    // not as NULL or 0.
    const QList<QVariantList> expected {
        { 1, "text", "", "{62e638e5-f3b3-4d84-9ce8-e79a350c7579}", "ПРМ.ВЫБ", 0,
            "Макрос для фрезеровки прямоугольной выборки", 0, 1, "" },
        { 2, "text", "", "{141f157f-7bee-410b-ad78-549dae8ff4c3}", "КРГ.ВЫБ.", 1,
            "Макрос для фрезеровки круглой выборки", 0, 1, "" },
        { 3, "text", "", "{bdb6b2b4-04e2-4b25-b4c3-3bdffe4bfa5d}", "ПРМ.КОН.", 2,
            "Макрос для фрезеровки контура прямоугольной формы", 0, 1, "" },
        { 4, "text", "", "{ed5fc1b1-255f-4337-b4ad-7ccf5836c2c3}", "КРГ.КОН.", 3,
            "Макрос для фрезеровки контура круглой формы", 0, 1, "" },
    };
    QCOMPARE(db.rows(QStringLiteral("SELECT id, typeof(controller_id), controller_id, uuid, name, "
                                    "\"index\", description, hidden, show, hot_key FROM macros "
                                    "ORDER BY id")),
        expected);
    const QStringList variables
        = db.column(QStringLiteral("SELECT script FROM macros ORDER BY id"));
    QVERIFY(variables.at(0).contains(QLatin1String("\"RECT_FRAME_MILL_PARAMS\"")));
    QVERIFY(variables.at(3).contains(QLatin1String("\"round_profile_mill.gcode\"")));
}

void TestConfigTemplate::textOfABadBlockReadsAsReplacementCharacters()
{
    // The byte 0xff cannot occur in UTF-8, so decoding replaces it while the raw copy keeps it.
    // The array has no closing NUL, hence the explicit length.
    static const char bytes[] = { 'a', char(0xff), 'b' };
    const EmbedFile file(bytes, 3);
    QCOMPARE(file.toString(), QStringLiteral("a\uFFFDb"));
    QCOMPARE(file.toByteArray(), QByteArray(bytes, 3));
}

QTEST_GUILESS_MAIN(TestConfigTemplate)
#include "tst_configtemplate.moc"
