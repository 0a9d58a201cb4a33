/*
 * Checks where log lines land on disk, in which bytes and when they get there. The tests that
 * write build a fixture over a temporary data folder, hand records to the writer with onLogs, and
 * let them out either directly with writePending or, after flush, through the event loop. They
 * then read the folder back and compare names, sizes or contents. The choice of the file to write
 * to is table-driven: a row lays out existing files by size and age, one batch is written, and the
 * test checks which file grew and that the others kept their size.
 */
#include "logger/logaccumulator.h"
#include "logger/logfilewriter.h"
#include "logger/logsemitter.h"
#include "support/eventloop.h"
#include "support/tempdatalocation.h"
#include "support/waitbound.h"
#include "util/datalocation.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace logger;

namespace {

// Binary megabytes: the 10 * mb of the rotation rows is 10485760 bytes.
constexpr qint64 mb = 1048576;

struct ExistingLogFile
{
    QString name;
    qint64 size;
    int ageSeconds; // the newest file has the smallest age
};

// A writer whose folder lies in a temporary data folder.
struct WriterFixture
{
    // The order of the members matters. The temporary location must stand before the writer is
    // built and go after it, and the emitter and the writer each hold a pointer to the member
    // above them.
    support::TemporaryDataLocation location;
    LogAccumulator accumulator;
    LogsEmitter emitter { &accumulator };
    LogFileWriter writer { &emitter };

    QString folder() const { return writer.directory(); }
    QString path(const QString &name) const { return folder() + '/' + name; }

    // Sparse files of the given sizes, aged by their modification times.
    void createFiles(const QList<ExistingLogFile> &files) const
    {
        // The writer makes its folder only at its first write, and QFile cannot create one.
        QDir().mkpath(folder());
        // Taken once for the whole list, so that files of the same age get exactly the same time.
        // The row about equal times depends on it.
        const QDateTime now = QDateTime::currentDateTime();
        for (const ExistingLogFile &existing : files) {
            QFile file(path(existing.name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(existing.size));
            // The file must be open for this, and the time is set after the resize, which would
            // renew it.
            QVERIFY(file.setFileTime(
                now.addSecs(-existing.ageSeconds), QFileDevice::FileModificationTime));
        }
    }

    QByteArray contents(const QString &name) const
    {
        // A missing file reads as empty, so a test can poll for a size before the first write has
        // made the file.
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// One record whose line is exactly the given number of bytes.
TLogs batchOfBytes(qint64 bytes)
{
    // The prefix has 12 characters and the line ends with a newline, so 100 bytes need 100 - 12 -
    // 1 = 87 times 'x'. Sizes below 13 cannot be met.
    const QString prefix = QStringLiteral("Info [ctrl] ");
    return { LogRecord { QtInfoMsg, "ctrl", QString(int(bytes) - prefix.size() - 1, 'x') } };
}

} // namespace

// Lets the list travel through addColumn and QFETCH as a column of the rotation table.
Q_DECLARE_METATYPE(QList<ExistingLogFile>)

class TestLogFileWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderIsSyslogOfTheDataFolder();
    void lineFormat_data();
    void lineFormat();
    void batchIsAppendedAsOneBlock();
    void rotation_data();
    void rotation();
    void pendingGoesAfterEveryWrite();
    void flushWritesEveryTwoSeconds();
    void writeWaitsOnlyWhileRecordsDo();
};

void TestLogFileWriter::folderIsSyslogOfTheDataFolder()
{
    WriterFixture fixture;
    // Makes sure the redirection works; the checks below would also hold for the user's real data
    // folder.
    QVERIFY(dataLocation().startsWith(fixture.location.root()));
    QCOMPARE(fixture.folder(), dataLocation() + "/Syslog");
    QCOMPARE(fixture.writer.filePath("a.log"), dataLocation() + "/Syslog/a.log");
    QVERIFY2(!QFileInfo::exists(fixture.folder()), "the folder waits for the first write");
}

void TestLogFileWriter::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("line");
    const auto timed = [](const char *message) {
        return QString(QStringLiteral("(2024-03-05 10:15:02.007) ") + QString::fromUtf8(message));
    };
    // The two blanks before the message are wanted: one ends the time, the other is the first
    // character of the message itself.
    QTest::newRow("tagged info") << int(QtInfoMsg) << "ctrl" << timed(" Connected")
                                 << QByteArray(
                                        "Info [ctrl] (2024-03-05 10:15:02.007)  Connected\n");
    QTest::newRow("latin-1 stays") << int(QtWarningMsg) << "other" << timed(" Zähler 5°")
                                   << QByteArray("Warning [other] (2024-03-05 10:15:02.007)  Z\xe4"
                                                 "hler 5\xb0\n");
    QTest::newRow("euro becomes ?") << int(QtInfoMsg) << "other" << timed(" 5 €")
                                    << QByteArray("Info [other] (2024-03-05 10:15:02.007)  5 ?\n");
    QTest::newRow("one ? for a character beyond 16 bits")
        << int(QtInfoMsg) << "other" << timed(" a\U0001F600b")
        << QByteArray("Info [other] (2024-03-05 10:15:02.007)  a?b\n");
    // An unknown level gives an empty name, and the line then starts with the blank that follows
    // the name.
    QTest::newRow("level outside the table")
        << 17 << "x" << timed("m") << QByteArray(" [x] (2024-03-05 10:15:02.007) m\n");
}

void TestLogFileWriter::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, category);
    QFETCH(QString, text);
    QFETCH(QByteArray, line);
    QCOMPARE(LogFileWriter::formatLine(LogRecord { type, category, text }), line);
}

