/*
 * Plays key presses, switch turns and wheel ticks into XhcWhb04bActions and checks which actions
 * it fires. PendantBoard holds a bare IXhcWhb04b, emits that interface's signals by hand and
 * writes each triggered action into one list of strings, so a test compares its whole run in
 * order. Key tests compare right after the last emit and need no event loop. Jog tests set mode,
 * feed and axis first and then send ticks; a continuous jog also has to wait for its stop, which
 * comes later without further input.
 */
#include "input/remote_control/ixhcwhb04b.h"
#include "input/remote_control/joginfo.h"
#include "input/remote_control/xhcwhb04bactions.h"

#include "support/eventloop.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QtTest>

using namespace remote_control;

namespace {

// The pendant's actions on a pendant the test plays: what fired, as
// "SPINDLE_PLUS" for key actions and "JOG_STEP 0 -3 100" (axis, step, feed)
// for jog requests.
class PendantBoard : public QObject
{
public:
    PendantBoard()
        : actions(new XhcWhb04bActions(&device))
    {
        const QMetaEnum values = QMetaEnum::fromType<Action::Value>();
        for (int i = 0; i < values.keyCount(); ++i) {
            Action *action = actions->action(Action::Value(values.value(i)));
            const QString name = QLatin1String(values.key(i));
            connect(action, &Action::triggered, this, [this, name](const QVariant &argument) {
                fired.append(argument.isValid() ? describe(name, argument) : name);
            });
        }
    }

    static QString describe(const QString &name, const QVariant &argument)
    {
        // A wrong payload type becomes text too, so the comparison fails and shows the type that
        // came instead of a default-built JogInfo.
        if (argument.userType() != qMetaTypeId<JogInfo>())
            return name + QStringLiteral(" unexpected ") + QLatin1String(argument.typeName());
        const JogInfo info = argument.value<JogInfo>();
        return QStringLiteral("%1 %2 %3 %4")
            .arg(name)
            .arg(info.axis)
            .arg(QString::number(info.step), QString::number(info.feed));
    }

    // "+FN" presses FN, "-FN" releases it.
    void play(const QStringList &steps)
    {
        const QMetaEnum keys = QMetaEnum::fromType<IXhcWhb04b::Key>();
        for (const QString &step : steps) {
            bool known = false;
            // mid(1) drops the sign, so "+MACRO3" looks up MACRO3. keyToValue() answers -1 for an
            // unknown name, hence the check before anything is emitted; a misspelt step fails the
            // test and ends play() there.
            const auto key
                = IXhcWhb04b::Key(keys.keyToValue(step.mid(1).toLatin1().constData(), &known));
            QVERIFY2(known, qPrintable(step));
            if (step.startsWith(QLatin1Char('+')))
                Q_EMIT device.keyPressed(key);
            else
                Q_EMIT device.keyReleased(key);
        }
    }

    void tap(const QString &key) { play({ QLatin1Char('+') + key, QLatin1Char('-') + key }); }

    IXhcWhb04b device;
    XhcWhb04bActions *actions;
    QStringList fired;
};

} // namespace

class TestXhcWhb04bActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyValueIsRegistered();
    void keySequences_data();
    void keySequences();
    void jogRequests_data();
    void jogRequests();
    void stepKeyEndsARunningJogAtOnce();
    void switchesArePositionsKeptFromConstruction();
};

void TestXhcWhb04bActions::everyValueIsRegistered()
{
    PendantBoard board;
    const QMetaEnum values = QMetaEnum::fromType<Action::Value>();
    QCOMPARE(values.keyCount(), 26);
    for (int i = 0; i < values.keyCount(); ++i) {
        Action *action = board.actions->action(Action::Value(values.value(i)));
        QVERIFY2(action, values.key(i));
        QCOMPARE(int(action->value()), values.value(i));
    }
}

