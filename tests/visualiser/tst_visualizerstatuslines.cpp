/*
 * Runs the visualiser's status lines against a fake controller and checks what they write to the
 * text overlay. A test calls start() with settings and report fields; the controller answers polls
 * with those fields, and the lines turn them into overlay texts that the test reads back. The
 * bench and the renderer live for the whole run, while the overlay, the program holder and the
 * lines are made anew for a test or data row. The lines are built last, in start(), because they
 * need the overlay, the holder and a connected board. Later steps change the report, the
 * configuration, the link or the program and look for the matching change in the overlay.
 */
#include "controller/config/config.h"
#include "controller/executors/controllerexecutioncontext.h"
#include "gcode/gcodeviewparse.h"
#include "gcode/plannerparser.h"
#include "gcode/programdata.h"
#include "gcode/programdatareader.h"
#include "gcode/programs/activeprogramholder.h"
#include "gcode/programs/gcodeprogram.h"
#include "services/control/estimatedtimeupdater.h"
#include "services/controlbench.h"
#include "tasks/visualizerprogramdata.h"
#include "visualiser/render/renderer.h"
#include "visualiser/widget/textoverlay.h"
#include "visualiser/widget/visualizerstatuslines.h"

#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// The bench that also hands the active-program holder.
class StatusBench : public ControlBench
{
public:
    void handWithHolder(MainProviderInheritable *service, ActiveProgramHolder *holder)
    {
        // The services are set before initChild() takes the service, so the holder is already in
        // place at that point. The two null arguments are services these tests do without.
        setServices(&executor, nullptr, &scriptVars, holder, nullptr);
        initChild(service);
    }
};

// Program text of linear moves one millimetre apart: lines(3) moves to X1, X2 and X3. The number
// in X is also the line's number counted from 1, and a count of zero gives an empty text.
QString lines(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("G1 X%1 F100\n").arg(i);
    return text;
}

// Counts the pieces a half circle is cut into by a parser set up with the given configurator. From
// the origin to X10 with radius 5 the chord equals the diameter, so the arc spans 180 degrees and
// about 15.7 mm. Gives -1 when the text does not load or the parser yields no chunk, which no
// expected count can match.
int arcPieces(const EstimatedTimeUpdater::Configurator &configurator)
{
    ProgramData data;
    // loadText() gives a true value on failure, so success is the negated case throughout these
    // tests.
    if (data.loadText(QStringLiteral("G2 X10 Y0 R5")))
        return -1;
    ProgramDataReader reader(&data, nullptr);
    PlannerParser parser;
    // The configurator runs before the first chunk is asked for, since the arc settings have to be
    // known when the arc is cut.
    configurator(&parser);
    parser.setSource(&reader);
    const PlannerChunk *chunk = parser.nextChunk();
    return chunk ? chunk->blocks->firstChunk()->used() : -1;
}

} // namespace

// The status lines against the fake controller: what the overlay is told.
class TestVisualizerStatusLines : public QObject
{
    Q_OBJECT

    std::unique_ptr<StatusBench> m_bench;
    // The overlay gets a plain pointer to the renderer, so the renderer is declared first and
    // destroyed after it.
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<TextOverlay> m_overlay;
    std::unique_ptr<ActiveProgramHolder> m_holder;
    // Null until start() has connected a board and seen it polled. Declared last, so it is
    // destroyed before the overlay and the holder it was given.
    std::unique_ptr<VisualizerStatusLines> m_lines;

    ControlBoard *board() const { return m_bench->board.get(); }
    TextOverlay &overlay() const { return *m_overlay; }

    // A fresh board with these settings and report fields, then the lines
    // wired to it.
    bool start(const QList<QByteArray> &settings, const QByteArray &fields)
    {
        if (!m_bench->connectBoard(settings))
            return false;
        board()->fields = fields;
        // The fields are set after the connection, so two more polls have to pass before the lines
        // are built. They then start on a controller that is already reporting, not on an empty
        // state.
        if (!board()->waitPolls(2))
            return false;
        m_lines = std::make_unique<VisualizerStatusLines>(m_overlay.get());
        m_bench->handWithHolder(m_lines.get(), m_holder.get());
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_bench = std::make_unique<StatusBench>();
        QVERIFY(m_bench->start());
        m_renderer = std::make_unique<Renderer>();
    }
    void cleanupTestCase()
    {
        m_renderer.reset();
        m_bench.reset();
    }
    // Qt Test calls this before each test function and again for each data row, so a row starts
    // with default settings and an empty overlay.
    void init()
    {
        m_bench->settings.reset();
        m_overlay = std::make_unique<TextOverlay>(m_renderer.get(), nullptr);
        m_holder = std::make_unique<ActiveProgramHolder>();
        m_holder->setMainProgram(new GCodeProgram);
        // With null as the active program, activeProgram() is still expected to give a program;
        // the tests load their lines into that one.
        m_holder->setActiveProgram(nullptr);
    }
    void cleanup()
    {
        // The reverse of the order of creation: the lines point to the overlay and the holder and
        // have to go before both.
        m_lines.reset();
        m_holder.reset();
        m_overlay.reset();
    }

