/*
 * Checks how a controller's line passes along a chain of response handlers until one takes it, and
 * how ResetCommand and CommandProgress read such lines. Handlers join at the front or the back,
 * may leave while they handle a line, and may be destroyed before or after their chain. The
 * progress tests record sent commands under sequence numbers, then feed framed "run" lines that
 * name one of them.
 */
#include "controller/command/resetcommand.h"
#include "controller/commandprogress.h"
#include "controller/mainresponsehandler.h"
#include "support/eventloop.h"

#include <QSignalSpy>
#include <QTest>

using namespace controller;
using namespace controller::command;

namespace {

// Takes lines that start with its prefix; can leave its chain on a line.
struct Taker : IResponseHandler
{
    explicit Taker(QString prefix, bool leaveOnTake = false)
        : prefix(std::move(prefix))
        , leaveOnTake(leaveOnTake)
    { }
    bool handleResponseLine(const QString &line) override
    {
        // Recorded before the prefix is checked, so the list holds every line offered, taken or
        // not.
        seen.append(line);
        if (!line.startsWith(prefix))
            return false;
        // Leaves in the middle of the chain's own call, so the chain must bear its handler list
        // changing under it.
        if (leaveOnTake)
            unbind();
        return true;
    }
    QString prefix;
    bool leaveOnTake;
    QStringList seen;
};

// runLine(7) gives "run", U+FFFD, "007", U+FFFD: the number is padded to three digits between two
// frame characters.
QString runLine(int number)
{
    return QStringLiteral("run") + QChar(QChar::ReplacementCharacter)
        + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0'))
        + QChar(QChar::ReplacementCharacter);
}

TCommand tracked(const QString &text, int line)
{
    TCommand command = Command::create(text);
    // Progress records a command only when it carries this property; the tests read it back to
    // tell which command is active.
    command->setProperty("program_meta", line);
    return command;
}

} // namespace

class TestResponseChain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chainOrder();
    void boundHandlerLeaves();
    void chainDestroyedBeforeBoundHandler();

    void banners_data();
    void banners();
    void resetSwallowsUntilTheBanner();

    void progressRecordsOnlyTrackedCommands();
    void progressKeepsAtMost255();
    void runLines_data();
    void runLines();
};

void TestResponseChain::chainOrder()
{
    MainResponseHandler chain;
    QVERIFY(!chain.handleResponseLine(QStringLiteral("ok")));

    Taker router(QStringLiteral("ok"));
    Taker status(QStringLiteral("<"));
    chain.addHandler(&router, false);
    // True puts status ahead of router although it is added later: "<Idle>" stops there, while
    // "ok" and "Grbl" are declined and go on to router.
    chain.addHandler(&status, true);
    QVERIFY(chain.handleResponseLine(QStringLiteral("<Idle>")));
    QVERIFY(chain.handleResponseLine(QStringLiteral("ok")));
    QVERIFY(!chain.handleResponseLine(QStringLiteral("Grbl")));
    QCOMPARE(status.seen, (QStringList { "<Idle>", "ok", "Grbl" }));
    QCOMPARE(router.seen, (QStringList { "ok", "Grbl" }));
}

void TestResponseChain::boundHandlerLeaves()
{
    MainResponseHandler chain;
    Taker router(QString(), false); // takes everything
    chain.addHandler(&router, false);

    // A handler that takes every line until its own, then leaves.
    Taker reset(QStringLiteral("Grbl"), true);
    reset.prefix = QStringLiteral("Grbl");
    chain.bind(&reset, true);
    QVERIFY(chain.handleResponseLine(QStringLiteral("Grbl 1.1")));
    QCOMPARE(chain.handlers().size(), 1);
    QVERIFY(chain.handleResponseLine(QStringLiteral("ok")));
    QCOMPARE(reset.seen, QStringList { "Grbl 1.1" });
    QCOMPARE(router.seen, QStringList { "ok" });

    {
        // Destroyed at the end of this block while still bound: that must take it out of the
        // chain, which would otherwise keep a dangling pointer.
        Taker temporary(QStringLiteral("x"));
        chain.bind(&temporary, true);
        QCOMPARE(chain.handlers().size(), 2);
    }
    QCOMPARE(chain.handlers().size(), 1);
}

void TestResponseChain::chainDestroyedBeforeBoundHandler()
{
    Taker survivor(QStringLiteral("x"));
    {
        MainResponseHandler chain;
        chain.bind(&survivor, true);
    }
    QVERIFY(survivor.unbindHook); // disarmed, not cleared: destroying it must be harmless
}

void TestResponseChain::banners_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("banner");
    QTest::newRow("grbl at start") << "Grbl 1.1h ['$' for help]" << true;
    QTest::newRow("grbl lower case") << "grblHAL 1.1f" << true;
    // At the start of a line this name makes a banner in either letter case; further in, as here,
    // it does not.
    QTest::newRow("grbl later") << "[MSG:Grbl]" << false;
    QTest::newRow("veltran version anywhere") << "[VER:Veltran 4.4.1x]" << true;
    QTest::newRow("veltran needs a char after") << "Veltran 4.4" << false;
    QTest::newRow("veltran without version") << "Veltran ready" << false;
    QTest::newRow("ok") << "ok" << false;
}