void TestXhcWhb04bActions::keySequences_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("fired");
    QTest::newRow("FN then MACRO3")
        << QStringList { "+FN", "+MACRO3", "-MACRO3", "-FN" } << QStringList { "SPINDLE_PLUS" };
    // FN counts only when it is down before the other key. MACRO3 pressed first fires neither on
    // its press nor when FN joins it.
    QTest::newRow("MACRO3 then FN") << QStringList { "+MACRO3", "+FN", "-FN" } << QStringList {};
    QTest::newRow("MACRO10 alone")
        << QStringList { "+MACRO10", "-MACRO10" } << QStringList { "MACRO10" };
    QTest::newRow("FN with MACRO10")
        << QStringList { "+FN", "+MACRO10", "-MACRO10", "-FN" } << QStringList {};
    QTest::newRow("FN alone") << QStringList { "+FN", "-FN" } << QStringList {};
    QTest::newRow("RESET") << QStringList { "+RESET", "-RESET" } << QStringList { "RESET" };
    QTest::newRow("START") << QStringList { "+START", "-START" } << QStringList { "START_PAUSE" };
    QTest::newRow("FN then MACRO1")
        << QStringList { "+FN", "+MACRO1", "-MACRO1", "-FN" } << QStringList { "FEED_PLUS" };
    QTest::newRow("FN then MACRO5")
        << QStringList { "+FN", "+MACRO5", "-MACRO5", "-FN" } << QStringList { "M_HOME" };
    QTest::newRow("FN then MACRO9")
        << QStringList { "+FN", "+MACRO9", "-MACRO9", "-FN" } << QStringList { "PROBE_Z" };
    QTest::newRow("mode keys fire no action")
        << QStringList { "+CONTINUOUS", "-CONTINUOUS", "+STEP", "-STEP" } << QStringList {};
}

void TestXhcWhb04bActions::keySequences()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, fired);
    PendantBoard board;
    board.play(steps);
    QCOMPARE(board.fired, fired);
}

void TestXhcWhb04bActions::jogRequests_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("feed");
    QTest::addColumn<int>("axis");
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<QStringList>("fired");
    const int lead = IXhcWhb04b::LEAD;
    // The step rows multiply the ticks by a size that depends on the feed position: 1 at P30, 10
    // at LEAD, 0.001 at P2 and 5 at P60, so 2 ticks at P2 ask for 0.002. The step requests carry
    // feed 100. Axes are numbered from X as 0 to C as 5.
    QTest::newRow("step P30 X") << "STEP" << int(IXhcWhb04b::P30) << int(IXhcWhb04b::X)
                                << QList<int> { -3 } << QStringList { "JOG_STEP 0 -3 100" };
    QTest::newRow("step LEAD") << "STEP" << lead << int(IXhcWhb04b::X) << QList<int> { 1 }
                               << QStringList { "JOG_STEP 0 10 100" };
    QTest::newRow("step P2 C") << "STEP" << int(IXhcWhb04b::P2) << int(IXhcWhb04b::C)
                               << QList<int> { 2 } << QStringList { "JOG_STEP 5 0.002 100" };
    QTest::newRow("step P60 Z") << "STEP" << int(IXhcWhb04b::P60) << int(IXhcWhb04b::Z)
                                << QList<int> { 1 } << QStringList { "JOG_STEP 2 5 100" };
    QTest::newRow("axis off") << "STEP" << lead << int(IXhcWhb04b::OFF) << QList<int> { 4 }
                              << QStringList {};
    // In continuous mode the step is 0 and the feed grows with the ticks: at P10, 5 ticks give 10
    // + 5 * 0.4 = 12 and 3 ticks give 11.2.
    QTest::newRow("continuous P10 Y")
        << "CONTINUOUS" << int(IXhcWhb04b::P10) << int(IXhcWhb04b::Y) << QList<int> { 5 }
        << QStringList { "JOG_CONTINUOUS_START 1 0 12", "JOG_CONTINUOUS_STOP 1 0 12" };
    // Turning the wheel back ends the first jog with its own feed before the other direction
    // starts with a negative one: -(10 + 0.4) = -10.4.
    QTest::newRow("continuous reversal")
        << "CONTINUOUS" << int(IXhcWhb04b::P10) << int(IXhcWhb04b::Y) << QList<int> { 3, -1 }
        << QStringList { "JOG_CONTINUOUS_START 1 0 11.2", "JOG_CONTINUOUS_STOP 1 0 11.2",
               "JOG_CONTINUOUS_START 1 0 -10.4", "JOG_CONTINUOUS_STOP 1 0 -10.4" };
    // One tick at P2 gives 2.06. At that rate 100 ticks would reach 8, but the row expects the
    // feed to end at 5. The stop repeats the latest feed, not the one of the start.
    QTest::newRow("continuous on")
        << "CONTINUOUS" << int(IXhcWhb04b::P2) << int(IXhcWhb04b::A) << QList<int> { 1, 100 }
        << QStringList { "JOG_CONTINUOUS_START 3 0 2.06", "JOG_CONTINUOUS_CONTINUE 3 0 5",
               "JOG_CONTINUOUS_STOP 3 0 5" };
    QTest::newRow("continuous P60 fastest")
        << "CONTINUOUS" << int(IXhcWhb04b::P60) << int(IXhcWhb04b::X) << QList<int> { -60 }
        << QStringList { "JOG_CONTINUOUS_START 0 0 -100", "JOG_CONTINUOUS_STOP 0 0 -100" };
    QTest::newRow("continuous LEAD")
        << "CONTINUOUS" << lead << int(IXhcWhb04b::Z) << QList<int> { 1 }
        << QStringList { "JOG_CONTINUOUS_START 2 0 100", "JOG_CONTINUOUS_STOP 2 0 100" };
}