void TestLogFileWriter::batchIsAppendedAsOneBlock()
{
    WriterFixture fixture;
    const LogRecord first { QtInfoMsg, "ctrl", "(2024-03-05 10:15:02.007)  Connected" };
    const LogRecord second { QtCriticalMsg, "queue", "(2024-03-05 10:15:02.010)  Lost" };
    fixture.writer.onLogs({ first });
    fixture.writer.onLogs({ second });
    fixture.writer.writePending();
    // A second round after a write: the earlier lines must not come again, and the file must be
    // appended to, not replaced.
    fixture.writer.onLogs({ first });
    fixture.writer.writePending();

    QCOMPARE(QDir(fixture.folder()).entryList(QDir::Files), QStringList { "TolvarnCNC0.log" });
    const QByteArray firstLine = LogFileWriter::formatLine(first);
    QCOMPARE(fixture.contents("TolvarnCNC0.log"),
        firstLine + LogFileWriter::formatLine(second) + firstLine);
}

void TestLogFileWriter::rotation_data()
{
    QTest::addColumn<QList<ExistingLogFile>>("files");
    QTest::addColumn<int>("limitMb");
    QTest::addColumn<qint64>("batch");
    QTest::addColumn<QString>("target");
    // True where the target loses its old contents before the batch is written.
    QTest::addColumn<bool>("emptied");

    QTest::newRow("empty folder starts file 0")
        << QList<ExistingLogFile>() << 50 << qint64(100) << "TolvarnCNC0.log" << false;
    QTest::newRow("newest file with room")
        << QList<ExistingLogFile> { { "TolvarnCNC0.log", 1 * mb, 0 } } << 50 << qint64(100)
        << "TolvarnCNC0.log" << false;
    // 9.9 MB is 10380902 bytes; with 204800 more it would be 10585702, above the 10485760 a file
    // may hold.
    QTest::newRow("9.9 MB and 200 KB start file 1")
        << QList<ExistingLogFile> { { "TolvarnCNC0.log", qint64(9.9 * mb), 0 } } << 50
        << qint64(200 * 1024) << "TolvarnCNC1.log" << false;
    // The batch fills the file to exactly 10485760 bytes, so the limit itself is still allowed.
    QTest::newRow("exactly 10 MB still fits")
        << QList<ExistingLogFile> { { "TolvarnCNC0.log", 10 * mb - 100, 0 } } << 50 << qint64(100)
        << "TolvarnCNC0.log" << false;
    // The newest file is full, but an older one with room is taken before a new file is started.
    QTest::newRow("older file with room")
        << QList<ExistingLogFile> { { "TolvarnCNC1.log", 10 * mb, 0 },
               { "TolvarnCNC0.log", 5 * mb, 60 } }
        << 50 << qint64(100) << "TolvarnCNC0.log" << false;
    // 30 MB lie there against a limit of 20 and no file has room. Only the oldest, by time, is
    // emptied; the other two keep their 10 MB.
    QTest::newRow("total reached empties the oldest")
        << QList<ExistingLogFile> { { "TolvarnCNC2.log", 10 * mb, 0 },
               { "TolvarnCNC1.log", 10 * mb, 60 }, { "TolvarnCNC0.log", 10 * mb, 120 } }
        << 20 << qint64(100) << "TolvarnCNC0.log" << true;
    // The file has plenty of room, so the total limit must be looked at before the room in a file.
    QTest::newRow("limit 0 empties the only file")
        << QList<ExistingLogFile> { { "TolvarnCNC0.log", 1000, 0 } } << 0 << qint64(100)
        << "TolvarnCNC0.log" << true;
    // Both files are full. The new number is the count of log files, 2, although 1 is still free.
    QTest::newRow("a foreign file counts for the numbering") << QList<ExistingLogFile> {
        { "notes.log", 10 * mb, 0 }, { "TolvarnCNC0.log", 10 * mb, 60 }
    } << 50 << qint64(100) << "TolvarnCNC2.log" << false;
    QTest::newRow("a foreign file is appended to")
        << QList<ExistingLogFile> { { "notes.LOG", 1000, 0 }, { "TolvarnCNC0.log", 1000, 60 } }
        << 50 << qint64(100) << "notes.LOG" << false;
    // Only one file counts here, so the next number is 1; with the other two it would be 3.
    QTest::newRow("hidden and other files do not count")
        << QList<ExistingLogFile> { { ".hidden.log", 10 * mb, 0 }, { "readme.txt", 10 * mb, 0 },
               { "TolvarnCNC0.log", 10 * mb, 60 } }
        << 50 << qint64(100) << "TolvarnCNC1.log" << false;
    // The files are created in the opposite order, so the order of creation cannot explain the
    // result.
    QTest::newRow("equal times go by name")
        << QList<ExistingLogFile> { { "TolvarnCNC1.log", 1000, 0 }, { "TolvarnCNC0.log", 1000, 0 } }
        << 50 << qint64(100) << "TolvarnCNC0.log" << false;
}