void TestResponseChain::banners()
{
    QFETCH(QString, line);
    QTEST(controller::command::ResetCommand::isBanner(line), "banner");
}

void TestResponseChain::resetSwallowsUntilTheBanner()
{
    MainResponseHandler chain;
    Taker router { QString() };
    chain.addHandler(&router, false);
    // Construction alone binds the command ahead of router: nothing here calls bind, yet it takes
    // the lines that follow.
    auto reset = SharedPtrDelayedDelete::makeShared<controller::command::ResetCommand>(
        &chain, controller::command::CommandContext::Ptr());
    QCOMPARE(reset->data(), QByteArray("\x18"));
    QCOMPARE(reset->text(), QStringLiteral("[CTRL+X]"));
    QSignalSpy answered(reset.data(), &Command::receivedResponse);

    for (const char *line : { "<Idle|MPos:0,0,0>", "ok", "error:9" })
        QVERIFY(chain.handleResponseLine(QString::fromLatin1(line)));
    QCOMPARE(router.seen, QStringList());
    // An alarm (a reset that cut a motion) is the controller's to read.
    chain.handleResponseLine(QStringLiteral("ALARM:3"));
    QCOMPARE(router.seen, QStringList { "ALARM:3" });
    router.seen.clear();
    QVERIFY(chain.handleResponseLine(QStringLiteral("Grbl 1.1h")));
    QCOMPARE(answered.count(), 1);
    QCOMPARE(reset->responses(), QStringList { "Grbl 1.1h" });

    // The command stopped taking lines with its own banner, so a second one goes to router and
    // adds no response.
    QVERIFY(chain.handleResponseLine(QStringLiteral("Grbl 1.1h")));
    QCOMPARE(router.seen, QStringList { "Grbl 1.1h" });
    QCOMPARE(answered.count(), 1);

    // Destroyed while still bound: it leaves the chain.
    auto pending = SharedPtrDelayedDelete::makeShared<controller::command::ResetCommand>(
        &chain, controller::command::CommandContext::Ptr());
    QCOMPARE(chain.handlers().size(), 2);
    pending.reset();
    reset.reset();
    // Dropping the last pointer only schedules the deletion, so the handlers are counted after it
    // has run.
    support::runDeferredDeletes();
    QCOMPARE(chain.handlers().size(), 1);
}

void TestResponseChain::progressRecordsOnlyTrackedCommands()
{
    CommandProgress progress;
    progress.addSentCommand(Command::create(QStringLiteral("g0 x1")), 1);
    QCOMPARE(progress.entryCount(), 0);

    TCommand homing = Command::create(QStringLiteral("$H"));
    // The property alone is not enough: a homing command is left out even with it.
    homing->setProperty("program_meta", 1);
    progress.addSentCommand(homing, 2);
    QCOMPARE(progress.entryCount(), 0);

    progress.addSentCommand(tracked(QStringLiteral("g1"), 7), 3);
    QCOMPARE(progress.entryCount(), 1);
}

void TestResponseChain::progressKeepsAtMost255()
{
    CommandProgress progress;
    for (int i = 0; i < 300; ++i)
        progress.addSentCommand(tracked(QStringLiteral("g1"), i), i % 256);
    QCOMPARE(progress.entryCount(), 255);
    // The oldest 45 went: the oldest left is line 45, number 45.
    QVERIFY(progress.handleResponseLine(runLine(45)));
    QCOMPARE(progress.activeCommandProperties().value("program_meta").toInt(), 45);
    QCOMPARE(progress.entryCount(), 254);
    support::runDeferredDeletes();
}

void TestResponseChain::runLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("activeLine");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("changes");
    // Of the numbers 3, 7 and 9, a run of 7 drops 3 and 7 and leaves 9; the active line is 7 * 10
    // = 70.
    QTest::newRow("run 7") << runLine(7) << true << 70 << 1 << 1;
    QTest::newRow("run 3") << runLine(3) << true << 30 << 2 << 1;
    // A framed run line is taken even when its number matches nothing, and then changes neither
    // the entries nor the active command.
    QTest::newRow("unknown number") << runLine(8) << true << -1 << 3 << 0;
    QTest::newRow("without frame") << "run" << false << -1 << 3 << 0;
    QTest::newRow("upper case") << runLine(7).toUpper() << false << -1 << 3 << 0;
    QTest::newRow("other line") << "ok" << false << -1 << 3 << 0;
}

void TestResponseChain::runLines()
{
    QFETCH(QString, line);
    CommandProgress progress;
    // Watches from before the commands are added, so the expected counts also show that adding one
    // emits nothing.
    QSignalSpy changed(&progress, &CommandProgress::commandChanged);
    for (int number : { 3, 7, 9 })
        progress.addSentCommand(tracked(QStringLiteral("g1"), number * 10), number);

    QTEST(progress.handleResponseLine(line), "taken");
    QFETCH(int, activeLine);
    QCOMPARE(progress.activeCommandProperties().value("program_meta", -1).toInt(), activeLine);
    QTEST(progress.entryCount(), "left");
    QTEST(changed.count(), "changes");
    support::runDeferredDeletes();
}

QTEST_GUILESS_MAIN(TestResponseChain)
#include "tst_responsechain.moc"
