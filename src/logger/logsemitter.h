#pragma once

#include "logrecord.h"
#include "util/postable.h"

#include <QObject>

class QTimer;

namespace logger {

class LogAccumulator;

// In its own thread, takes what the accumulator collected, formats it and
// hands it out grouped by category: a second after the first event of a
// batch. With nothing collected its thread sleeps.
class LogsEmitter : public QObject, public Postable
{
    Q_OBJECT

public:
    static constexpr int batchIntervalMs = 1000;

    explicit LogsEmitter(LogAccumulator *accumulator, QObject *parent = nullptr);
    ~LogsEmitter() override;

    // From now on, in the emitter's thread, collected events start a batch.
    void start();
    // The emitter's thread only.
    void stop();
    // Whether a batch waits for its time.
    bool isBatchPending() const;

    // One batch; nothing at all when nothing was collected.
    void emitLogs();

Q_SIGNALS:
    void logs(const logger::TLogs &logs);
    void categorizedLogs(const logger::TCategorizedLogs &logs);

private:
    void scheduleBatch();

    QTimer *m_timer = nullptr;
    bool m_started = false;
    LogAccumulator *m_accumulator;
};

} // namespace logger
