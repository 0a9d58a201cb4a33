#include "logger.h"

#include "logaccumulator.h"
#include "logevent.h"
#include "logfilewriter.h"
#include "loglevel.h"
#include "logrecord.h"
#include "logsemitter.h"
#include "qtdebugswitch.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>

namespace logger {

namespace {

std::atomic<Logger *> theLogger { nullptr };
// What the handler reads; cleared before the parts go.
std::atomic<LogAccumulator *> theAccumulator { nullptr };
std::atomic<LogFileWriter *> theWriter { nullptr };
// Handlers running on any thread. A handler counts itself in before it reads
// the parts, so once they are cleared and the count has dropped to zero no
// handler holds them any more.
std::atomic<int> handlersInside { 0 };

class HandlerEntry
{
public:
    HandlerEntry() { handlersInside.fetch_add(1); }
    ~HandlerEntry() { handlersInside.fetch_sub(1); }
    HandlerEntry(const HandlerEntry &) = delete;
    HandlerEntry &operator=(const HandlerEntry &) = delete;
};

// Clears the parts for the handler and waits out the handlers that read them
// before. A handler is brief and never waits for the log thread, so neither
// does this.
void detachParts()
{
    theAccumulator.store(nullptr);
    theWriter.store(nullptr);
    while (handlersInside.load() != 0)
        QThread::yieldCurrentThread();
}

// Whatever happens to the settings, the reason the process stops reaches
// stderr; the log file obeys them like every other line.
void writeFatal(const LogEvent &event, const LogAccumulator &accumulator)
{
    const TLogs records { formatLogRecord(event) };
    const QByteArray line = LogFileWriter::formatLine(records.first());
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
    if (!accumulator.accepts(event.type()))
        return;
    if (const LogFileWriter *writer = theWriter.load())
        writer->writeNow(records);
}

} // namespace

struct Logger::Impl
{
    QtMessageHandler previousHandler = nullptr;
    LogAccumulator *accumulator = nullptr;
    LogsEmitter *emitter = nullptr;
    LogFileWriter *writer = nullptr;
    QThread *thread = nullptr;
    bool started = false;
    // Set by the log thread as its last step; read after the wait for it,
    // so that the order shows to ThreadSanitizer, which Qt's wait hides.
    std::atomic<bool> cleanedUp { false };
};

Logger::Logger(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    d->accumulator = new LogAccumulator;
    d->emitter = new LogsEmitter(d->accumulator);
    d->writer = new LogFileWriter(d->emitter);
    d->thread = new QThread(this);
    d->thread->setObjectName(QStringLiteral("log"));

    registerLogMetaTypes();
    theWriter.store(d->writer);
    theAccumulator.store(d->accumulator);
    d->previousHandler = qInstallMessageHandler(&messageHandler);
    setMinimumLevel(d->accumulator->minimumLevel());
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &QObject::deleteLater);
}

Logger::~Logger()
{
    if (d->started) {
        d->thread->quit();
        d->thread->wait();
    }
    cleanUp();
    theLogger.store(nullptr);
}

Logger *Logger::instance(QObject *parent)
{
    if (Logger *existing = theLogger.load())
        return existing;
    auto *created = new Logger(parent);
    theLogger.store(created);
    return created;
}

Logger *Logger::existingInstance() { return theLogger.load(); }

void Logger::start()
{
    if (d->started)
        return;
    d->started = true;
    d->accumulator->moveToThread(d->thread);
    d->emitter->moveToThread(d->thread);
    d->writer->moveToThread(d->thread);
    // Runs in the log thread, which emits finished, after its event loop ended.
    connect(
        d->thread, &QThread::finished, d->thread, [this] { cleanUp(); }, Qt::DirectConnection);
    d->emitter->start();
    d->writer->flush();
    d->thread->start(QThread::InheritPriority);
}

LogsEmitter *Logger::emitter() const { return d->emitter; }

QString Logger::logDirectory() const { return d->writer ? d->writer->directory() : QString(); }

void Logger::setAccumulatorEnabled(bool enabled) { d->accumulator->setEnabled(enabled); }

void Logger::setMinimumLevel(int rank)
{
    d->accumulator->setMinimumLevel(rank);
    // Debug text that no view or file takes is then not even formatted: hot
    // paths ask isDebugEnabled() before they build a message.
    setQtDebugEnabled(rank <= levelRank(QtDebugMsg));
}

void Logger::setFileLimit(int megabytes) { d->writer->setTotalLimitMb(megabytes); }

// The last batch goes out, and what it and the batches before it left
// unwritten reaches the file: at shut-down those are the lines that tell why
// the program stopped.
void Logger::cleanUp()
{
    if (d->cleanedUp.load())
        return;
    // From here on messages go to the earlier handler; those already in this
    // one are posted to the accumulator before the last batch.
    qInstallMessageHandler(d->previousHandler);
    detachParts();
    releaseQtDebugSwitch();

    d->emitter->stop();
    // Messages posted just before the end are still queued for the accumulator.
    QCoreApplication::sendPostedEvents(d->accumulator, QEvent::MetaCall);
    d->emitter->emitLogs();
    d->writer->writePending();

    delete d->accumulator;
    delete d->emitter;
    delete d->writer;
    d->accumulator = nullptr;
    d->emitter = nullptr;
    d->writer = nullptr;
    d->cleanedUp.store(true);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const HandlerEntry entry;
    LogAccumulator *accumulator = theAccumulator.load();
    if (!accumulator)
        return;
    const LogEvent event(type, context, message);
    if (type == QtFatalMsg)
        writeFatal(event, *accumulator);
    accumulator->add(event);
}

} // namespace logger
