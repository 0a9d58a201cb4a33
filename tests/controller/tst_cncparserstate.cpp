#include "controller/cncparserstate.h"

#include <QSignalSpy>
#include <QtTest>

using controller::CncParserState;
using controller::RadiusCorrectionMode;

Q_DECLARE_METATYPE(controller::RadiusCorrectionMode)

namespace {

const QString sampleReply = QStringLiteral("[GC:G1 G55 G17 G21 G90 G94 M3 M8 T2 F1500 S12000]");

// The five change signals of a state, spied on together.
struct Spies
{
    explicit Spies(CncParserState *state)
        : tool(state, &CncParserState::toolChanged)
        , feed(state, &CncParserState::feedChanged)
        , spindleSpeed(state, &CncParserState::spindleSpeedChanged)
        , coordSystem(state, &CncParserState::coordSystemChanged)
        , radiusCorrection(state, &CncParserState::radiusCorrectionChanged)
    { }

    QList<int> counts() const
    {
        return { tool.count(), feed.count(), spindleSpeed.count(), coordSystem.count(),
            radiusCorrection.count() };
    }

    QSignalSpy tool, feed, spindleSpeed, coordSystem, radiusCorrection;
};

} // namespace

class TestCncParserState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sampleReplySetsItsFields();
    void onlyChangedFieldsSignal();
    void wordsAreReadExactly_data();
    void wordsAreReadExactly();
    void modalStateIsRead_data();
    void modalStateIsRead();
    void resetGoesBackToDefaults();
};

void TestCncParserState::sampleReplySetsItsFields()
{
    CncParserState state;
    Spies spies(&state);
    state.parse(sampleReply);
    QCOMPARE(state.tool(), 2);
    QCOMPARE(state.feed(), 1500);
    QCOMPARE(state.spindleSpeed(), 12000.0);
    QCOMPARE(state.coordSystem(), QStringLiteral("G55"));
    QCOMPARE(state.radiusCorrection(), RadiusCorrectionMode::G40);
    QCOMPARE(spies.counts(), (QList<int> { 1, 1, 1, 1, 0 }));
}

void TestCncParserState::onlyChangedFieldsSignal()
{
    CncParserState state;
    state.parse(sampleReply);
    Spies spies(&state);
    state.parse(QStringLiteral("[GC:G1 G55 G17 G21 G90 G94 G41 M3 M8 T2 F1500 S12000.00000001]"));
    QCOMPARE(state.radiusCorrection(), RadiusCorrectionMode::G41);
    QCOMPARE(spies.counts(), (QList<int> { 0, 0, 0, 0, 1 }));
}

void TestCncParserState::wordsAreReadExactly_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("tool");
    QTest::addColumn<int>("feed");
    QTest::addColumn<double>("spindleSpeed");
    QTest::addColumn<RadiusCorrectionMode>("radiusCorrection");
    QTest::newRow("fractional feed")
        << "[GC:G0 G54 F250.5]" << 0 << 250 << 0.0 << RadiusCorrectionMode::G40;
    QTest::newRow("last S word counts")
        << "[GC:G0 G54 S100 S2500.5]" << 0 << 0 << 2500.5 << RadiusCorrectionMode::G40;
    QTest::newRow("right compensation")
        << "[GC:G0 G54 G42 T12]" << 12 << 0 << 0.0 << RadiusCorrectionMode::G42;
    QTest::newRow("T inside a word is no tool")
        << "[GC:G0 G54 AT5 T7X]" << 0 << 0 << 0.0 << RadiusCorrectionMode::G40;
    QTest::newRow("G43 is no compensation")
        << "[GC:G0 G54 G43 G410]" << 0 << 0 << 0.0 << RadiusCorrectionMode::G40;
}

void TestCncParserState::wordsAreReadExactly()
{
    QFETCH(QString, line);
    QFETCH(int, tool);
    QFETCH(int, feed);
    QFETCH(double, spindleSpeed);
    QFETCH(RadiusCorrectionMode, radiusCorrection);
    CncParserState state;
    state.parse(line);
    QCOMPARE(state.tool(), tool);
    QCOMPARE(state.feed(), feed);
    QCOMPARE(state.spindleSpeed(), spindleSpeed);
    QCOMPARE(state.radiusCorrection(), radiusCorrection);
    QCOMPARE(state.coordSystem(), QStringLiteral("G54"));
}

void TestCncParserState::modalStateIsRead_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("metric");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("inches, relative") << "[GC:G0 G54 G17 G20 G91 G94]" << true << false << false;
    QTest::newRow("arc centres' mode is not the distance mode")
        << "[GC:G0 G54 G17 G21 G91.1 G90 G94]" << true << true << true;
    QTest::newRow("without units the state is not known")
        << "[GC:G0 G54 G17 G91 G94]" << false << true << false;
}

void TestCncParserState::modalStateIsRead()
{
    QFETCH(QString, line);
    QFETCH(bool, known);
    QFETCH(bool, metric);
    QFETCH(bool, absolute);
    CncParserState state;
    QVERIFY(!state.isModalKnown());
    state.parse(line);
    QCOMPARE(state.isModalKnown(), known);
    QCOMPARE(state.isMetric(), metric);
    QCOMPARE(state.isAbsolute(), absolute);
}

void TestCncParserState::resetGoesBackToDefaults()
{
    CncParserState state;
    state.parse(QStringLiteral("[GC:G1 G56 G42 T3 F100 S200]"));
    Spies spies(&state);
    state.reset();
    QCOMPARE(state.tool(), 0);
    QCOMPARE(state.feed(), 0);
    QCOMPARE(state.spindleSpeed(), 0.0);
    QCOMPARE(state.coordSystem(), QString());
    QCOMPARE(state.radiusCorrection(), RadiusCorrectionMode::G40);
    QCOMPARE(spies.counts(), (QList<int> { 1, 1, 1, 1, 1 }));
}

QTEST_GUILESS_MAIN(TestCncParserState)
#include "tst_cncparserstate.moc"