    void spindleLine_data();
    void spindleLine();
    void statusLines_data();
    void statusLines();
    void configChangeRebuildsTheLines();
    void bufferLineRefreshes();
    void bufferReadsRestWithoutALink();
    void executorDrivesTheProgress();
    void estimateRestartsTheElapsedTime();
    void estimateCutsArcsAsTheView();
    void incompleteToolPathIsNamed();
};

void TestVisualizerStatusLines::spindleLine_data()
{
    QTest::addColumn<QList<QByteArray>>("settings");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("line");

    // Plasma mode expects an empty line although the report carries a speed of 300.
    QTest::newRow("plasma") << QList<QByteArray> { "$32=4" } << QByteArray("|FS:0,300")
                            << QString();
    QTest::newRow("laser") << QList<QByteArray> { "$32=1" } << QByteArray("|FS:0,300")
                           << "Laser: 300";
    // The third FS value is the measured speed. It appears behind the set speed with $345=1, and
    // the next row sends the same report with $345=0 to show that it is then left out.
    QTest::newRow("milling, measured")
        << QList<QByteArray> { "$32=0", "$345=1" } << QByteArray("|FS:0,12000,11980")
        << "Spindle: 12000, 11980 rpm";
    QTest::newRow("milling, not synchronised")
        << QList<QByteArray> { "$32=0", "$345=0" } << QByteArray("|FS:0,12000,11980")
        << "Spindle: 12000 rpm";
    QTest::newRow("lathe") << QList<QByteArray> { "$32=2" } << QByteArray("|FS:0,800")
                           << "Spindle: 800 rpm";
}

void TestVisualizerStatusLines::spindleLine()
{
    QFETCH(QList<QByteArray>, settings);
    QFETCH(QByteArray, fields);
    QFETCH(QString, line);
    QVERIFY(start(settings, fields));
    QTRY_COMPARE(overlay().spindleText(), line);
}

void TestVisualizerStatusLines::statusLines_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("feed");
    QTest::addColumn<QString>("outputs");
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<QStringList>("analog");
    QTest::addColumn<int>("tool");

    QTest::newRow("nothing on") << QByteArray("|FS:0,0") << "Feed rate: 0 mm/min" << QString()
                                << QString() << QStringList() << 0;
    // Pins that are off between them keep their blank.
    QTest::newRow("two outputs") << QByteArray("|FS:500,0|Op:SM") << "Feed rate: 500 mm/min"
                                 << "Outputs:  S  M" << QString() << QStringList() << 0;
    // The analog inputs are numbered from 1 in the order of the report. Of the two values after T,
    // the first is expected as the tool.
    QTest::newRow("probe, analog inputs, tool")
        << QByteArray("|FS:12.5,0|Pn:P|Adc:0.5,1.25|T:3,1") << "Feed rate: 12.5 mm/min" << QString()
        << "Inputs: P" << QStringList { "AIN1: 0.5 V", "AIN2: 1.25 V" } << 3;
}

void TestVisualizerStatusLines::statusLines()
{
    QFETCH(QByteArray, fields);
    QFETCH(QString, feed);
    QFETCH(QString, outputs);
    QFETCH(QString, inputs);
    QFETCH(QStringList, analog);
    QFETCH(int, tool);
    QVERIFY(start({ "$32=0" }, fields));
    // Reports arrive through the event loop, so these checks retry until the text matches or the
    // time runs out.
    QTRY_COMPARE(overlay().feedText(), feed);
    QTRY_COMPARE(overlay().outputsText(), outputs);
    QTRY_COMPARE(overlay().inputsText(), inputs);
    QTRY_COMPARE(overlay().analogInputTexts(), analog);
    QTRY_COMPARE(overlay().tool().first, tool);
    // The report has no fields for the extension board, so its two lines have to stay empty.
    QCOMPARE(overlay().extBoardInputsText(), QString());
    QCOMPARE(overlay().extBoardOutputsText(), QString());

    // The lines follow the next reports.
    board()->fields = "|FS:100,0|Op:F";
    QTRY_COMPARE(overlay().feedText(), QStringLiteral("Feed rate: 100 mm/min"));
    QTRY_COMPARE(overlay().outputsText(), QStringLiteral("Outputs:  F"));
    // The new report has no Pn field: a missing field has to clear the line, not leave the old
    // probe pin standing.
    QTRY_COMPARE(overlay().inputsText(), QString());
}