void TestLogFileWriter::rotation()
{
    QFETCH(QList<ExistingLogFile>, files);
    QFETCH(int, limitMb);
    QFETCH(qint64, batch);
    QFETCH(QString, target);
    QFETCH(bool, emptied);

    WriterFixture fixture;
    fixture.createFiles(files);
    // Stays 0 when the target does not exist yet, as for a newly started file.
    qint64 before = 0;
    for (const ExistingLogFile &existing : files) {
        if (existing.name == target)
            before = existing.size;
    }
    fixture.writer.setTotalLimitMb(limitMb);
    fixture.writer.onLogs(batchOfBytes(batch));
    fixture.writer.writePending();

    QCOMPARE(QFileInfo(fixture.path(target)).size(), (emptied ? 0 : before) + batch);
    for (const ExistingLogFile &existing : files) {
        if (existing.name != target)
            QCOMPARE(QFileInfo(fixture.path(existing.name)).size(), existing.size);
    }
}

void TestLogFileWriter::pendingGoesAfterEveryWrite()
{
    WriterFixture fixture;
    // A folder that cannot be made: the batch is lost, the next one is not
    // written twice.
    QFile blocker(QFileInfo(fixture.folder()).path());
    // The blocker is a plain file in the place of the data folder, so its parent must exist before
    // it can be opened, and no Syslog folder can be made below it.
    QDir().mkpath(QFileInfo(blocker.fileName()).path());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fixture.writer.onLogs(batchOfBytes(100));
    fixture.writer.writePending();
    QVERIFY(blocker.remove());

    fixture.writer.onLogs(batchOfBytes(50));
    fixture.writer.writePending();
    // 50 and not 150: the failed batch was dropped instead of being kept for the next write.
    QCOMPARE(fixture.contents("TolvarnCNC0.log").size(), 50);
}

void TestLogFileWriter::flushWritesEveryTwoSeconds()
{
    WriterFixture fixture;
    fixture.writer.flush();
    fixture.writer.onLogs(batchOfBytes(100));
    QTRY_COMPARE_WITH_TIMEOUT(
        fixture.contents("TolvarnCNC0.log").size(), 100, support::waitBoundMs);
    // No second flush: one call must be enough for later records too. 100 and 30 bytes make 130.
    fixture.writer.onLogs(batchOfBytes(30));
    QTRY_COMPARE_WITH_TIMEOUT(
        fixture.contents("TolvarnCNC0.log").size(), 130, support::waitBoundMs);
}

// An idle log thread sleeps: nothing wakes it until there is a line to write.
void TestLogFileWriter::writeWaitsOnlyWhileRecordsDo()
{
    WriterFixture fixture;
    fixture.writer.flush();
    // Gives anything that flush may have queued the chance to run before the check.
    support::runOneTurn();
    QCOMPARE(fixture.writer.isWriteScheduled(), false);

    // These are file sizes to reach, not batch sizes: the first round adds 100 - 0 bytes, the
    // second 130 - 100 = 30.
    for (const qint64 size : { 100, 130 }) {
        fixture.writer.onLogs(batchOfBytes(size - fixture.contents("TolvarnCNC0.log").size()));
        QCOMPARE(fixture.writer.isWriteScheduled(), true);
        QTRY_COMPARE_WITH_TIMEOUT(
            fixture.contents("TolvarnCNC0.log").size(), size, support::waitBoundMs);
        QCOMPARE(fixture.writer.isWriteScheduled(), false);
    }
}

QTEST_GUILESS_MAIN(TestLogFileWriter)
#include "tst_logfilewriter.moc"
