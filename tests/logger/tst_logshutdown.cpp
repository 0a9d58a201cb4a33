#include "logger/logger.h"
#include "support/tempdatalocation.h"
#include "util/threadtask.h"

#include <QThread>
#include <QtTest>

#include <atomic>

using namespace logger;

namespace {

// The handler the logger replaces: it only counts, from any thread.
std::atomic<int> earlierHandlerMessages { 0 };

void countingHandler(QtMsgType, const QMessageLogContext &, const QString &)
{
    earlierHandlerMessages.fetch_add(1);
}

} // namespace

// Messages from other threads while the logger shuts down. Run under
// ThreadSanitizer as well as AddressSanitizer: a handler that still holds a
// part of the logger when the log thread deletes it shows there.
class TestLogShutdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messagesDuringShutDownTouchNothingGone();
};

void TestLogShutdown::messagesDuringShutDownTouchNothingGone()
{
    support::TemporaryDataLocation location;
    const QtMessageHandler testHandler = qInstallMessageHandler(&countingHandler);
    // The shut-down falls on a different point of a running handler each round.
    for (int round = 0; round < 25; ++round) {
        auto *logger = Logger::instance(nullptr);
        logger->start();
        std::atomic<int> logged { 0 };
        ThreadTask task;
        task.run([&logged](AsyncTask *self) {
            while (!self->isCancelled())
                qInfo() << "[test] line" << logged.fetch_add(1);
        });
        QTRY_VERIFY(logged.load() > 20);
        const int earlierBefore = earlierHandlerMessages.load();
        delete logger;
        QCOMPARE(Logger::existingInstance(), nullptr);
        // The thread logs on, now through the handler from before.
        QTRY_VERIFY(earlierHandlerMessages.load() > earlierBefore + 20);
        task.cancel();
        task.wait();
        QVERIFY(task.isFinished());
    }
    qInstallMessageHandler(testHandler);
}

QTEST_GUILESS_MAIN(TestLogShutdown)
#include "tst_logshutdown.moc"