void TestVisualizerStatusLines::configChangeRebuildsTheLines()
{
    QVERIFY(start({ "$32=0", "$345=0" }, "|FS:0,12000,11980|Op:S"));
    QTRY_COMPARE(overlay().spindleText(), QStringLiteral("Spindle: 12000 rpm"));
    QTRY_COMPARE(overlay().outputsText(), QStringLiteral("Outputs:  S"));
    // Marker texts that no report would produce. Whichever is still there after a configuration
    // change shows that its line was not rebuilt.
    overlay().setSpindleText("kept");
    overlay().setOutputsText("stale");
    overlay().setAnalogInputs({ 7 });

    // Another key: the spindle line stays, the pin lines are built again.
    controller::config::Config *config = m_bench->config();
    // The checks that follow do not wait, so the rebuild has to happen within the call to set().
    config->set(110, 500.0);
    QCOMPARE(overlay().spindleText(), QStringLiteral("kept"));
    QCOMPARE(overlay().outputsText(), QStringLiteral("Outputs:  S"));
    // The marker value 7 has to go, because the report has no Adc field to fill the analog lines.
    QVERIFY(overlay().analogInputTexts().isEmpty());

    // The measured speed comes from a report received while it was not shown, so the rebuild has
    // to work from the whole last report.
    config->set(345, 1);
    QCOMPARE(overlay().spindleText(), QStringLiteral("Spindle: 12000, 11980 rpm"));
    // Key 345 is still 1, so the laser line shows both speeds; the label changes and the unit
    // goes.
    config->setToolMode(controller::Tool::Laser);
    QCOMPARE(overlay().spindleText(), QStringLiteral("Laser: 12000, 11980"));
}

void TestVisualizerStatusLines::bufferLineRefreshes()
{
    QVERIFY(start({ "$32=0" }, "|FS:0,0"));
    // Checked without waiting: the buffer line is already written when start() returns.
    QCOMPARE(overlay().bufferText(), QStringLiteral("Buffer: 0 / 0 / 0"));
    // Emptied behind the lines' back, so the text can come back only if it is written again
    // without a change in the buffer.
    overlay().setBufferText(QString());
    // Rebuilt even when nothing changed.
    QTRY_COMPARE(overlay().bufferText(), QStringLiteral("Buffer: 0 / 0 / 0"));
}

// Nothing fills the buffer without a link: nothing reads it then.
void TestVisualizerStatusLines::bufferReadsRestWithoutALink()
{
    QVERIFY(start({ "$32=0" }, "|FS:0,0"));
    // Takes a running timer as the sign that the buffer is being read. The search stops at direct
    // children, so timers deeper in the object tree do not count.
    const auto reading = [this] {
        const QList<QTimer *> timers
            = m_lines->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        return std::any_of(
            timers.cbegin(), timers.cend(), [](const QTimer *timer) { return timer->isActive(); });
    };
    QVERIFY(reading());

    // The link goes, and no other comes.
    board()->peer.stopListening();
    // Listening has stopped before the connection is dropped, otherwise a new link could come up
    // and start the timer again before the check.
    board()->peer.dropConnection();
    QTRY_VERIFY(!reading());
    QCOMPARE(overlay().bufferText(), QStringLiteral("Buffer: 0 / 0 / 0"));

    // A link again: read again, also when nothing changed.
    QVERIFY(m_bench->connectBoard({ "$32=0" }));
    // The same lines object has to pick up the new link; start() is not called a second time.
    QVERIFY(reading());
    overlay().setBufferText(QString());
    QTRY_COMPARE(overlay().bufferText(), QStringLiteral("Buffer: 0 / 0 / 0"));
}

