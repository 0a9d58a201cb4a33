/*
 * Runs ReadConfigExecutor over a ControllerLink whose board answers "$$" from a script, and checks
 * both the result handed to done and the exact lines written. Each test scripts the board,
 * attaches it to the peer, starts the reader on the link's context and drops its own pointer
 * before waiting for the end. One test covers an answer, an error and silence; the other aborts
 * between two attempts.
 */
#include "controller/config/config.h"
#include "controller/executors/readconfigexecutor.h"
#include "support/controllerlink.h"
#include "support/messagelog.h"
#include "support/waitbound.h"

#include <QSignalSpy>
#include <QTest>

using namespace controller;
using support::ControllerLink;
using Reply = QList<QByteArray>;

class TestReadConfigExecutor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheSettings_data();
    void readsTheSettings();
    void abortDuringTheDelaySendsNothingMore();
};

void TestReadConfigExecutor::readsTheSettings_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("reads");
    QTest::addColumn<QString>("value");
    QTest::newRow("answered") << Reply { "$1=25", "$130=300.000", "ok" } << 1 << "300.000";
    QTest::newRow("error reply") << Reply { "error:9" } << 1 << QString();
    // Without an answer "$$" goes out four times, the first attempt and three retries, before a
    // null config is delivered.
    QTest::newRow("never answered") << Reply {} << 4 << QString();
}

void TestReadConfigExecutor::readsTheSettings()
{
    QFETCH(Reply, reply);
    QFETCH(int, reads);
    QFETCH(QString, value);
    ControllerLink link;
    QVERIFY(link.open());
    link.board.answers.insert("$$", reply);
    link.board.attach(link.peer);

    auto reader = SharedPtrDelayedDelete::makeShared<ReadConfigExecutor>();
    // Short only where nothing answers: a busy machine may be slow to.
    reader->setResponseTimeout(reply.isEmpty() ? 40 : 5000);
    reader->setRetryDelay(5);
    // Differs from the empty text a null config gives, so a callback that never ran cannot pass
    // for one.
    QString result = QStringLiteral("(none)");
    int results = 0;
    QObject::connect(reader.data(), &ReadConfigExecutor::done, [&](config::Config *config) {
        ++results;
        result = config ? config->text(130) : QString();
    });
    QSignalSpy done(reader->signals(), &ExecutableSignals::done);
    reader->start(link.context());
    reader.reset();
    QVERIFY(done.wait(support::waitBoundMs));
    QCOMPARE(results, 1);
    QCOMPARE(result, value);
    QCOMPARE(link.writtenLines(), QVector<QByteArray>(reads, "$$").toList());
}

void TestReadConfigExecutor::abortDuringTheDelaySendsNothingMore()
{
    support::MessageLog log;
    ControllerLink link;
    QVERIFY(link.open());
    link.board.silence("$$");
    link.board.attach(link.peer);
    auto reader = SharedPtrDelayedDelete::makeShared<ReadConfigExecutor>();
    reader->setResponseTimeout(40);
    // A minute, so that the abort lands in the delay and not in a second attempt.
    reader->setRetryDelay(60000);
    int nullResults = 0;
    QObject::connect(reader.data(), &ReadConfigExecutor::done,
        [&](config::Config *config) { nullResults += config ? 0 : 1; });
    QSignalSpy done(reader->signals(), &ExecutableSignals::done);
    reader->start(link.context());
    // The logged message marks the end of the 40 ms timeout; an abort before it would test the
    // wait for a reply instead.
    QTRY_VERIFY(log.messages().join(QLatin1Char('\n')).contains(QLatin1String("retry after")));

    reader->abort(false);
    reader.reset();
    QVERIFY(done.wait(support::waitBoundMs));
    QCOMPARE(nullResults, 1);
    QCOMPARE(link.writtenLines(), Reply({ "$$" }));
}

QTEST_MAIN(TestReadConfigExecutor)
#include "tst_readconfigexecutor.moc"
