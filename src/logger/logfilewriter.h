#pragma once

#include "logrecord.h"
#include "util/postable.h"

#include <QObject>

#include <atomic>

namespace logger {

class LogsEmitter;

// Appends the records that came in two seconds to numbered files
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

    // From now on, in the writer's thread, records are written two seconds
    // after the first of them arrives; with none the thread sleeps.
    void flush();
    // Whether a write waits for its time.
    bool isWriteScheduled() const { return m_writeScheduled; }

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
    void scheduleWrite();

    TLogs m_pending;
    bool m_flushing = false;
    bool m_writeScheduled = false;
    QString m_folder;
    std::atomic<int> m_totalLimitMb { 50 };
};

} // namespace logger