void TestVisualizerStatusLines::executorDrivesTheProgress()
{
    QVERIFY(start({ "$32=0" }, "|FS:0,0"));
    auto *program = m_holder->activeProgram();
    QVERIFY(program);
    auto *data = qobject_cast<ProgramData *>(program->data());
    data->unload();
    QVERIFY(!data->loadText(lines(101)));
    QCOMPARE(data->lineCount(), 101);
    QVERIFY(!m_lines->isExecutorAttached());

    // The board holds the program's lines until the test answers them.
    QList<support::FakeController::Line> held;
    // The responder keeps a reference to the local list, so it has to be replaced before the list
    // goes out of scope.
    board()->peer.setResponder(
        [&held](const support::FakeController::Line &line) { held << line; });
    program->start(new ControllerExecutionContext(m_bench->cnc()));
    QTRY_VERIFY(m_lines->isExecutorAttached());
    // Line indices count from 0, so the last of 101 lines is 100.
    QCOMPARE(overlay().lastLine(), 100);
    QTRY_VERIFY(!held.isEmpty());

    // A negative index changes nothing.
    overlay().setDoneLine(42);
    Q_EMIT program->executionStateEvents()->doneCommandIndexChanged(-1);
    QCOMPARE(overlay().doneLine(), 42);
    // The executor followed is alive: another notice attaches nothing.
    overlay().setLastLine(7);
    Q_EMIT static_cast<ActiveProgramEvents *>(m_holder->events())->mainExecutorChanged();
    QCOMPARE(overlay().lastLine(), 7);
    // Put back by hand, since no new attachment will restore it for the check at the end.
    overlay().setLastLine(100);

    // From here on the board answers every line as it comes.
    QSignalSpy done(program->signals(), &ExecutableSignals::done);
    // The responder is removed before the held lines are answered: an answer lets the program send
    // more, and those lines must not be held again.
    board()->peer.setResponder(nullptr);
    while (!held.isEmpty())
        board()->peer.reply(held.takeFirst(), "ok");
    QVERIFY(done.wait(60000));
    QVERIFY(program->isSuccessful());
    QCOMPARE(overlay().doneLine(), 100);
    QCOMPARE(overlay().lastLine(), 100);
}

void TestVisualizerStatusLines::estimateRestartsTheElapsedTime()
{
    QVERIFY(start({ "$32=0" }, "|FS:0,0"));
    // A non-zero start value, so that the zero expected after the estimate shows a real reset.
    overlay().setElapsed(1234);
    Q_EMIT m_lines->timeUpdater()->timeUpdated(5000);
    QCOMPARE(overlay().elapsedMs(), qint64(0));
    QCOMPARE(overlay().estimatedMs(), qint64(5000));

    // The estimate follows the active program's data.
    GCodeProgram other;
    // The data is a child of the local program and is deleted with it.
    other.setData(new ProgramData(&other));
    m_holder->setActiveProgram(&other);
    QCOMPARE(m_lines->timeUpdater()->programData(), other.data());
    // The local program is taken out of the holder before it goes out of scope, as the holder
    // lives on until cleanup().
    m_holder->setActiveProgram(nullptr);
    QCOMPARE(m_lines->timeUpdater()->programData(), m_holder->activeProgram()->data());
}

void TestVisualizerStatusLines::estimateCutsArcsAsTheView()
{
    QVERIFY(start({ "$32=0" }, "|FS:0,0"));
    const EstimatedTimeUpdater::Configurator &configurator = m_lines->timeUpdater()->configurator();
    QVERIFY(configurator);
    // Read at each estimate: half a circle in 5 degree or 1 mm pieces.
    m_bench->settings.arcDegreeMode.setValue(true);
    m_bench->settings.arcDegree.setValue(5.0);
    // 180 degrees in steps of 5 give 36 pieces. The configurator was fetched before the settings
    // changed, so it has to read them when it is called.
    QCOMPARE(arcPieces(configurator), 36);
    m_bench->settings.arcDegreeMode.setValue(false);
    m_bench->settings.arcLength.setValue(1.0);
    // About 15.7 mm in pieces of at most 1 mm need 16.
    QCOMPARE(arcPieces(configurator), 16);
}

void TestVisualizerStatusLines::incompleteToolPathIsNamed()
{
    QVERIFY(start({ "$32=0" }, "|FS:0,0"));
    auto *data = qobject_cast<ProgramData *>(m_holder->activeProgram()->data());
    QVERIFY(data);
    data->unload();
    // The tool path comes after the data, as the view makes it.
    data->setChildInitializer<VisualizerProgramData>([](VisualizerProgramData *toolPath) {
        toolPath->setParserInitializer([](GcodeViewParse *parser) {
            parser->setAxisSigns(1, 1, 1);
            parser->setMaxPieces(3);
        });
    });
    // The child is made after its initializer is set, so that the parser gets the limit of 3.
    data->findOrCreateChild<VisualizerProgramData>();
    QVERIFY(!data->loadText(lines(5)));
    QCOMPARE(overlay().noticeText(),
        QStringLiteral("Tool path incomplete: Program needs more than 3 pieces at line 4"));
    // Unloading has to remove the notice, so that it does not stand over the next program.
    data->unload();
    QCOMPARE(overlay().noticeText(), QString());
    // Three lines make exactly three pieces: reaching the limit is allowed and gives no notice.
    QVERIFY(!data->loadText(lines(3)));
    QCOMPARE(overlay().noticeText(), QString());
}

// The moc output is included below because the Q_OBJECT class is defined in this source file. Qt
// Test finds the test slots through that meta-object.
QTEST_MAIN(TestVisualizerStatusLines)
#include "tst_visualizerstatuslines.moc"
