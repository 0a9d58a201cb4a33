/*
 * Writes log records to numbered files in one folder. Batches from the emitter gather in
 * m_pending; once flush has run, waiting records start a delayed write, which formats them all,
 * lets openLogFile choose the file and appends them in one go. writeNow bypasses the pending
 * records and the choice of file. Without a data folder the emitter is not connected and m_folder
 * stays empty, which turns the writes into no-ops.
 */
#include "logfilewriter.h"

#include "loglevel.h"
#include "logsemitter.h"
#include "util/datalocation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace logger {

namespace {

QString logFileName(int number) { return QStringLiteral("TolvarnCNC%1.log").arg(number); }

// Latin-1, with '?' for every character outside it; a pair of surrogates is
// one character, so it gives one '?'.
void appendLatin1(QByteArray &bytes, const QString &text)
{
    const int size = text.size();
    const QChar *chars = text.constData();
    for (int i = 0; i < size; ++i) {
        const ushort unit = chars[i].unicode();
        if (unit <= 0xff) {
            bytes.append(char(unit));
            continue;
        }
        // Skipping the low half leaves one '?' for the pair; an unpaired half gets its own.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && chars[i + 1].isLowSurrogate())
            ++i;
        bytes.append('?');
    }
}

// The folder's "*.log" files (any case, no hidden ones), newest first, equal
// times by ascending name.
QFileInfoList logFilesNewestFirst(const QString &folder)
{
    QFileInfoList files = QDir(folder).entryInfoList(
        { QStringLiteral("*.log") }, QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime timeA = a.lastModified();
        const QDateTime timeB = b.lastModified();
        // The name decides between equal times because std::sort keeps no order among equals.
        // Names compare as text, so number 10 comes before number 2.
        if (timeA != timeB)
            return timeA > timeB;
        return a.fileName() < b.fileName();
    });
    return files;
}

// The file is opened and closed for each write. If it cannot be opened, the bytes are dropped.
void appendToFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        file.write(bytes);
}

} // namespace

LogFileWriter::LogFileWriter(LogsEmitter *emitter, QObject *parent)
    : QObject(parent)
    , Postable(this)
{
    const QString location = dataLocation();
    if (location.isEmpty())
        return;
    m_folder = location + QStringLiteral("/Syslog");
    connect(emitter, &LogsEmitter::logs, this, &LogFileWriter::onLogs);
}

LogFileWriter::~LogFileWriter() = default;

void LogFileWriter::onLogs(const TLogs &logs)
{
    m_pending.append(logs);
    scheduleWrite();
}

void LogFileWriter::flush()
{
    // Posted so that m_flushing changes only in the writer's thread. Records gathered before this
    // call are scheduled too.
    post([this] {
        m_flushing = true;
        scheduleWrite();
    });
}

void LogFileWriter::scheduleWrite()
{
    // Records that come while a write waits go with it.
    if (!m_flushing || m_writeScheduled || m_pending.isEmpty())
        return;
    m_writeScheduled = true;
    postDelayed(flushIntervalMs, [this] {
        // Cleared first, so that records arriving after this write can schedule the next one.
        m_writeScheduled = false;
        writePending();
    });
}

void LogFileWriter::writePending()
{
    if (m_pending.isEmpty())
        return;
    QByteArray bytes;
    for (const LogRecord &record : qAsConst(m_pending))
        appendLine(bytes, record);
    m_pending.clear();
    if (bytes.isEmpty())
        return;
    const QString path = openLogFile(bytes.size());
    if (!path.isEmpty())
        appendToFile(path, bytes);
}

QString LogFileWriter::openLogFile(qint64 n)
{
    if (m_folder.isEmpty())
        return {};
    if (!QDir().mkpath(m_folder))
        return {};

    const QFileInfoList files = logFilesNewestFirst(m_folder);
    if (files.isEmpty())
        return filePath(logFileName(0));

    const qint64 totalLimit = qint64(totalLimitMb()) * bytesPerMb;
    const qint64 fileLimit = qint64(fileLimitMb) * bytesPerMb;
    qint64 sum = 0;
    for (const QFileInfo &file : files) {
        // The new bytes are added to every file looked at, so the sum holds n once per file. With
        // n = 1 MB, a newest file of 9.5 MB would grow to 10.5 and is passed over; a next one of 4
        // MB fits and is returned.
        const qint64 after = file.size() + n;
        sum += after;
        // Tested before the fit of the file, so reaching the total limit wins even when this file
        // has room.
        if (sum >= totalLimit) {
            const QString oldest = files.last().absoluteFilePath();
            // Opened only to truncate it; the temporary closes at once and the caller opens the
            // path again to append.
            QFile(oldest).open(QIODevice::ReadWrite | QIODevice::Truncate);
            return oldest;
        }
        if (after <= fileLimit)
            return file.absoluteFilePath();
    }
    // Every file is too full but the total is below the limit. The count is the next number: files
    // 0 to 2 give 3.
    return filePath(logFileName(files.size()));
}

// Reads only m_folder, which is set in the constructor and not changed later, so it needs no lock.
void LogFileWriter::writeNow(const TLogs &records) const
{
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return;
    QByteArray bytes;
    for (const LogRecord &record : records)
        appendLine(bytes, record);
    const QFileInfoList files = logFilesNewestFirst(m_folder);
    appendToFile(
        files.isEmpty() ? filePath(logFileName(0)) : files.first().absoluteFilePath(), bytes);
}

QString LogFileWriter::filePath(const QString &fileName) const
{
    return m_folder + QLatin1Char('/') + fileName;
}

QByteArray LogFileWriter::formatLine(const LogRecord &record)
{
    QByteArray bytes;
    appendLine(bytes, record);
    return bytes;
}

// Appends to the caller's buffer, so writePending can build a whole batch in one array. Line
// breaks inside the text stay as they are.
void LogFileWriter::appendLine(QByteArray &bytes, const LogRecord &record)
{
    appendLatin1(bytes, levelName(record.type));
    bytes.append(" [");
    appendLatin1(bytes, record.category);
    bytes.append("] ");
    appendLatin1(bytes, record.text);
    bytes.append('\n');
}

} // namespace logger
