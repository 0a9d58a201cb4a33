#pragma once

#include "logrecord.h"
#include "util/postable.h"

#include <QObject>

class QTimer;

namespace logger {

class LogAccumulator;

// Once a second, in its own thread, takes what the accumulator collected,
// formats it and hands it out grouped by category.
class LogsEmitter : public QObject, public Postable
{
    Q_OBJECT

public:
    static constexpr int batchIntervalMs = 1000;

    explicit LogsEmitter(LogAccumulator *accumulator, QObject *parent = nullptr);
    ~LogsEmitter() override;

    // Arms the batch timer in the emitter's thread.
    void start();
    // The emitter's thread only.
    void stop();

    // One batch; nothing at all when nothing was collected.
    void emitLogs();

Q_SIGNALS:
    void logs(const logger::TLogs &logs);
    void categorizedLogs(const logger::TCategorizedLogs &logs);

private:
    QTimer *m_timer = nullptr;
    LogAccumulator *m_accumulator;
};

} // namespace logger
