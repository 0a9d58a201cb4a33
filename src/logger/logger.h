#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace logger {

class LogsEmitter;

// Takes over Qt's message handler for the process and hands every message to
// a log thread, which batches it once a second to the log views and every two
// seconds to the log files. One per process.
class Logger : public QObject
{
    Q_OBJECT

public:
    ~Logger() override;

    // The logger, made with this parent on the first call; later calls ignore
    // the parent. GUI thread.
    static Logger *instance(QObject *parent);
    // The logger or null; never makes one.
    static Logger *existingInstance();

    // Starts the log thread; a second call does nothing. GUI thread.
    void start();

    LogsEmitter *emitter() const;
    // Empty when there is no per-user data folder.
    QString logDirectory() const;

    // The three "Syslog" settings; any thread, from the next message or write.
    void setAccumulatorEnabled(bool enabled);
    void setMinimumLevel(int rank);
    void setFileLimit(int megabytes);

private:
    explicit Logger(QObject *parent);
    void cleanUp();

    struct Impl;
    std::unique_ptr<Impl> d;
};

// The installed handler. It posts the message to the log thread; a Fatal one
// is also written to the log file and stderr at once, since Qt ends the
// process as soon as the handler returns.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace logger
