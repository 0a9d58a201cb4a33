#pragma once

#include "logrecord.h"
#include "util/postable.h"

#include <QObject>

#include <atomic>

namespace logger {

class LogsEmitter;

// Appends the records of the last two seconds to numbered files
// "TolvarnCNC%1.log" in the "Syslog" folder of the per-user data folder,
// at most 10 MB each, emptying the oldest file once the folder's total reaches
// the limit. Lives in the log thread.
class LogFileWriter : public QObject, public Postable
{
    Q_OBJECT

public:
    static constexpr int flushIntervalMs = 2000;
    static constexpr int fileLimitMb = 10;
    static constexpr qint64 bytesPerMb = 1048576;

    // Receives the emitter's batches unless there is no data folder.
    explicit LogFileWriter(LogsEmitter *emitter, QObject *parent = nullptr);
    ~LogFileWriter() override;

    void onLogs(const logger::TLogs &logs);

    // Writes the pending records in two seconds, and keeps doing so every two
    // seconds for the life of the writer's thread.
    void flush();

    // Writes the pending records now and forgets them, written or not.
    void writePending();

    // The path to append n bytes to, emptying the oldest file when the folder
    // has reached the total limit; creates the folder.
    QString openLogFile(qint64 n);

    // Any thread: appends the records at once to the newest log file, without
    // rotation. For a message after which the process ends.
    void writeNow(const TLogs &records) const;

    QString filePath(const QString &fileName) const;
    const QString &directory() const { return m_folder; }

    // Any thread; applies from the next write.
    void setTotalLimitMb(int megabytes) { m_totalLimitMb.store(megabytes); }
    int totalLimitMb() const { return m_totalLimitMb.load(); }

    // The bytes of one record as it stands in a log file.
    static QByteArray formatLine(const LogRecord &record);

private:
    static void appendLine(QByteArray &bytes, const LogRecord &record);

    TLogs m_pending;
    QString m_folder;
    std::atomic<int> m_totalLimitMb { 50 };
};

} // namespace logger