void TestXhcWhb04bActions::jogRequests()
{
    QFETCH(QString, mode);
    QFETCH(int, feed);
    QFETCH(int, axis);
    QFETCH(QList<int>, ticks);
    QFETCH(QStringList, fired);

    PendantBoard board;
    board.tap(mode);
    Q_EMIT board.device.feedChanged(IXhcWhb04b::Feed(feed));
    Q_EMIT board.device.axisChanged(IXhcWhb04b::Axis(axis));
    QSignalSpy stopped(board.actions->action(Action::JOG_CONTINUOUS_STOP), &Action::triggered);
    for (int value : ticks)
        Q_EMIT board.device.jog(value);
    if (mode == QLatin1String("CONTINUOUS")) {
        // wait() returns on an emission that comes after it is called. In the reversal row the
        // first stop is sent during the second tick, so it is the final stop that ends the wait.
        QVERIFY(stopped.wait());
        // Timers that are still due get their chance to run, so a second stop would show up in the
        // list.
        QVERIFY(support::passTimersDueWithin(250));
    }
    QCOMPARE(board.fired, fired);
}

void TestXhcWhb04bActions::stepKeyEndsARunningJogAtOnce()
{
    PendantBoard board;
    board.tap("CONTINUOUS");
    Q_EMIT board.device.feedChanged(IXhcWhb04b::P10);
    Q_EMIT board.device.axisChanged(IXhcWhb04b::Y);
    Q_EMIT board.device.jog(5);
    // No event loop has run since the tick, so the stop compared below can come only from the STEP
    // key and not from a timer.
    board.tap("STEP");
    QCOMPARE(
        board.fired, (QStringList { "JOG_CONTINUOUS_START 1 0 12", "JOG_CONTINUOUS_STOP 1 0 12" }));
    QVERIFY(support::passTimersDueWithin(250));
    // The earlier jog must leave no late stop behind, and the wheel now steps: 2 ticks at P10 are
    // 2 * 0.1 = 0.2.
    Q_EMIT board.device.jog(2);
    QCOMPARE(board.fired,
        (QStringList {
            "JOG_CONTINUOUS_START 1 0 12", "JOG_CONTINUOUS_STOP 1 0 12", "JOG_STEP 1 0.2 100" }));
}

void TestXhcWhb04bActions::switchesArePositionsKeptFromConstruction()
{
    // Before any switch report: axis OFF drops ticks, feed LEAD steps 10.
    PendantBoard board;
    Q_EMIT board.device.jog(1);
    QCOMPARE(board.fired, QStringList {});
    Q_EMIT board.device.axisChanged(IXhcWhb04b::B);
    // The tick dropped while the axis was OFF is not made up for: one tick back at LEAD gives -10
    // on axis 4. With no mode key tapped the pendant steps.
    Q_EMIT board.device.jog(-1);
    QCOMPARE(board.fired, QStringList { "JOG_STEP 4 -10 100" });
    QCOMPARE(QMetaType::type("remote_control::JogInfo"), qMetaTypeId<JogInfo>());
}

QTEST_GUILESS_MAIN(TestXhcWhb04bActions)
#include "tst_xhcwhb04bactions.moc"
